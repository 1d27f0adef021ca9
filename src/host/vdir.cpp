// vdir collections located, made and taken back, each failure told to the caller as one line.
#include "host/vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "ground/text_rules.h"
#include "ground/translation.h"
#include "host/config.h"
#include "host/files.h"
#include "host/item_store.h"
#include "host/user_directories.h"

namespace {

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

// Sets *failure to path's failure; false.
bool Fail(const std::string& path, int error, std::string* failure) {
  *failure = FileFailure(path, error);
  return false;
}

// Where the default collections live: $XDG_DATA_HOME, or $HOME/.local/share.
std::optional<BaseDirectory> FindDataHome() { return FindBaseDirectory("XDG_DATA_HOME", ".local/share"); }

std::string DefaultCollection(const BaseDirectory& home, CollectionKind kind) {
  return home.path + "/quillmark/" + NamesOf(kind).directory;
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

// Makes path and each of its missing parents (never home nor above it, when home is not empty),
// each with mode 0700 and synced in its parent, each recorded in *made; false (with *failure)
// otherwise.
bool MakeDirectories(const std::string& path, const std::string& home, CollectionMade* made, std::string* failure) {
  std::vector<MadeDirectory> directories;
  const bool madeAll = MakePrivateDirectories(path, home, &directories, failure);
  for (const MadeDirectory& directory : directories) made->AddDirectory(directory.path, directory.status);
  return madeAll;
}

// Whether directory holds the one entry name and nothing else.
bool HoldsOnly(const std::string& directory, const char* name) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return false;
  bool found = false, other = false;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, name) == 0)
      found = true;
    else if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      other = true;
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
  const Descriptor file(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) return false;
  struct stat status {};
  bool same = fstat(file.fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
  char buffer[256];
  for (size_t at = 0; same;) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == content.size();
      break;
    }
    same = static_cast<size_t>(n) <= content.size() - at && std::memcmp(buffer, content.data() + at, n) == 0;
    at += static_cast<size_t>(n);
  }
  return same;
}

// Makes the default collection of kind at path (with its parents, below home) and its displayname,
// unless they are there, and checks that it is a writable directory; false (with *failure)
// otherwise.
bool MakeDefaultCollection(const std::string& path, const std::string& home, CollectionKind kind, CollectionMade* made,
                           std::string* failure) {
  if (!MakeDirectories(path, home, made, failure)) return false;
  if (access(path.c_str(), W_OK | X_OK) != 0) return Fail(path, errno, failure);
  if (Exists(path + "/displayname")) return true;
  struct stat written {};
  const int error = WriteNewFile(path, "displayname", NamesOf(kind).displayName, &written);
  if (error == 0) made->AddDisplayName(path, NamesOf(kind).displayName, written);
  return error == 0 || error == EEXIST || Fail(path + "/displayname", error, failure);  // EEXIST: another run wrote it
}

}  // namespace

bool LocateCollection(CollectionKind kind, std::string* path, std::string* failure) {
  assert(path != nullptr && failure != nullptr);
  if (!ConfiguredPath(kind).empty()) {
    *path = ConfiguredPath(kind);
    return true;
  }
  const std::optional<BaseDirectory> home = FindDataHome();
  if (!home) {
    *failure = Translated("no data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
    return false;
  }
  *path = DefaultCollection(*home, kind);
  return true;
}

bool IsCurrentCollection(CollectionKind kind, const std::string& directory, std::string* collection) {
  std::string located, failure, unused;
  if (!LocateCollection(kind, &located, &failure) || std::strcmp(StoreOfCollection(located, &unused), "vdir") != 0)
    return false;
  const auto resolved = [](const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string result = real != nullptr ? real : WithoutTrailingSlashes(path);
    std::free(real);
    return result;
  };
  if (resolved(located) != resolved(directory)) return false;
  *collection = located;
  return true;
}

bool OpenCollection(CollectionKind kind, std::string* path, CollectionMade* made, std::string* failure) {
  assert(path != nullptr && made != nullptr && failure != nullptr);
  if (!LocateCollection(kind, path, failure)) return false;
  if (!ConfiguredPath(kind).empty()) {  // used as it is
    if (const int error = DirectoryError(*path)) return Fail(*path, error, failure);
    return access(path->c_str(), W_OK | X_OK) == 0 || Fail(*path, errno, failure);
  }
  CollectionMade opened;                       // taken back when this open fails
  const BaseDirectory home = *FindDataHome();  // found, as LocateCollection found it
  if (!MakeDefaultCollection(*path, home.home, kind, &opened, failure)) return false;
  // The other kind's default collection too, so that calendar programs find both from the first
  // stored item on. Only a courtesy: when it cannot be made, nothing of it stays and this open
  // goes on, its failure untold.
  const CollectionKind other = kind == CollectionKind::Calendar ? CollectionKind::Tasks : CollectionKind::Calendar;
  if (ConfiguredPath(other).empty()) {
    std::string untold;
    CollectionMade otherMade;
    if (MakeDefaultCollection(DefaultCollection(home, other), home.home, other, &otherMade, &untold))
      opened.Append(std::move(otherMade));
  }
  *made = std::move(opened);
  return true;
}

CollectionMade::CollectionMade(CollectionMade&& other) noexcept : made_(std::move(other.made_)) { other.made_.clear(); }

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
}

void CollectionMade::Append(CollectionMade&& other) {
  if (other.made_.empty()) return;
  made_.reserve(made_.size() + other.made_.size());  // should it throw, other still takes back its own
  for (Made& entry : other.made_) made_.push_back(std::move(entry));
  other.made_.clear();
}

void CollectionMade::AddDirectory(const std::string& path, const struct stat& made) {
  made_.push_back({path, made.st_dev, made.st_ino, true, {}, {}});
}

void CollectionMade::AddDisplayName(const std::string& collection, const std::string& text,
                                    const struct stat& written) {
  made_.push_back({collection + "/displayname", written.st_dev, written.st_ino, false, collection, text});
}

void CollectionMade::TakeBack() {
  if (made_.empty()) return;
  // A displayname goes only with its folder, the directory made just before it: the folder, or
  // null for a name written into a collection that was there before.
  const auto folderOf = [this](size_t i) -> const Made* {
    const Made* folder = i > 0 ? &made_[i - 1] : nullptr;
    return folder != nullptr && folder->isDirectory && folder->path == made_[i].folder ? folder : nullptr;
  };
  // A collection made here that holds more than its name now keeps everything: a run that
  // stored there relies on the other collection as much.
  bool reached = false;
  for (size_t i = 0; i < made_.size(); ++i)
    reached =
        reached || (!made_[i].isDirectory && folderOf(i) != nullptr && !HoldsOnly(made_[i].folder, "displayname"));
  for (size_t i = reached ? 0 : made_.size(); i-- > 0;) {
    const Made& made = made_[i];
    if (made.isDirectory) {
      if (!IsSame(made.path.c_str(), made.device, made.inode) || rmdir(made.path.c_str()) != 0) break;
      continue;
    }
    const Made* folder = folderOf(i);
    if (folder == nullptr || !IsUnchanged(made.path.c_str(), made.device, made.inode, made.content) ||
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
}
