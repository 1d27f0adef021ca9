// What the run stored, and the history of stored items that --undo walks back through.
//
// The store object model's Save records each item it handed to a store (stored, or with an
// outcome not known) for the rest of the run (RecordSavedItem); the entry reads it after
// WinMain, tells the user and appends it to the history.
//
// The history is one file, <state>/quillmark/history, where <state> is $XDG_STATE_HOME when it is
// an absolute path, else $HOME/.local/state; the directories are made 0700 when missing (the home
// itself never), the file 0600. One line per entry, oldest first: tab-separated fields, the first
// the format's name and version, each text with backslash, tab, line feed and carriage return
// written as \\, \t, \n and \r. Nothing of it is written into a collection.
//
// Every change is made under an exclusive flock of <state>/quillmark/history.lock, so runs at
// once each add their line, in the order they took the lock. An entry is appended with one write,
// not synced: a crash may lose the newest lines (the item itself is durable already, and --undo
// shows what it is about to remove), never the lines before, and the sync would cost a stored
// item as much again as writing it. A line that a crash cut short (no line feed, or fields
// missing) is skipped by the reader and ended before the next append. Dropping an entry and
// trimming write a new file whole (a temporary, fsync, rename over the old, fsync of the
// directory), so the file is always either the old or the new one. The newest MaxHistoryEntries lines are the history: an append that
// finds more than MaxHistoryEntries + HistoryTrimSlack lines rewrites it with the newest
// MaxHistoryEntries, so that most appends are one write.
#pragma once

#include <string>

#include "host/item_store.h"
#include <optional>

#include "ground/civil_time.h"

constexpr size_t MaxHistoryEntries = 100;
constexpr size_t HistoryTrimSlack = 50;

// An item as the user sees it: what the success line and the question before removing show.
struct ItemSummary {
  bool task = false;        // a task; else an appointment
  std::u16string subject;
  std::u16string location;  // an appointment's; empty when none
  bool allDay = false;      // an appointment's dates carry no time; always true for a task
  std::optional<CivilTime> start;  // wall time (a timed appointment's in its zone); a task's start date
  std::optional<CivilTime> end;    // wall time; an all-day appointment's last day; a task's due date
  bool reminder = false;    // a reminder is set (a task's only with a due date)
};

// One item handed to a store.
struct HistoryEntry {
  ItemSummary summary;
  std::string store;     // the store that holds it: "vdir" or "eds" (StoreOfCollection)
  bool unknown = false;  // the store did not answer: it may hold the item or not
  StoredItem item;       // as the store described it
};

// The item this run's Save handed to a store, or null when none was. Recording it holds TERM,
// INT and HUP (held_signals.h) until ReleaseSavedItemSignals, once its history line is
// written or could not be, so that no signal ends the run between the store's taking the item
// and its line in the history.
void RecordSavedItem(const HistoryEntry& entry);
const HistoryEntry* SavedItem();
void ReleaseSavedItemSignals();
void ClearSavedItem();  // tests; releases the signals too

// Adds entry as the newest, making the directories and the file when missing. False with
// *failure one line ("PATH: reason", or that no state directory is named) when entry could not
// be added; trimming the history to its newest entries afterwards is left to a later append
// when it fails.
bool AppendToHistory(const HistoryEntry& entry, std::string* failure);

enum class HistoryRead {
  Found,   // *entry is the newest entry
  Empty,   // no entry (no file, or nothing readable in it)
  Failed,  // the file could not be read; *failure says why
};

HistoryRead NewestHistoryEntry(HistoryEntry* entry, std::string* failure);

// Drops the newest entry of the same store, source and UID as entry; true also when there is
// none (another run dropped it). False with *failure one line when the file cannot be rewritten.
bool DropFromHistory(const HistoryEntry& entry, std::string* failure);
