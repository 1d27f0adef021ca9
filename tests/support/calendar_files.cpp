/*
 * Backs the real-store tests with environment and time-zone guards that restore what they found, a
 * temporary data directory, sorted directory listings, raw file reads, permission bits, and a
 * libical parse that flattens a calendar into "NAME:value" lines. The guards are RAII members:
 * ScopedDataHome owns a ScopedVariable for XDG_DATA_HOME, and ScopedTimeZone re-reads the zone
 * with tzset after each change to TZ. Listings and dumps are sorted or ordered so that tests can
 * compare them as whole strings.
 */
#include "support/calendar_files.h"

#include <gtest/gtest.h>
#include <libical/ical.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string NewTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place with a unique suffix and creates the directory
  // with it.
  return mkdtemp(pattern.data());
}

// Writes a component's properties in the order libical holds them, then each child wrapped in
// BEGIN/END and recursed into. The component's own BEGIN/END is not written, so a dumped VCALENDAR
// starts straight with its properties.
void DumpComponent(icalcomponent* component, std::string* dump) {
  for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); property != nullptr;
       property = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
    const icalproperty_kind kind = icalproperty_isa(property);
    // These four carry the moment or identity of writing, which differs from run to run.
    if (kind == ICAL_UID_PROPERTY || kind == ICAL_DTSTAMP_PROPERTY || kind == ICAL_CREATED_PROPERTY ||
        kind == ICAL_LASTMODIFIED_PROPERTY)
      continue;
    icalvalue* value = icalproperty_get_value(property);
    // Text values come back unescaped, so a comma or backslash reads as itself; other values use
    // their iCalendar form, such as 20240612T143000 for a local date-time.
    const char* text = icalvalue_isa(value) == ICAL_TEXT_VALUE ? icalvalue_get_text(value)
                                                               : icalproperty_get_value_as_string(property);
    *dump += std::string(icalproperty_get_property_name(property)) + ":" + (text ? text : "") + "\n";
  }
  for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child != nullptr;
       child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
    const std::string name = icalcomponent_kind_to_string(icalcomponent_isa(child));
    *dump += "BEGIN:" + name + "\n";
    DumpComponent(child, dump);
    *dump += "END:" + name + "\n";
  }
}

}  // namespace

ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
  const char* previous = std::getenv(name);
  hadPrevious_ = previous != nullptr;
  // Copied now, because setenv below may overwrite the storage that getenv pointed into.
  if (hadPrevious_) previous_ = previous;
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedVariable::~ScopedVariable() {
  if (hadPrevious_)
    setenv(name_, previous_.c_str(), 1);
  else
    unsetenv(name_);
}

// path_ is declared before variable_, so the directory exists and its c_str is valid when
// XDG_DATA_HOME is set to it.
ScopedDataHome::ScopedDataHome() : path_(NewTemporaryDirectory()), variable_("XDG_DATA_HOME", path_.c_str()) {}

ScopedDataHome::~ScopedDataHome() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ignored);
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  variable_.emplace("TZ", zone);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // A plain member would be restored only after this body had run, leaving tzset to read the
  // test's zone.
  variable_.reset();
  tzset();
}

ScopedStoreSettings::ScopedStoreSettings(const StoreSettings& settings) { SetStoreSettings(settings); }
// This puts back default settings, not the ones that were in effect before.
ScopedStoreSettings::~ScopedStoreSettings() { SetStoreSettings(StoreSettings{}); }

std::vector<std::string> TreeBelow(const std::string& root) {
  std::vector<std::string> paths;
  std::error_code error;
  // A missing or unreadable root gives an empty list; an error partway through ends the walk with
  // what was gathered so far.
  for (auto entry = std::filesystem::recursive_directory_iterator(root, error);
       !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    std::string path = entry->path().lexically_relative(root).string();
    // A symbolic link to a directory is listed without the slash and is not walked into.
    if (entry->is_directory() && !entry->is_symlink()) path += "/";
    paths.push_back(path);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code form, an unreadable directory yields an end iterator, so the loop adds
  // nothing.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWholeFile(const std::string& path) {
  // Binary mode keeps CRLF line ends intact, which the UID search in the round-trip test relies
  // on.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

unsigned ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  // Keeps the permission, set-id and sticky bits and drops the file type, so 0100644 gives 0644.
  // The zeroed status gives 0 when stat fails.
  return status.st_mode & 07777;
}

std::string DumpCalendar(const std::string& text) {
  icalcomponent* calendar = icalparser_parse_string(text.c_str());
  if (calendar == nullptr) return "unreadable";
  std::string dump;
  DumpComponent(calendar, &dump);
  // The dump holds copies of every string, so the parsed tree can be freed before returning.
  icalcomponent_free(calendar);
  return dump;
}
