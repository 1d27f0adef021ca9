// A vdir's files, each written whole or not at all: the item files the vdir store writes (and
// removes again) and the displayname of a collection the tool makes.
//
// A new file is written into an unnamed file (O_TMPFILE), synced, and linked under its name, which
// fails rather than replace an existing file; then the directory is synced. Where the file system
// has no unnamed files, a hidden temporary file ending in .tmp (never .ics, which readers list)
// takes its place. TERM, INT and HUP are held (blocked for the calling thread) while a file is
// written, and delivered afterwards, so that they never end a run with a temporary file or a file
// not yet durable; a caller whose work spans more than one file holds them longer (held_signals.h).
// An item file is named <UID>.ics, and a UID that could name anything else is refused. A failure
// is told as one line, "PATH: reason" (FileFailure), for the store's reason.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

// "PATH: reason" for the errno error at path: the system's reason, or, for a symbolic link that
// points nowhere (which a missing file or a failed mkdir would hide), where it points.
std::string FileFailure(const std::string& path, int error);

// Writes all of content at descriptor's offset, again after an interruption; false with errno
// set (EIO for a write that wrote nothing) when it cannot.
bool WriteAll(int descriptor, std::string_view content);

// Appends what descriptor holds from its start (read with pread, whatever its offset) to
// *content, again after an interruption; false with errno set when it cannot be read.
bool ReadAll(int descriptor, std::string* content);

// 0, or the errno of opening or syncing directory.
int SyncDirectory(const std::string& directory);

// What WriteUnnamedFile answers when the file system has no unnamed files, or the process cannot
// give one a name: no errno is negative.
constexpr int NoUnnamedFiles = -1;

// Writes content into an unnamed file of the directory folder (O_TMPFILE), which nothing can see
// and which goes with the process however it ends, and names it name once it is whole and synced,
// never replacing a file; *identity: what fstat says of it. 0, an errno (EEXIST: name exists
// already), or NoUnnamedFiles (also while SetUnnamedFiles(false) holds). The directory is not
// synced.
int WriteUnnamedFile(int folder, const char* name, const std::string& content, struct stat* identity);

// Writes content as the new file name in directory, whole or not at all, never replacing a file,
// and syncs the directory; *identity (when not null): what fstat says of the file written.
// Returns 0 or the errno of the step that failed (EEXIST: name exists already). The signals are
// held until the file is durable or gone.
int WriteNewFile(const std::string& directory, const std::string& name, const std::string& content,
                 struct stat* identity = nullptr);

// Writes content into the new file <uid>.ics of directory. Returns false, leaving no file
// behind, when uid is empty, begins with a dot or holds a character outside A-Za-z0-9_.+-
// (*failure empty: the UID has no file name), when the file cannot be written whole, and when
// <uid>.ics exists already (it is never replaced); *failure is then its FileFailure.
bool WriteItemFile(const std::string& directory, const std::string& uid, const std::string& content,
                   std::string* failure);

// How reading an item file ended.
enum class ItemFileRead {
  Read,     // *content is what it holds
  Missing,  // there is no <uid>.ics in directory (or no directory)
  Failed,   // it could not be read, or is no regular file (*failure says so), or uid is not safe
            // (*failure empty)
};

// Reads the item file <uid>.ics of directory whole, never following a symbolic link and never
// opening anything but a regular file for good (a FIFO is opened without waiting and refused).
ItemFileRead ReadItemFile(const std::string& directory, const std::string& uid, std::string* content,
                          std::string* failure);

// How removing an item file ended.
enum class ItemFileRemoval {
  Removed,  // it held what stillAsStored accepts and is gone; durably when *failure is empty,
            // else *failure says that syncing its directory failed
  Missing,  // there is no <uid>.ics in directory: nothing removed
  Changed,  // its content is not what stillAsStored accepts: kept
  Failed,   // it could not be read or removed (*failure: its FileFailure), or uid is not safe
            // (*failure empty)
};

// Removes the file <uid>.ics of directory when stillAsStored accepts what it holds now. The
// directory is opened once, and the file read, looked at again and unlinked relative to it. A file
// that another program replaced (a new file under the name, as editors and vdirsyncer write)
// after the read is kept as Changed when the replacement came before the name is looked at again,
// just before the unlink (the instant between the two is not guarded). *failure is empty but on
// Failed and on a Removed whose directory could not be synced.
ItemFileRemoval RemoveItemFile(const std::string& directory, const std::string& uid,
                               bool (*stillAsStored)(const std::string& content, const void* context),
                               const void* context, std::string* failure);

// The name a calendar program shows for the collection directory: the text of its displayname
// file (vdirsyncer's metadata), without the blanks and line ends around it, when it has one that
// is not empty; else the directory's last name.
std::string CollectionShownName(const std::string& directory);

// Test seam: false writes every new file through a named temporary, as on a file system without
// unnamed files; true (the default) uses unnamed files where the file system has them.
void SetUnnamedFiles(bool use);
