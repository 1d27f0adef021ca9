// A vdir's item files: written whole or not at all (WriteNewFile, files.h), read, and removed again
// only while they hold what was stored; and the name a collection shows. An item file is named
// <UID>.ics, and a UID that could name anything else is refused. A failure is told as one line,
// "PATH: reason" (FileFailure), for the store's reason.
#pragma once

#include <sys/stat.h>

#include <string>

#include "host/files.h"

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
