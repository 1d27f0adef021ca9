// vdir collections located, made and taken back; item files written whole through a hard link;
// the store's recorded failure.
#include "host/vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/random.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "host/config.h"
#include "host/text_rules.h"
#include "platform/translation.h"

namespace {

UidSource g_uidSource = nullptr;
thread_local std::string g_storeFailure;  // see StoreFailure

constexpr mode_t PrivateDirectoryMode = 0700;

// Collection name and the name it shows in calendar programs.
struct CollectionNames {
  const char* directory;
  const char* displayName;
};
constexpr CollectionNames CalendarNames = {"calendar", "Quillmark calendar"};
constexpr CollectionNames TasksNames = {"tasks", "Quillmark tasks"};

const CollectionNames& NamesOf(CollectionKind kind) {
  return kind == CollectionKind::Calendar ? CalendarNames : TasksNames;
}

const std::string& ConfiguredPath(CollectionKind kind) {
  const StoreSettings& settings = GetStoreSettings();
  return kind == CollectionKind::Calendar ? settings.calendar : settings.tasks;
}

bool Fail(const std::string& path, int error) {
  g_storeFailure = path + ": " + std::strerror(error);
  return false;
}

// Where the default collections live: the data directory, base itself for $XDG_DATA_HOME (made
// with its missing parents when need be), base/.local/share for $HOME (a home that must exist).
struct DataHome {
  std::string base;
  bool underHome;
  std::string Path() const { return underHome ? base + "/.local/share" : base; }
};

// $XDG_DATA_HOME, or $HOME; false when neither is an absolute path.
bool FindDataHome(DataHome* home) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (IsAbsolutePath(dataHome)) {
    *home = {WithoutTrailingSlashes(dataHome), false};
    return true;
  }
  const char* userHome = std::getenv("HOME");
  if (!IsAbsolutePath(userHome)) return false;
  *home = {WithoutTrailingSlashes(userHome), true};
  return true;
}

std::string DefaultCollection(const DataHome& home, CollectionKind kind) {
  return home.Path() + "/quillmark/" + NamesOf(kind).directory;
}

// 0 when path is a directory, else the reason (ENOENT, ENOTDIR, EACCES...).
int DirectoryError(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

// Makes path with mode 0700 unless it is a directory already; false (recorded) otherwise.
bool MakeDirectory(const std::string& path, CollectionMade* made) {
  if (mkdir(path.c_str(), PrivateDirectoryMode) == 0) {
    made->AddDirectory(path);
    return true;
  }
  const int error = errno;
  if (error == EEXIST) return DirectoryError(path) == 0 || Fail(path, ENOTDIR);
  return Fail(path, error);
}

std::string ParentOf(const std::string& path) {
  const std::string parent = path.substr(0, path.rfind('/'));
  return parent.empty() ? "/" : WithoutTrailingSlashes(parent);
}

// Makes path and each of its missing parents, as mkdir -p does, but each with mode 0700.
bool MakeDirectoryWithParents(const std::string& path, CollectionMade* made) {
  std::vector<std::string> missing;  // deepest first
  for (std::string at = path;; at = ParentOf(at)) {
    const int error = DirectoryError(at);  // 0 for "/" at the latest
    if (error == 0) break;
    if (error != ENOENT) return Fail(at, error);
    missing.push_back(at);
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at)
    if (!MakeDirectory(*at, made)) return false;
  return true;
}

// Whether directory holds the one entry name and nothing else.
bool HoldsOnly(const std::string& directory, const char* name) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return false;
  bool found = false, other = false;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, name) == 0) found = true;
    else if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) other = true;
  }
  closedir(listing);
  return found && !other;
}

bool WriteAll(int descriptor, const std::string& content) {
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(descriptor, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

bool SyncDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = fsync(descriptor) == 0;
  close(descriptor);
  return synced;
}

// Writes content as the new file name in directory, whole or not at all, never replacing a file.
// Returns 0 or the errno of the step that failed (EEXIST: name exists already).
int WriteNewFile(const std::string& directory, const std::string& name, const std::string& content) {
  const std::string target = directory + "/" + name;
  std::string temporary = directory + "/." + name + ".XXXXXX.tmp";
  const int descriptor = mkostemps(temporary.data(), 4, O_CLOEXEC);  // 4: the length of ".tmp"
  if (descriptor < 0) return errno;
  bool written = WriteAll(descriptor, content) && fsync(descriptor) == 0;
  int error = written ? 0 : errno;
  if (close(descriptor) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && link(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  unlink(temporary.c_str());
  if (!written) return error;
  if (!SyncDirectory(directory)) {
    error = errno;
    unlink(target.c_str());  // not known to be durable: report the failure without an item
    return error;
  }
  return 0;
}

bool IsUidCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '+' || c == '-';
}

bool IsSafeUid(const std::string& uid) {
  if (uid.empty() || uid[0] == '.') return false;  // no hidden file, no "." or ".."
  for (char c : uid)
    if (!IsUidCharacter(c)) return false;
  return true;
}

}  // namespace

bool LocateCollection(CollectionKind kind, std::string* path) {
  assert(path != nullptr);
  if (!ConfiguredPath(kind).empty()) {
    *path = ConfiguredPath(kind);
    return true;
  }
  DataHome home;
  if (!FindDataHome(&home)) {
    g_storeFailure = Translated("no data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
    return false;
  }
  *path = DefaultCollection(home, kind);
  return true;
}

bool OpenCollection(CollectionKind kind, std::string* path, CollectionMade* made) {
  assert(path != nullptr && made != nullptr);
  if (!LocateCollection(kind, path)) return false;
  const bool configured = !ConfiguredPath(kind).empty();
  CollectionMade opened;  // taken back when this open fails
  if (configured) {
    if (const int error = DirectoryError(*path)) return Fail(*path, error);
  } else {
    DataHome home;
    FindDataHome(&home);
    if (home.underHome) {
      if (const int error = DirectoryError(home.base)) return Fail(home.base, error);  // a home is never made
      if (!MakeDirectory(home.base + "/.local", &opened) || !MakeDirectory(home.Path(), &opened)) return false;
    } else if (!MakeDirectoryWithParents(home.base, &opened)) {
      return false;
    }
    if (!MakeDirectory(home.Path() + "/quillmark", &opened) || !MakeDirectory(*path, &opened)) return false;
  }
  if (access(path->c_str(), W_OK | X_OK) != 0) return Fail(*path, errno);
  if (!configured && !Exists(*path + "/displayname")) {
    const int error = WriteNewFile(*path, "displayname", NamesOf(kind).displayName);
    if (error == 0) opened.AddDisplayName(*path, NamesOf(kind).displayName);
    else if (error != EEXIST) return Fail(*path + "/displayname", error);  // EEXIST: another run wrote it
  }
  *made = std::move(opened);
  return true;
}

CollectionMade::CollectionMade(CollectionMade&& other) noexcept
    : directories_(std::move(other.directories_)),
      displayNameIn_(std::move(other.displayNameIn_)),
      displayNameFile_(std::move(other.displayNameFile_)),
      displayName_(std::move(other.displayName_)),
      kept_(other.kept_) {
  other.directories_.clear();
  other.displayNameIn_.clear();
}

CollectionMade& CollectionMade::operator=(CollectionMade&& other) noexcept {
  if (this != &other) {
    TakeBack();
    directories_ = std::move(other.directories_);
    displayNameIn_ = std::move(other.displayNameIn_);
    displayNameFile_ = std::move(other.displayNameFile_);
    displayName_ = std::move(other.displayName_);
    kept_ = other.kept_;
    other.directories_.clear();
    other.displayNameIn_.clear();
  }
  return *this;
}

CollectionMade::~CollectionMade() { TakeBack(); }

void CollectionMade::AddDisplayName(const std::string& collection, const std::string& text) {
  displayNameIn_ = collection;
  displayNameFile_ = collection + "/displayname";  // made here: taking back allocates nothing
  displayName_ = text;
}

void CollectionMade::TakeBack() {
  if (!kept_) {
    const bool displayNameRemoved = !displayNameIn_.empty() && HoldsOnly(displayNameIn_, "displayname") &&
                                    unlink(displayNameFile_.c_str()) == 0;
    for (auto path = directories_.rbegin(); path != directories_.rend(); ++path) {
      if (rmdir(path->c_str()) == 0) continue;
      // Not empty: another run stored something meanwhile, so this and every parent stay, and the
      // collection gets its name back (at best: a destructor must not throw).
      if (displayNameRemoved && *path == displayNameIn_) {
        try {
          WriteNewFile(displayNameIn_, "displayname", displayName_);
        } catch (...) {
        }
      }
      break;
    }
  }
  directories_.clear();
  displayNameIn_.clear();
}

std::string NewUid() {
  if (g_uidSource != nullptr) return g_uidSource();
  // A version 4 UUID (RFC 4122): 122 random bits.
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};  // no UID, so no file: WriteItemFile refuses it
    filled += static_cast<size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[37];  // 36 characters and the terminator
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

bool WriteItemFile(const std::string& directory, const std::string& uid, const std::string& content) {
  if (!IsSafeUid(uid)) return false;
  const int error = WriteNewFile(directory, uid + ".ics", content);
  if (error == EEXIST) return Fail(directory + "/" + uid + ".ics", error);
  return error == 0 || Fail(directory, error);
}

const std::string& StoreFailure() { return g_storeFailure; }
void RecordStoreFailure(const std::string& failure) { g_storeFailure = failure; }
void ClearStoreFailure() { g_storeFailure.clear(); }

void SetUidSource(UidSource source) { g_uidSource = source; }

std::string CollectionShownName(const std::string& directory) {
  constexpr size_t MaxNameOctets = 1024;  // a name, not a file to load whole
  std::string name;
  const int descriptor = open((directory + "/displayname").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor >= 0) {
    char buffer[MaxNameOctets];
    ssize_t got;
    while ((got = read(descriptor, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (got > 0) name.assign(buffer, static_cast<size_t>(got));
    close(descriptor);
  }
  const size_t first = name.find_first_not_of(" \t\r\n");
  if (first != std::string::npos) return name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  const std::string folder = WithoutTrailingSlashes(directory);
  return folder.substr(folder.rfind('/') + 1);
}

ItemFileRemoval RemoveItemFile(const std::string& directory, const std::string& uid,
                               bool (*stillAsStored)(const std::string& content, const void* context),
                               const void* context) {
  if (!IsSafeUid(uid)) return ItemFileRemoval::Failed;
  const std::string path = directory + "/" + uid + ".ics";
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) {
    if (errno == ENOENT) return ItemFileRemoval::Missing;
    Fail(path, errno);
    return ItemFileRemoval::Failed;
  }
  std::string content;
  char buffer[8192];
  ssize_t got = 0;
  while ((got = read(descriptor, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  const int readError = got < 0 ? errno : 0;
  struct stat read {}, named {};
  const bool statted = fstat(descriptor, &read) == 0;
  close(descriptor);
  if (readError != 0 || !statted) {
    Fail(path, readError != 0 ? readError : errno);
    return ItemFileRemoval::Failed;
  }
  if (!stillAsStored(content, context)) return ItemFileRemoval::Changed;
  // Still the file that was read? A program that rewrote the item in the meantime made a new one.
  if (lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return ItemFileRemoval::Missing;
    Fail(path, errno);
    return ItemFileRemoval::Failed;
  }
  if (named.st_dev != read.st_dev || named.st_ino != read.st_ino) return ItemFileRemoval::Changed;
  if (unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return ItemFileRemoval::Missing;
    Fail(path, errno);
    return ItemFileRemoval::Failed;
  }
  if (!SyncDirectory(directory)) {
    Fail(directory, errno);
    return ItemFileRemoval::Failed;  // gone, but not known to stay gone after a crash
  }
  return ItemFileRemoval::Removed;
}
