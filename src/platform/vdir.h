// The store's files: two vdir collections, one iCalendar file per item.
//
// The collections are $XDG_DATA_HOME/quillmark/calendar and .../tasks ($HOME/.local/share when
// XDG_DATA_HOME is unset or not absolute), made with mode 0700 when missing, each with a
// displayname file. An item file is named <UID>.ics and written whole or not at all: a hidden
// temporary file ending in .tmp (never .ics, which readers list), fsync, a hard link that fails
// rather than replace an existing file, fsync of the directory. File names never come from
// user text: UIDs are generated here.
#pragma once

#include <string>

struct VdirCollections {
  std::string calendar;  // absolute path of the appointments' collection, no trailing slash
  std::string tasks;     // the same for tasks
};

// Resolves, creates when missing and checks both collections. Returns false when the data
// directory is unknown or a collection cannot be made or written.
bool OpenCollections(VdirCollections* collections);

// A new UID: a random UUID in lower case, or what the test seam gives.
std::string NewUid();

// Writes content into the new file <uid>.ics of directory. Returns false, leaving no file
// behind, when uid is empty, begins with a dot or holds a character outside A-Za-z0-9_.+-, when
// the file cannot be written whole, and when <uid>.ics exists already (it is never replaced).
bool WriteItemFile(const std::string& directory, const std::string& uid, const std::string& content);

// Test seam: while a source is set, NewUid asks it. Null restores random UUIDs.
using UidSource = std::string (*)();
void SetUidSource(UidSource source);
