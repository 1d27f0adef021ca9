// The store's files: one vdir collection per item kind, one iCalendar file per item.
//
// A collection is the one the store settings name (see config.h: it must exist, is never made,
// and nothing but item files is ever written into it) or the default one,
// $XDG_DATA_HOME/quillmark/calendar or .../tasks ($HOME/.local/share when XDG_DATA_HOME is unset
// or not absolute). A default collection is made when missing, but only below a data directory
// that exists: quillmark/ and the collection itself, and under an existing $HOME also .local and
// .local/share, all with mode 0700, then a displayname file. An open that fails removes what it
// made, deepest first. An item file is named <UID>.ics and written whole or not at all: a hidden
// temporary file ending in .tmp (never .ics, which readers list), fsync, a hard link that fails
// rather than replace an existing file, fsync of the directory. File names never come from user
// text: UIDs are generated here. Every failure that has a path and a system reason is recorded
// for the platform's entry to show (StoreFailure).
#pragma once

#include <string>

enum class CollectionKind {
  Calendar,  // appointments
  Tasks,
};

// Where the collection of kind is, without touching the disk; false (recorded) when it is a
// default one and no data directory is named.
bool LocateCollection(CollectionKind kind, std::string* path);

// Locates the collection of kind, makes it when it is a missing default one, and checks that it
// is a writable directory. Returns false, with the failure recorded and nothing made left
// behind, when it cannot.
bool OpenCollection(CollectionKind kind, std::string* path);

// A new UID: a random UUID in lower case, or what the test seam gives.
std::string NewUid();

// Writes content into the new file <uid>.ics of directory. Returns false, leaving no file
// behind, when uid is empty, begins with a dot or holds a character outside A-Za-z0-9_.+-, when
// the file cannot be written whole, and when <uid>.ics exists already (it is never replaced).
bool WriteItemFile(const std::string& directory, const std::string& uid, const std::string& content);

// The last failure of this thread's store that names a path and a reason, as "PATH: reason"
// (e.g. "/home/u/.local/share/quillmark/tasks: Permission denied"); empty when there was none.
const std::string& StoreFailure();
void RecordStoreFailure(const std::string& failure);  // for failures found outside this file
void ClearStoreFailure();

// Test seam: while a source is set, NewUid asks it. Null restores random UUIDs.
using UidSource = std::string (*)();
void SetUidSource(UidSource source);
