// Helpers for tests that write real calendar files: a private data directory, a fixed time zone,
// directory listings, and a canonical dump of an iCalendar text as libical reads it back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/config.h"

// While it lives, the environment variable name has value (null: is unset).
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::string previous_;
  bool hadPrevious_;
};

// While it lives, XDG_DATA_HOME names a new empty directory, removed with its content afterwards.
class ScopedDataHome {
 public:
  ScopedDataHome();
  ~ScopedDataHome();
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;

  const std::string& path() const { return path_; }
  std::string Collection(const char* name) const { return path_ + "/quillmark/" + name; }

 private:
  std::string path_;
  ScopedVariable variable_;
};

// While it lives, the process's local time zone is the POSIX zone given (e.g. "JST-9").
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();

 private:
  std::optional<ScopedVariable> variable_;  // restored before the zone is read again
};

// While it lives, the store uses these settings (config.h); the defaults afterwards.
class ScopedStoreSettings {
 public:
  explicit ScopedStoreSettings(const StoreSettings& settings);
  ~ScopedStoreSettings();
  ScopedStoreSettings(const ScopedStoreSettings&) = delete;
  ScopedStoreSettings& operator=(const ScopedStoreSettings&) = delete;
};

// Every path below root, relative to it and sorted, directories ending in "/"; so a test sees
// whatever a call made or left anywhere below root.
std::vector<std::string> TreeBelow(const std::string& root);

// The names in directory, hidden ones included, sorted; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& directory);

std::string ReadWholeFile(const std::string& path);

// The permission bits of path (a failed test when it cannot be read).
unsigned ModeOf(const std::string& path);

// The calendar's items as libical reads them back, one property per line: "NAME:value" with
// texts unescaped and dates in their iCalendar form, alarms between "BEGIN:VALARM" and
// "END:VALARM". UID, DTSTAMP, CREATED and LAST-MODIFIED (the moment of writing) are left out. "unreadable" when libical
// cannot parse the text.
std::string DumpCalendar(const std::string& text);
