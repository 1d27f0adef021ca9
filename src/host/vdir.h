// The store's files: one vdir collection per item kind, one iCalendar file per item.
//
// A collection is the one the store settings name (see config.h: it must exist, is never made,
// and nothing but item files is ever written into it) or the default one,
// $XDG_DATA_HOME/quillmark/calendar or .../tasks ($HOME/.local/share when XDG_DATA_HOME is unset
// or not absolute). A missing default collection is made with its displayname file, and so is
// the other kind's when that is a default one too (calendar programs then find both from the
// first stored item on; a failure there is not the open's). Every directory made on the way has
// mode 0700: $XDG_DATA_HOME and any of its missing parents, as the XDG base-directory rules ask,
// or, under $HOME, .local and .local/share; $HOME itself is never made, and a missing one fails
// the open. Each directory made is synced in its parent. What an
// open made is taken back, deepest first, when the open fails, and later by its owner
// (CollectionMade) when no item is stored after all. An item file is named <UID>.ics and written
// whole or not at all, and so is a displayname: an unnamed file (O_TMPFILE), fsync, a link that
// fails rather than replace an existing file, fsync of the directory; where the file system has
// no unnamed files, a hidden temporary file ending in .tmp (never .ics, which readers list) in
// its place. TERM, INT and HUP are held (blocked for the calling thread) while a file is written
// and while what an open made is neither kept nor taken back, and delivered afterwards, so that
// they never end a run with a temporary file, a file not yet durable or a collection half made;
// an owner of what an open made therefore stores or drops its item without asking the user
// anything in between. File names never come from user text: UIDs are generated here. Every
// failure that has a path and a system reason is recorded for the platform's entry to show
// (StoreFailure); a symbolic link that points nowhere is said to.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

enum class CollectionKind {
  Calendar,  // appointments
  Tasks,
};

// Where the collection of kind is, without touching the disk; false (recorded) when it is a
// default one and no data directory is named.
bool LocateCollection(CollectionKind kind, std::string* path);

// What one OpenCollection made, in the order made: directories and displayname files, each with
// its identity (device and inode). Unless Keep was called, destroying it takes back, deepest
// first, only what is still exactly what this run made: a directory while it is the same one and
// empty; a displayname only together with the folder made for it, while it is the very file
// written, unchanged, and the folder holds nothing else (a folder that something reaches meanwhile
// stays, and gets its name back). The first thing that stays keeps everything made before it, and
// a collection made here that holds more than its name keeps everything, so that whatever another
// run stored or relies on meanwhile stays.
class CollectionMade {
 public:
  CollectionMade() = default;
  CollectionMade(CollectionMade&& other) noexcept;
  CollectionMade& operator=(CollectionMade&& other) noexcept;
  ~CollectionMade();

  void Keep();  // an item is stored: everything made stays

  // For OpenCollection, as it makes them: the path and what stat says of it just after; and what
  // another CollectionMade holds, as made after this one's.
  void AddDirectory(const std::string& path, const struct stat& made);
  void AddDisplayName(const std::string& collection, const std::string& text, const struct stat& written);
  void Append(CollectionMade&& other);

 private:
  struct Made {
    std::string path;
    dev_t device;
    ino_t inode;
    bool isDirectory;
    std::string folder;   // a displayname's directory
    std::string content;  // a displayname's text
  };
  void TakeBack();

  std::vector<Made> made_;  // in the order made; empty once kept or taken back
};

// Locates the collection of kind, makes it when it is a missing default one, and checks that it
// is a writable directory. What it made is handed to *made, whose owner keeps it once an item is
// stored (until then TERM, INT and HUP are held). Returns false, with the failure recorded and
// nothing made left behind, when it cannot.
bool OpenCollection(CollectionKind kind, std::string* path, CollectionMade* made);

// A new UID: a random UUID in lower case, or what the test seam gives.
std::string NewUid();

// Writes content into the new file <uid>.ics of directory. Returns false, leaving no file
// behind, when uid is empty, begins with a dot or holds a character outside A-Za-z0-9_.+-, when
// the file cannot be written whole, and when <uid>.ics exists already (it is never replaced).
bool WriteItemFile(const std::string& directory, const std::string& uid, const std::string& content);

// Test seam: false writes every new file through a named temporary, as on a file system without
// unnamed files; true (the default) uses unnamed files where the file system has them.
void SetUnnamedFiles(bool use);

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
