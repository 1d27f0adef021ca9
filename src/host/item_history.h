// What the run stored, and the history of stored items that --undo walks back through.
//
// The store object model's Save records each item it handed to a store (stored, or with an
// outcome not known) for the rest of the run (RecordSavedItem); the entry reads it after
// WinMain, tells the user and appends it to the history.
//
// The history is one file, <state>/quillmark/history, where <state> is $XDG_STATE_HOME when it is
// an absolute path, else $HOME/.local/state; the directories are made 0700 when missing (the home
// itself never), the file 0600. One line per entry, oldest first: tab-separated fields, the first
// the format's name and version, each text with its controls replaced as a stored text's are
// (display_text.h) and backslash, tab, line feed and carriage return written as \\, \t, \n and
// \r, so that the file holds no raw control byte. Nothing of it is written into a collection.
//
// The history is trusted as ssh trusts its files: the folder quillmark/, history and history.lock
// must be the user's own and writable by nobody else, and the two files regular files; otherwise
// nothing is read from it or written to it, and the failure names the path, its owner and mode
// (or what it is instead of a regular file). A line is an entry only when every field is of the
// form and range this program writes; others are skipped and counted.
//
// Every change is made under an exclusive flock of <state>/quillmark/history.lock, so runs at
// once each add their line, in the order they took the lock. The lock is waited for at most
// HistoryLockMilliseconds: a run that holds it longer makes the others go on without the history.
// An entry is appended with one write,
// not synced: a crash may lose the newest lines (the item itself is durable already, and --undo
// shows what it is about to remove), never the lines before, and the sync would cost a stored
// item as much again as writing it. A line that a crash cut short (no line feed, or fields
// missing) is skipped by the reader and ended before the next append. Dropping an entry and
// trimming write a new file whole (an unnamed file linked as .history.new, fsync, rename over the
// old, fsync of the directory; a named .history.new where the file system has no unnamed files),
// so the file is always either the old or the new one; a .history.new that a KILL left is removed
// by the next run that takes the lock. The newest MaxHistoryEntries lines are the history: an append that
// finds more than MaxHistoryEntries + HistoryTrimSlack lines rewrites it with the newest
// MaxHistoryEntries, so that most appends are one write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ground/civil_time.h"
#include "host/files.h"
#include "host/item_store.h"

constexpr size_t MaxHistoryEntries = 100;
constexpr size_t HistoryTrimSlack = 50;
constexpr int HistoryLockMilliseconds = 5000;

// An item as the user sees it: what the success line and the question before removing show.
struct ItemSummary {
  bool task = false;  // a task; else an appointment
  std::u16string subject;
  std::u16string location;         // an appointment's; empty when none
  bool allDay = false;             // an appointment's dates carry no time; always true for a task
  std::optional<CivilTime> start;  // wall time (a timed appointment's in its zone); a task's start date
  std::optional<CivilTime> end;    // wall time; an all-day appointment's last day; a task's due date
  bool reminder = false;           // a reminder is set (a task's only with a due date)
};

// One item handed to a store.
struct HistoryEntry {
  ItemSummary summary;
  std::string store;     // the store that holds it: "vdir", "eds" or "akonadi" (StoreOfCollection)
  bool unknown = false;  // the store did not answer: it may hold the item or not
  StoredItem item;       // as the store described it
};

// The item this run's Save handed to a store, or null when none was. The run takes its TERM, INT
// and HUP only once the item's history line is written or could not be (held_signals.h), so that
// no signal ends the run between the store's taking the item and its line in the history.
void RecordSavedItem(const HistoryEntry& entry);
const HistoryEntry* SavedItem();
void ClearSavedItem();  // tests

// Adds entry as the newest, making the directories and the file when missing. False with
// *failure one line ("PATH: reason", that the lock stayed busy, that the history is not private,
// or that no state directory is named) when entry could not be added; trimming the history to
// its newest entries afterwards is left to a later append when it fails.
bool AppendToHistory(const HistoryEntry& entry, std::string* failure);

enum class HistoryRead {
  Found,   // *entry is the newest entry
  Empty,   // no entry (no file, or nothing readable in it)
  Failed,  // the history could not be read or is not trusted; *failure says why
};

// The newest entry; *skipped: how many lines newer than it (all, when Empty) are no entry. Reads
// without the lock: a rewrite replaces the file whole.
HistoryRead NewestHistoryEntry(HistoryEntry* entry, size_t* skipped, std::string* failure);

// The same of content, the history file's text, without the disk: true with *entry, or false when
// no line of it is an entry (the fuzz target reads any text through it).
bool NewestEntryOf(std::string_view content, HistoryEntry* entry, size_t* skipped);

// The history's lock, held while it lives, for a change that spans more than the history (--undo
// removes an item and drops its entry under one lock). Taking it waits at most
// HistoryLockMilliseconds (SetHistoryLockWait); it also removes what a KILL left of a rewrite.
class HistoryLock {
 public:
  HistoryLock();
  bool held() const { return lock_.fd >= 0 && failure_.empty(); }
  const std::string& failure() const { return failure_; }  // why it is not held: one line
  int directory() const { return directory_.fd; }          // the history's folder, open
  const std::string& path() const { return path_; }        // and its path

 private:
  std::string path_;
  Descriptor directory_;
  Descriptor lock_;
  std::string failure_;
};

// Drops the newest entry of the same store, source and UID as entry, under lock (held); true also
// when there is none (another run dropped it). False with *failure one line when the file cannot
// be rewritten.
bool DropFromHistory(const HistoryLock& lock, const HistoryEntry& entry, std::string* failure);

// Test seam: how long taking the lock waits; negative restores HistoryLockMilliseconds.
void SetHistoryLockWait(int milliseconds);
