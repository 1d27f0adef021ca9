// The configuration file read (a regular file of at most 64 KiB), parsed with toml++ and checked
// key by key; the store settings of the process.
#include "host/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <toml++/toml.h>

#include "host/text_rules.h"
#include "host/time_zone.h"
#include "platform/translation.h"

namespace {

StoreSettings g_storeSettings;  // set once at the start of the run, read by the store

// A configuration of three keys takes a few lines; anything longer is no configuration file.
constexpr size_t MaxFileOctets = 64 * 1024;

// A value quoted in a problem is cut to this many octets, whole characters, and "...".
constexpr size_t MaxQuotedOctets = 80;

std::string Cut(const std::string& value) {
  if (value.size() <= MaxQuotedOctets) return value;
  size_t end = MaxQuotedOctets;
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;  // not inside a UTF-8 sequence
  return value.substr(0, end) + "...";
}

// Whether status is that of the null device (character device 1, 3 on Linux).
bool IsNullDevice(const struct stat& status) {
  return S_ISCHR(status.st_mode) && major(status.st_rdev) == 1 && minor(status.st_rdev) == 3;
}

// The file's content; false with *reason set when it cannot be read or is no configuration
// file: anything but a regular file (a FIFO would block, a device such as /dev/zero never end)
// and a file longer than MaxFileOctets; the null device reads as empty. *missing tells that the
// file does not exist.
bool ReadFile(const std::string& path, std::string* content, bool* missing, std::string* reason) {
  *missing = false;
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    *missing = errno == ENOENT;
    *reason = std::strerror(errno);
    return false;
  }
  struct stat status {};
  bool read = fstat(descriptor, &status) == 0;
  // The null device is the usual way to ask for no configuration: read, it is empty.
  if (read && IsNullDevice(status)) {
    close(descriptor);
    return true;
  }
  if (!read) *reason = std::strerror(errno);
  else if (S_ISDIR(status.st_mode)) *reason = std::strerror(EISDIR);
  else if (!S_ISREG(status.st_mode)) *reason = Translated("not a regular file");
  read = read && S_ISREG(status.st_mode);
  char buffer[4096];
  while (read) {
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      read = false;
      *reason = std::strerror(errno);
    }
    if (n <= 0) break;
    content->append(buffer, static_cast<size_t>(n));
    if (content->size() > MaxFileOctets) {  // checked as read: the file may grow while it is read
      read = false;
      *reason = TranslatedFormat("longer than %s bytes: not a configuration file", {std::to_string(MaxFileOctets)});
    }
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
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      if (name == "calendar") {
        if (!ReadCollection(name, node, &settings_->calendar)) return false;
      } else if (name == "tasks") {
        if (!ReadCollection(name, node, &settings_->tasks)) return false;
      } else if (name == "timezone") {
        if (!ReadZone(node)) return false;
      } else {
        return Problem(key.source(), TranslatedFormat("unknown key \"%s\" (known: calendar, tasks, timezone)", {Cut(name)}));
      }
    }
    return true;
  }

  bool Problem(const toml::source_region& where, const std::string& what) {
    *problem_ = path_ + (where.begin.line > 0 ? ":" + std::to_string(where.begin.line) : "") + ": " + what;
    return false;
  }

 private:
  // A NUL (written "\u0000") in a value: the system would read a path or a name only up to it,
  // and so use another one than the file names.
  bool NulProblem(const std::string& name, const toml::node& node) {
    return Problem(node.source(), TranslatedFormat("\"%s\" holds a NUL character, which no path or name may hold", {name}));
  }

  bool ReadCollection(const std::string& name, const toml::node& node, std::string* collection) {
    const auto* text = node.as_string();
    if (text == nullptr)
      return Problem(node.source(), TranslatedFormat("\"%s\" must be a string: the path of a directory or \"%sNAME\"",
                                                     {name, EdsCollectionPrefix}));
    std::string path = text->get();
    if (path.find('\0') != std::string::npos) return NulProblem(name, node);
    // evolution-data-server's calendars are checked for their form only: whether the source
    // exists is asked of the store when an item is saved, so that no run connects before that.
    if (path.starts_with(EdsCollectionPrefix)) {
      *collection = path;
      return true;
    }
    if (path.starts_with("eds"))
      return Problem(node.source(),
                     TranslatedFormat("\"%s\": \"%s\" is neither \"%s\" with an optional source name nor an absolute path",
                                      {name, Cut(path), EdsCollectionPrefix}));
    if (path == "~" || path.starts_with("~/")) {
      const char* home = std::getenv("HOME");
      if (!IsAbsolutePath(home))
        return Problem(node.source(), TranslatedFormat("\"%s\": ~ needs HOME to be an absolute path", {name}));
      path = home + path.substr(1);
    } else if (path.starts_with("~")) {
      return Problem(node.source(), TranslatedFormat("\"%s\": \"%s\": only ~ and ~/ (your home) are understood, not ~user/",
                                                     {name, Cut(path)}));
    }
    if (!IsAbsolutePath(path.c_str()))
      return Problem(node.source(), TranslatedFormat("\"%s\" is not an absolute path: \"%s\"", {name, Cut(path)}));
    path = WithoutTrailingSlashes(path);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
      return Problem(node.source(), "\"" + name + "\": " + Cut(path) + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
      return Problem(node.source(), "\"" + name + "\": " + Cut(path) + ": " + std::strerror(ENOTDIR));
    *collection = path;
    return true;
  }

  bool ReadZone(const toml::node& node) {
    const auto* text = node.as_string();
    if (text == nullptr)
      return Problem(node.source(),
                     Translated("\"timezone\" must be a string: \"local\", \"floating\" or a zone name"));
    const std::string& zone = text->get();
    if (zone.find('\0') != std::string::npos) return NulProblem("timezone", node);
    if (zone == "local") {
      settings_->zoneMode = ZoneMode::Local;
    } else if (zone == "floating") {
      settings_->zoneMode = ZoneMode::Floating;
    } else if (IsKnownZone(zone)) {
      settings_->zoneMode = ZoneMode::Named;
      settings_->zoneName = zone;
    } else {
      return Problem(node.source(),
                     TranslatedFormat("\"timezone\": \"%s\" is not \"local\", \"floating\" or a zone of the zone database",
                                      {Cut(zone)}));
    }
    return true;
  }

  const std::string& path_;
  StoreSettings* settings_;
  std::string* problem_;
};

}  // namespace

std::string ConfigPath(bool* required) {
  assert(required != nullptr);
  const char* named = std::getenv("QUILLMARK_CONFIG");
  *required = IsSet(named);
  if (*required) return named;
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  if (IsAbsolutePath(configHome)) return std::string(configHome) + "/quillmark/config.toml";
  const char* home = std::getenv("HOME");
  if (IsAbsolutePath(home)) return std::string(home) + "/.config/quillmark/config.toml";
  return {};
}

bool ReadConfig(const std::string& path, bool required, StoreSettings* settings, std::string* problem) {
  assert(settings != nullptr && problem != nullptr);
  *settings = StoreSettings{};
  if (path.empty()) return true;
  std::string content;
  bool missing = false;
  std::string reason;
  if (!ReadFile(path, &content, &missing, &reason)) {
    if (missing && !required) return true;
    *problem = path + ": " + reason;
    return false;
  }
  ConfigReader reader(path, settings, problem);
  toml::table table;
  try {
    table = toml::parse(content, path);
  } catch (const toml::parse_error& failure) {
    return reader.Problem(failure.source(), std::string(failure.description()));
  }
  if (reader.Read(table)) return true;
  *settings = StoreSettings{};
  return false;
}

std::string ItemZoneName(ZoneMode mode, const std::string& zoneName) {
  switch (mode) {
    case ZoneMode::Named:
      return ZoneName(zoneName, SystemZoneSources());
    case ZoneMode::Floating:
      return {};
    case ZoneMode::Local:
      break;
  }
  return LocalZoneName();
}

std::string ItemZoneName() {
  const StoreSettings& settings = GetStoreSettings();
  return ItemZoneName(settings.zoneMode, settings.zoneName);
}

const StoreSettings& GetStoreSettings() { return g_storeSettings; }
void SetStoreSettings(const StoreSettings& settings) { g_storeSettings = settings; }
