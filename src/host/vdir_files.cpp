// New files written whole: into an unnamed file linked once synced (a hidden temporary file where
// the file system has no unnamed files), with TERM, INT and HUP held meanwhile.
#include "host/vdir_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "ground/text_rules.h"
#include "ground/translation.h"
#include "host/descriptor.h"
#include "host/held_signals.h"

namespace {

bool g_unnamedFiles = true;  // see SetUnnamedFiles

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

}  // namespace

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

namespace {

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

}  // namespace

bool ReadAll(int descriptor, std::string* content) {
  const size_t start = content->size();
  char buffer[16384];
  for (;;) {
    const ssize_t n = pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(content->size() - start));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    content->append(buffer, static_cast<size_t>(n));
  }
}

bool WriteAll(int descriptor, std::string_view content) {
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

std::string FileFailure(const std::string& path, int error) {
  struct stat status {};
  if ((error == ENOENT || error == ENOTDIR) && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) &&
      stat(path.c_str(), &status) != 0 && errno == ENOENT) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length >= 0)
      return path + ": " +
             TranslatedFormat("the symbolic link points nowhere (to %s)", {std::string_view(target, length)});
  }
  return path + ": " + std::strerror(error);
}

int SyncDirectory(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  const int error = fsync(descriptor) == 0 ? 0 : errno;
  close(descriptor);
  return error;
}

int WriteNewFile(const std::string& directory, const std::string& name, const std::string& content,
                 struct stat* identity) {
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

bool WriteItemFile(const std::string& directory, const std::string& uid, const std::string& content,
                   std::string* failure) {
  assert(failure != nullptr);
  failure->clear();
  if (!IsSafeUid(uid)) return false;
  const int error = WriteNewFile(directory, uid + ".ics", content);
  if (error == 0) return true;
  *failure = FileFailure(error == EEXIST ? directory + "/" + uid + ".ics" : directory, error);
  return false;
}

namespace {

// The item file <uid>.ics of the opened folder directory, read whole; *identity what fstat says
// of the file read. Missing when there is none; Failed with *failure (the folder's or the file's
// FileFailure, or that it is no regular file).
ItemFileRead ReadItemAt(int folder, const std::string& directory, const std::string& uid, std::string* content,
                        struct stat* identity, std::string* failure) {
  const std::string name = uid + ".ics";
  const std::string path = directory + "/" + name;
  const Descriptor file(openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.fd < 0) {
    if (errno == ENOENT) return ItemFileRead::Missing;
    *failure = FileFailure(path, errno);
    return ItemFileRead::Failed;
  }
  if (fstat(file.fd, identity) != 0) {
    *failure = FileFailure(path, errno);
    return ItemFileRead::Failed;
  }
  if (!S_ISREG(identity->st_mode)) {
    *failure = TranslatedFormat("%s is not a regular file", {path});
    return ItemFileRead::Failed;
  }
  if (!ReadAll(file.fd, content)) {
    *failure = FileFailure(path, errno);
    return ItemFileRead::Failed;
  }
  return ItemFileRead::Read;
}

// The collection directory opened as a folder; -1 with *failure, or with errno ENOENT and
// *failure empty when it does not exist.
Descriptor OpenFolder(const std::string& directory, std::string* failure) {
  Descriptor folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0 && errno != ENOENT) *failure = FileFailure(directory, errno);
  return folder;
}

}  // namespace

ItemFileRead ReadItemFile(const std::string& directory, const std::string& uid, std::string* content,
                          std::string* failure) {
  assert(content != nullptr && failure != nullptr);
  failure->clear();
  if (!IsSafeUid(uid)) return ItemFileRead::Failed;
  const Descriptor folder = OpenFolder(directory, failure);
  if (folder.fd < 0) return failure->empty() ? ItemFileRead::Missing : ItemFileRead::Failed;
  struct stat identity {};
  return ReadItemAt(folder.fd, directory, uid, content, &identity, failure);
}

ItemFileRemoval RemoveItemFile(const std::string& directory, const std::string& uid,
                               bool (*stillAsStored)(const std::string& content, const void* context),
                               const void* context, std::string* failure) {
  assert(failure != nullptr);
  failure->clear();
  if (!IsSafeUid(uid)) return ItemFileRemoval::Failed;
  // The folder is resolved once: the read, the look again and the unlink all go to the same one.
  const Descriptor folder = OpenFolder(directory, failure);
  if (folder.fd < 0) return failure->empty() ? ItemFileRemoval::Missing : ItemFileRemoval::Failed;
  std::string content;
  struct stat read {}, named {};
  switch (ReadItemAt(folder.fd, directory, uid, &content, &read, failure)) {
    case ItemFileRead::Read: break;
    case ItemFileRead::Missing: return ItemFileRemoval::Missing;
    case ItemFileRead::Failed: return ItemFileRemoval::Failed;
  }
  if (!stillAsStored(content, context)) return ItemFileRemoval::Changed;
  // Still the file that was read? A program that rewrote the item in the meantime made a new one.
  const std::string name = uid + ".ics";
  const auto failed = [&](int error) {
    if (error == ENOENT) return ItemFileRemoval::Missing;
    *failure = FileFailure(directory + "/" + name, error);
    return ItemFileRemoval::Failed;
  };
  if (fstatat(folder.fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
  if (named.st_dev != read.st_dev || named.st_ino != read.st_ino) return ItemFileRemoval::Changed;
  if (unlinkat(folder.fd, name.c_str(), 0) != 0) return failed(errno);
  // Gone, but until the directory is synced not known to stay gone after a crash.
  if (fsync(folder.fd) != 0) *failure = FileFailure(directory, errno);
  return ItemFileRemoval::Removed;
}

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

void SetUnnamedFiles(bool use) { g_unnamedFiles = use; }
