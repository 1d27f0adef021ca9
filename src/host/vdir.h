// The store's files: one vdir collection per item kind, one iCalendar file per item.
//
// A collection is the one the store settings name (see config.h: it must exist, is never made,
// and nothing but item files is ever written into it) or the default one,
// $XDG_DATA_HOME/quillmark/calendar or .../tasks ($HOME/.local/share when XDG_DATA_HOME is unset
// or not absolute). A missing default collection is made with its displayname file. Every
// directory made on the way has mode 0700: $XDG_DATA_HOME and any of its missing parents, as the
// XDG base-directory rules ask, or, under $HOME, .local and .local/share; $HOME itself is never
// made, and a missing one fails the open. What an open made is taken back, deepest first, when
// the open fails, and later by its owner (CollectionMade) when no item is stored after all. An
// item file is named <UID>.ics and written whole or not at all: a hidden temporary file ending
// in .tmp (never .ics, which readers list), fsync, a hard link that fails rather than replace an
// existing file, fsync of the directory. File names never come from user text: UIDs are
// generated here. Every failure that has a path and a system reason is recorded for the
// platform's entry to show (StoreFailure).
#pragma once

#include <string>
#include <vector>

enum class CollectionKind {
  Calendar,  // appointments
  Tasks,
};

// Where the collection of kind is, without touching the disk; false (recorded) when it is a
// default one and no data directory is named.
bool LocateCollection(CollectionKind kind, std::string* path);

// What one OpenCollection made: its directories in the order made and the collection's
// displayname file. Unless Keep was called, destroying it takes them back, deepest first: the
// displayname only while the collection holds nothing else, each directory only while it is
// empty, so that whatever another run stored there meanwhile stays.
class CollectionMade {
 public:
  CollectionMade() = default;
  CollectionMade(CollectionMade&& other) noexcept;
  CollectionMade& operator=(CollectionMade&& other) noexcept;
  ~CollectionMade();

  void Keep() { kept_ = true; }  // an item is stored: everything made stays

  // For OpenCollection, as it makes them.
  void AddDirectory(const std::string& path) { directories_.push_back(path); }
  void AddDisplayName(const std::string& collection, const std::string& text);

 private:
  void TakeBack();

  std::vector<std::string> directories_;  // in the order made
  std::string displayNameIn_;             // the collection whose displayname was written; empty: none
  std::string displayNameFile_;           // its path
  std::string displayName_;               // what it holds
  bool kept_ = false;
};

// Locates the collection of kind, makes it when it is a missing default one, and checks that it
// is a writable directory. What it made is handed to *made, whose owner keeps it once an item is
// stored. Returns false, with the failure recorded and nothing made left behind, when it cannot.
bool OpenCollection(CollectionKind kind, std::string* path, CollectionMade* made);

// A new UID: a random UUID in lower case, or what the test seam gives.
std::string NewUid();

// Writes content into the new file <uid>.ics of directory. Returns false, leaving no file
// behind, when uid is empty, begins with a dot or holds a character outside A-Za-z0-9_.+-, when
// the file cannot be written whole, and when <uid>.ics exists already (it is never replaced).
bool WriteItemFile(const std::string& directory, const std::string& uid, const std::string& content);

// The last failure of this thread's store, as one line for the user: a file's failure as
// "PATH: reason" (e.g. "/home/u/.local/share/quillmark/tasks: Permission denied"), others as
// the sentence their finder recorded (no data directory, a store module that cannot be loaded,
// what evolution-data-server said); empty when there was none.
const std::string& StoreFailure();
void RecordStoreFailure(const std::string& failure);  // for failures found outside this file
void ClearStoreFailure();

// Test seam: while a source is set, NewUid asks it. Null restores random UUIDs.
using UidSource = std::string (*)();
void SetUidSource(UidSource source);

// The name a calendar program shows for the collection directory: the text of its displayname
// file (vdirsyncer's metadata), without the blanks and line ends around it, when it has one that
// is not empty; else the directory's last name.
std::string CollectionShownName(const std::string& directory);

// How removing an item file ended.
enum class ItemFileRemoval {
  Removed,  // it held what stillAsStored accepts and is gone, durably (its directory fsynced)
  Missing,  // there is no <uid>.ics in directory: nothing removed
  Changed,  // its content is not what stillAsStored accepts: kept
  Failed,   // it could not be read or removed (recorded as "PATH: reason"), or uid is not safe
};

// Removes the file <uid>.ics of directory when stillAsStored accepts what it holds now. A file
// that another program replaced (a new file under the name, as editors and vdirsyncer write)
// between the read and the removal is kept as Changed.
ItemFileRemoval RemoveItemFile(const std::string& directory, const std::string& uid,
                               bool (*stillAsStored)(const std::string& content, const void* context),
                               const void* context);
