// vdir collections located, made and taken back; files written whole into an unnamed file that
// is linked once synced (a hidden temporary file where the file system has no unnamed files),
// with TERM, INT and HUP held meanwhile; the store's recorded failure.
#include "host/vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/random.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "host/config.h"
#include "host/text_rules.h"
#include "platform/translation.h"

namespace {

UidSource g_uidSource = nullptr;
bool g_unnamedFiles = true;               // see SetUnnamedFiles
thread_local std::string g_storeFailure;  // see StoreFailure

// The signals that end a run by default and that a user (Ctrl-C), a session's end or a service
// manager sends. While files are made they are held (blocked for this thread), so that the work
// ends whole before one of them ends the run; the last release delivers what came meanwhile.
// Holds nest (the vdir store writes its file while an open's work is held): a count, and the
// signals that were not blocked before the first hold, the only ones a release unblocks.
thread_local int g_signalHolds = 0;
thread_local sigset_t g_blockedBeforeHolds;

sigset_t HeldSignalSet() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

void HoldSignals() {
  if (g_signalHolds++ > 0) return;
  const sigset_t held = HeldSignalSet();
  pthread_sigmask(SIG_BLOCK, &held, &g_blockedBeforeHolds);
}

void ReleaseSignals() {
  if (--g_signalHolds > 0) return;
  sigset_t released;
  sigemptyset(&released);
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    if (sigismember(&g_blockedBeforeHolds, signal) == 0) sigaddset(&released, signal);
  pthread_sigmask(SIG_UNBLOCK, &released, nullptr);
}

// While it lives, the signals above are held.
struct HeldSignals {
  HeldSignals() { HoldSignals(); }
  ~HeldSignals() { ReleaseSignals(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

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

// The system's reason for error at path; for a symbolic link that points nowhere, which a missing
// file (ENOENT) or a failed mkdir (ENOTDIR) would hide, where it points.
std::string ReasonAt(const std::string& path, int error) {
  struct stat status {};
  if ((error == ENOENT || error == ENOTDIR) && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) &&
      stat(path.c_str(), &status) != 0 && errno == ENOENT) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length >= 0)
      return TranslatedFormat("the symbolic link points nowhere (to %s)", {std::string_view(target, length)});
  }
  return std::strerror(error);
}

bool Fail(const std::string& path, int error) {
  g_storeFailure = path + ": " + ReasonAt(path, error);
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

std::string ParentOf(const std::string& path) {
  const std::string parent = path.substr(0, path.rfind('/'));
  return parent.empty() ? "/" : WithoutTrailingSlashes(parent);
}

// 0, or the errno of opening or syncing directory.
int SyncDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  const int error = fsync(descriptor) == 0 ? 0 : errno;
  close(descriptor);
  return error;
}

// Makes path with mode 0700 unless it is a directory already, and syncs its parent, so that a
// crash after the run keeps it; false (recorded) otherwise.
bool MakeDirectory(const std::string& path, CollectionMade* made) {
  if (mkdir(path.c_str(), PrivateDirectoryMode) == 0) {
    struct stat status {};
    lstat(path.c_str(), &status);  // should it fail, no identity matches: the directory stays
    made->AddDirectory(path, status);
    const std::string parent = ParentOf(path);
    const int error = SyncDirectory(parent);
    return error == 0 || Fail(parent, error);
  }
  const int error = errno;
  if (error == EEXIST) return DirectoryError(path) == 0 || Fail(path, ENOTDIR);
  return Fail(path, error);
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

// Whether path is still the file or directory made, by its device and inode.
bool IsSame(const char* path, dev_t device, ino_t inode) {
  struct stat status {};
  return lstat(path, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// Whether path is still the file made and holds exactly content; reads without allocating.
bool IsUnchanged(const char* path, dev_t device, ino_t inode, const std::string& content) {
  const int descriptor = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  bool same = fstat(descriptor, &status) == 0 && status.st_dev == device && status.st_ino == inode;
  char buffer[256];
  for (size_t at = 0; same;) {
    const ssize_t n = read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == content.size();
      break;
    }
    same = static_cast<size_t>(n) <= content.size() - at && std::memcmp(buffer, content.data() + at, n) == 0;
    at += static_cast<size_t>(n);
  }
  close(descriptor);
  return same;
}

bool WriteAll(int descriptor, const std::string& content) {
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = write(descriptor, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // a write that writes nothing would repeat forever
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// What an unnamed-file write answers when the file system has no unnamed files, or the process
// cannot give one a name: no errno is negative.
constexpr int NoUnnamedFiles = -1;

// Gives the unnamed file a name in folder, never replacing a file: through its link in /proc, or
// where /proc is not mounted, by AT_EMPTY_PATH (which kernels before 6.10 grant only to
// privileged processes). 0, linkat's errno, or NoUnnamedFiles.
int LinkUnnamed(int file, int folder, const char* name) {
  char procLink[32];
  std::snprintf(procLink, sizeof procLink, "/proc/self/fd/%d", file);
  if (linkat(AT_FDCWD, procLink, folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  struct stat status {};
  if (error != ENOENT || lstat(procLink, &status) == 0) return error;  // /proc is there: the folder is not
  if (linkat(file, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
  return errno == ENOENT || errno == EPERM ? NoUnnamedFiles : errno;
}

// Writes content into an unnamed file of folder (O_TMPFILE), which nothing can see and which goes
// with the process however it ends, and names it name once it is whole and synced. 0, an errno
// (EEXIST: name exists already), or NoUnnamedFiles.
int WriteUnnamedFile(int folder, const char* name, const std::string& content, struct stat* identity) {
  if (!g_unnamedFiles) return NoUnnamedFiles;
  const int file = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (file < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? NoUnnamedFiles : errno;
  int error = WriteAll(file, content) && fsync(file) == 0 && fstat(file, identity) == 0
                  ? LinkUnnamed(file, folder, name)
                  : errno;
  if (close(file) != 0 && error == 0) {
    error = errno;
    unlinkat(folder, name, 0);
  }
  return error;
}

// The same through a hidden temporary file of directory, for file systems without unnamed files:
// written, synced, linked to name and removed. 0 or an errno.
int WriteThroughTemporary(const std::string& directory, int folder, const std::string& name,
                          const std::string& content, struct stat* identity) {
  std::string temporary = directory + "/." + name + ".XXXXXX.tmp";
  const int file = mkostemps(temporary.data(), 4, O_CLOEXEC);  // 4: the length of ".tmp"
  if (file < 0) return errno;
  int error = WriteAll(file, content) && fsync(file) == 0 && fstat(file, identity) == 0 ? 0 : errno;
  if (close(file) != 0 && error == 0) error = errno;
  if (error == 0 && linkat(AT_FDCWD, temporary.c_str(), folder, name.c_str(), 0) != 0) error = errno;
  unlink(temporary.c_str());
  return error;
}

// Writes content as the new file name in directory, whole or not at all, never replacing a file,
// and syncs the directory; *identity (when not null): what fstat says of the file written.
// Returns 0 or the errno of the step that failed (EEXIST: name exists already). TERM, INT and HUP
// wait until the file is durable or gone.
int WriteNewFile(const std::string& directory, const std::string& name, const std::string& content,
                 struct stat* identity = nullptr) {
  HeldSignals held;
  const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno;
  struct stat written {};
  int error = WriteUnnamedFile(folder, name.c_str(), content, &written);
  if (error == NoUnnamedFiles) error = WriteThroughTemporary(directory, folder, name, content, &written);
  if (error == 0 && fsync(folder) != 0) {
    error = errno;
    unlinkat(folder, name.c_str(), 0);  // not known to be durable: report the failure without an item
  }
  close(folder);
  if (error == 0 && identity != nullptr) *identity = written;
  return error;
}

// Makes the default collection of kind at path, in an existing parent, and its displayname, unless
// they are there, and checks that it is a writable directory; false (recorded) otherwise.
bool MakeDefaultCollection(const std::string& path, CollectionKind kind, CollectionMade* made) {
  if (!MakeDirectory(path, made)) return false;
  if (access(path.c_str(), W_OK | X_OK) != 0) return Fail(path, errno);
  if (Exists(path + "/displayname")) return true;
  struct stat written {};
  const int error = WriteNewFile(path, "displayname", NamesOf(kind).displayName, &written);
  if (error == 0) made->AddDisplayName(path, NamesOf(kind).displayName, written);
  return error == 0 || error == EEXIST || Fail(path + "/displayname", error);  // EEXIST: another run wrote it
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
  HeldSignals held;  // until what is made is held by *made, or taken back
  if (!LocateCollection(kind, path)) return false;
  if (!ConfiguredPath(kind).empty()) {  // used as it is
    if (const int error = DirectoryError(*path)) return Fail(*path, error);
    return access(path->c_str(), W_OK | X_OK) == 0 || Fail(*path, errno);
  }
  CollectionMade opened;  // taken back when this open fails
  DataHome home;
  FindDataHome(&home);
  if (home.underHome) {
    if (const int error = DirectoryError(home.base)) return Fail(home.base, error);  // a home is never made
    if (!MakeDirectory(home.base + "/.local", &opened) || !MakeDirectory(home.Path(), &opened)) return false;
  } else if (!MakeDirectoryWithParents(home.base, &opened)) {
    return false;
  }
  if (!MakeDirectory(home.Path() + "/quillmark", &opened) || !MakeDefaultCollection(*path, kind, &opened))
    return false;
  // The other kind's default collection too, so that calendar programs find both from the first
  // stored item on. Only a courtesy: when it cannot be made, nothing of it stays and this open
  // goes on, its failure untold.
  const CollectionKind other = kind == CollectionKind::Calendar ? CollectionKind::Tasks : CollectionKind::Calendar;
  if (ConfiguredPath(other).empty()) {
    const std::string failure = g_storeFailure;
    CollectionMade otherMade;
    if (MakeDefaultCollection(DefaultCollection(home, other), other, &otherMade)) opened.Append(std::move(otherMade));
    g_storeFailure = failure;
  }
  *made = std::move(opened);
  return true;
}

CollectionMade::CollectionMade(CollectionMade&& other) noexcept : made_(std::move(other.made_)) {
  other.made_.clear();  // the signals it held are held for this one now
}

CollectionMade& CollectionMade::operator=(CollectionMade&& other) noexcept {
  if (this != &other) {
    TakeBack();
    made_ = std::move(other.made_);
    other.made_.clear();
  }
  return *this;
}

CollectionMade::~CollectionMade() { TakeBack(); }

void CollectionMade::Keep() {
  if (made_.empty()) return;
  made_.clear();
  ReleaseSignals();
}

void CollectionMade::Append(CollectionMade&& other) {
  if (other.made_.empty()) return;
  made_.reserve(made_.size() + other.made_.size());  // should it throw, other still takes back its own
  if (!made_.empty()) ReleaseSignals();               // one hold for both
  for (Made& entry : other.made_) made_.push_back(std::move(entry));
  other.made_.clear();
}

// The first thing made starts the hold that Keep or TakeBack ends (OpenCollection holds the
// signals while it makes it).
void CollectionMade::AddDirectory(const std::string& path, const struct stat& made) {
  made_.push_back({path, made.st_dev, made.st_ino, true, {}, {}});
  if (made_.size() == 1) HoldSignals();
}

void CollectionMade::AddDisplayName(const std::string& collection, const std::string& text,
                                    const struct stat& written) {
  made_.push_back({collection + "/displayname", written.st_dev, written.st_ino, false, collection, text});
  if (made_.size() == 1) HoldSignals();
}

void CollectionMade::TakeBack() {
  if (made_.empty()) return;
  // A collection made here that holds more than its name now keeps everything: a run that
  // stored there relies on the other collection as much.
  bool reached = false;
  for (const Made& made : made_) reached = reached || (!made.isDirectory && !HoldsOnly(made.folder, "displayname"));
  for (size_t i = reached ? 0 : made_.size(); i-- > 0;) {
    const Made& made = made_[i];
    if (made.isDirectory) {
      if (!IsSame(made.path.c_str(), made.device, made.inode) || rmdir(made.path.c_str()) != 0) break;
      continue;
    }
    // A displayname goes only with its folder, the directory made just before it.
    const Made* folder = i > 0 ? &made_[i - 1] : nullptr;
    if (folder == nullptr || !folder->isDirectory || folder->path != made.folder ||
        !IsUnchanged(made.path.c_str(), made.device, made.inode, made.content) ||
        !HoldsOnly(made.folder, "displayname") || unlink(made.path.c_str()) != 0)
      break;
    if (IsSame(folder->path.c_str(), folder->device, folder->inode) && rmdir(folder->path.c_str()) == 0) {
      --i;  // the folder is taken back with its name
      continue;
    }
    // Something reached the folder meanwhile: it stays, and gets its name back (at best: a
    // destructor must not throw).
    try {
      WriteNewFile(made.folder, "displayname", made.content);
    } catch (...) {
    }
    break;
  }
  made_.clear();
  ReleaseSignals();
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
void SetUnnamedFiles(bool use) { g_unnamedFiles = use; }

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
  if (const int error = SyncDirectory(directory); error != 0) {
    Fail(directory, error);
    return ItemFileRemoval::Failed;  // gone, but not known to stay gone after a crash
  }
  return ItemFileRemoval::Removed;
}
