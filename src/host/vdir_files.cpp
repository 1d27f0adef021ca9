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

ItemFileRemoval RemoveItemFile(const std::string& directory, const std::string& uid,
                               bool (*stillAsStored)(const std::string& content, const void* context),
                               const void* context, std::string* failure) {
  assert(failure != nullptr);
  failure->clear();
  if (!IsSafeUid(uid)) return ItemFileRemoval::Failed;
  const std::string path = directory + "/" + uid + ".ics";
  const auto failed = [&](const std::string& where, int error) {
    *failure = FileFailure(where, error);
    return ItemFileRemoval::Failed;
  };
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return errno == ENOENT ? ItemFileRemoval::Missing : failed(path, errno);
  std::string content;
  const int readError = ReadAll(descriptor, &content) ? 0 : errno;
  struct stat read {}, named {};
  const bool statted = fstat(descriptor, &read) == 0;
  const int statError = statted ? 0 : errno;
  close(descriptor);
  if (readError != 0 || !statted) return failed(path, readError != 0 ? readError : statError);
  if (!stillAsStored(content, context)) return ItemFileRemoval::Changed;
  // Still the file that was read? A program that rewrote the item in the meantime made a new one.
  if (lstat(path.c_str(), &named) != 0) return errno == ENOENT ? ItemFileRemoval::Missing : failed(path, errno);
  if (named.st_dev != read.st_dev || named.st_ino != read.st_ino) return ItemFileRemoval::Changed;
  if (unlink(path.c_str()) != 0) return errno == ENOENT ? ItemFileRemoval::Missing : failed(path, errno);
  // Gone, but until the directory is synced not known to stay gone after a crash.
  if (const int error = SyncDirectory(directory)) return failed(directory, error);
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
