/*
 * Loads the program's TOML configuration into StoreSettings and keeps the settings the store
 * reads. ConfigPath picks the file: the one named by QUILLMARK_CONFIG (then it must exist), else
 * one under XDG_CONFIG_HOME, else one under HOME, else none. ReadConfig reads the whole file,
 * parses it with toml++ and hands the top-level table to ConfigReader, which checks each key and
 * fills the settings, stopping at the first problem. On any failure the settings are back at their
 * defaults and problem holds a single line naming the path and, when known, the line.
 * SetStoreSettings then publishes the result for GetStoreSettings.
 */
#include "platform/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <toml++/toml.h>

#include "platform/time_zone.h"

namespace {

StoreSettings g_storeSettings;  // set once at the start of the run, read by the store

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// One line, whatever the path or the library's text holds.
std::string OneLine(std::string text) {
  // Control characters and DEL become '?', so a path or library text holding a newline still
  // yields a one-line message.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

// The file's content; false with *error set (ENOENT, EISDIR, EACCES...) when it cannot be read.
bool ReadFile(const std::string& path, std::string* content, int* error) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    *error = errno;
    return false;
  }
  struct stat status {};
  bool read = fstat(descriptor, &status) == 0;
  *error = read ? 0 : errno;
  // The directory is reported as EISDIR here, before any read is tried.
  if (read && S_ISDIR(status.st_mode)) {
    read = false;
    *error = EISDIR;
  }
  char buffer[4096];
  while (read) {
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read = false;
      *error = errno;
    }
    // A result of 0 is end of file and leaves read true; a failed read has set read false, and
    // both end the loop.
    if (n <= 0) break;
    content->append(buffer, static_cast<size_t>(n));
  }
  close(descriptor);
  return read;
}

// Checks one configuration file; each problem is reported with the line it was found on.
class ConfigReader {
 public:
  ConfigReader(const std::string& path, StoreSettings* settings, std::string* problem)
      : path_(path), settings_(settings), problem_(problem) {}

  bool Read(const toml::table& table) {
    // Keys are taken in table order and the first bad key stops the loop, possibly after earlier
    // keys were already stored; ReadConfig resets the settings in that case.
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      if (name == "calendar") {
        if (!ReadCollection(name, node, &settings_->calendar)) return false;
      } else if (name == "tasks") {
        if (!ReadCollection(name, node, &settings_->tasks)) return false;
      } else if (name == "timezone") {
        if (!ReadZone(node)) return false;
      } else {
        return Problem(key.source(), "unknown key \"" + name + "\" (known: calendar, tasks, timezone)");
      }
    }
    return true;
  }

  bool Problem(const toml::source_region& where, const std::string& what) {
    *problem_ = OneLine(path_ + (where.begin.line > 0 ? ":" + std::to_string(where.begin.line) : "") + ": " + what);
    return false;
  }

 private:
  bool ReadCollection(const std::string& name, const toml::node& node, std::string* collection) {
    const auto* text = node.as_string();
    if (text == nullptr)
      return Problem(node.source(), "\"" + name + "\" must be a string: the path of a directory or \"" +
                                        EdsCollectionPrefix + "NAME\"");
    std::string path = text->get();
    // evolution-data-server's calendars are checked for their form only: whether the source
    // exists is asked of the store when an item is saved, so that no run connects before that.
    if (path.starts_with(EdsCollectionPrefix)) {
      *collection = path;
      return true;
    }
    // Any other text starting with "eds" gets this message instead of the "not an absolute path"
    // one it would get below.
    if (path.starts_with("eds"))
      return Problem(node.source(), "\"" + name + "\": \"" + path + "\" is neither \"" + EdsCollectionPrefix +
                                        "\" with an optional source name nor an absolute path");
    // Only "~" and "~/..." are expanded: "~/notes" becomes HOME + "/notes", while "~user" stays as
    // written and fails the absolute-path check.
    if (path == "~" || path.starts_with("~/")) {
      const char* home = std::getenv("HOME");
      if (!IsAbsolute(home)) return Problem(node.source(), "\"" + name + "\": ~ needs HOME to be an absolute path");
      path = home + path.substr(1);
    }
    if (!IsAbsolute(path.c_str()))
      return Problem(node.source(), "\"" + name + "\" is not an absolute path: \"" + path + "\"");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat status {};
    // stat follows symbolic links, so a link to a directory is accepted.
    if (stat(path.c_str(), &status) != 0)
      return Problem(node.source(), "\"" + name + "\": " + path + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
      return Problem(node.source(), "\"" + name + "\": " + path + ": " + std::strerror(ENOTDIR));
    *collection = path;
    return true;
  }

  bool ReadZone(const toml::node& node) {
    const auto* text = node.as_string();
    if (text == nullptr)
      return Problem(node.source(), "\"timezone\" must be a string: \"local\", \"floating\" or a zone name");
    const std::string& zone = text->get();
    if (zone == "local") {
      settings_->zoneMode = ZoneMode::Local;
    } else if (zone == "floating") {
      settings_->zoneMode = ZoneMode::Floating;
    } else if (IsKnownZone(zone)) {
      settings_->zoneMode = ZoneMode::Named;
      settings_->zoneName = zone;
    } else {
      return Problem(node.source(), "\"timezone\": \"" + zone +
                                        "\" is not \"local\", \"floating\" or a zone of the zone database");
    }
    return true;
  }

  // A reference to the caller's path, so a reader must not outlive the string it was built with.
  const std::string& path_;
  StoreSettings* settings_;
  std::string* problem_;
};

}  // namespace

std::string ConfigPath(bool* required) {
  const char* named = std::getenv("QUILLMARK_CONFIG");
  *required = named != nullptr && named[0] != '\0';
  if (*required) return named;
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (IsAbsolute(configHome)) return std::string(configHome) + "/quillmark/config.toml";
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return std::string(home) + "/.config/quillmark/config.toml";
  // An empty path tells ReadConfig there is no file and the defaults stand.
  return {};
}

bool ReadConfig(const std::string& path, bool required, StoreSettings* settings, std::string* problem) {
  *settings = StoreSettings{};
  if (path.empty()) return true;
  std::string content;
  int error = 0;
  if (!ReadFile(path, &content, &error)) {
    // A missing default file is not an error, but a file named by QUILLMARK_CONFIG must exist.
    if (error == ENOENT && !required) return true;
    *problem = OneLine(path + ": " + std::strerror(error));
    return false;
  }
  ConfigReader reader(path, settings, problem);
  toml::table table;
  try {
    table = toml::parse(content, path);
  } catch (const toml::parse_error& failure) {
    // Settings are still the defaults set above, since the reader has not run.
    return reader.Problem(failure.source(), std::string(failure.description()));
  }
  if (reader.Read(table)) return true;
  *settings = StoreSettings{};
  return false;
}

const StoreSettings& GetStoreSettings() { return g_storeSettings; }
void SetStoreSettings(const StoreSettings& settings) { g_storeSettings = settings; }
