// The store's collections, located and opened by the tool: one vdir collection per item kind,
// into which the vdir store writes one iCalendar file per item (vdir_files.h).
//
// A collection is the one the store settings name (see config.h: it must exist, is never made,
// and nothing but item files is ever written into it) or the default one,
// $XDG_DATA_HOME/quillmark/calendar or .../tasks ($HOME/.local/share when XDG_DATA_HOME is unset
// or not absolute). A missing default collection is made with its displayname file, and so is
// the other kind's when that is a default one too (calendar programs then find both from the
// first stored item on; a failure there is not the open's). Every directory made on the way has
// mode 0700: $XDG_DATA_HOME and any of its missing parents, as the XDG base-directory rules ask,
// or, under $HOME, .local and .local/share; $HOME itself is never made, and a missing one fails
// the open. Each directory made is synced in its parent. What an open made is taken back,
// deepest first, when the open fails, and later by its owner (CollectionMade) when no item is
// stored after all. A displayname is written whole or not at all, as an item file is
// (WriteNewFile). The run takes TERM, INT and HUP only where nothing is half made
// (held_signals.h), never while what an open made is neither kept nor taken back; an owner of what
// an open made therefore stores or drops its item without asking the user anything in between. A failure is handed to
// the caller as one line for the user: a file's as "PATH: reason" (FileFailure, e.g.
// "/home/u/.local/share/quillmark/tasks: Permission denied"), no data directory as its sentence.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

enum class CollectionKind {
  Calendar,  // appointments
  Tasks,
};

// Where the collection of kind is, without touching the disk; false, with *failure, when it is a
// default one and no data directory is named.
bool LocateCollection(CollectionKind kind, std::string* path, std::string* failure);

// Whether directory, a vdir collection a history entry names, is the collection of kind that the
// tool would store into now (LocateCollection; never an "eds:" one), both with their symbolic
// links followed (compared as written when either cannot be resolved): true with *collection, the
// located collection's path, which is what an undo removes from.
bool IsCurrentCollection(CollectionKind kind, const std::string& directory, std::string* collection);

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
// stored. Returns false, with *failure and nothing made
// left behind, when it cannot.
bool OpenCollection(CollectionKind kind, std::string* path, CollectionMade* made, std::string* failure);
