// The UID of a new item: a version 4 UUID (RFC 4122) in lower case, made from the system's random
// bits. Item files are named by it (vdir_files.h), so a name never comes from user text.
#pragma once

#include <string>

// A new UID, or what the test seam gives; empty when no random bits can be had (no item file can
// then be named, and none is written).
std::string NewUid();

// Test seam: while a source is set, NewUid asks it. Null restores random UUIDs.
using UidSource = std::string (*)();
void SetUidSource(UidSource source);
