// The host's file primitives: whole reads and writes again after interruptions, a new file through
// an unnamed file linked once synced (a hidden temporary where the file system has none), private
// folders made one level at a time, each synced in its parent.
#include "host/files.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ground/text_rules.h"
#include "ground/translation.h"

namespace {

bool g_unnamedFiles = true;  // see SetUnnamedFiles
constexpr mode_t PrivateDirectoryMode = 0700;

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

// The same through a hidden temporary file of directory, for file systems without unnamed files:
// written, synced, linked to name and removed. 0 or an errno.
int WriteThroughTemporary(const std::string& directory, int folder, const std::string& name, const std::string& content,
                          struct stat* identity) {
  std::string temporary = directory + "/." + name + ".XXXXXX.tmp";
  Descriptor file(mkostemps(temporary.data(), 4, O_CLOEXEC));  // 4: the length of ".tmp"
  if (file.fd < 0) return errno;
  int error = WriteAll(file.fd, content) && fsync(file.fd) == 0 && fstat(file.fd, identity) == 0 ? 0 : errno;
  if (const int closeError = file.Close(); closeError != 0 && error == 0) error = closeError;
  if (error == 0 && linkat(AT_FDCWD, temporary.c_str(), folder, name.c_str(), 0) != 0) error = errno;
  unlink(temporary.c_str());
  return error;
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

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

int SyncDirectory(const std::string& directory) {
  const Descriptor folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return errno;
  return fsync(folder.fd) == 0 ? 0 : errno;
}

bool MakePrivateDirectories(const std::string& path, const std::string& home, std::vector<MadeDirectory>* made,
                            std::string* failure) {
  std::vector<std::string> missing;  // deepest first
  for (std::string at = path;; at = ParentDirectory(at)) {
    struct stat status {};
    if (stat(at.c_str(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) break;  // "/" at the latest
      *failure = FileFailure(at, ENOTDIR);
      return false;
    }
    // ENOTDIR: a file in the way further up, which the walk goes on to name.
    if ((errno != ENOENT && errno != ENOTDIR) || at == home) {  // the home is never made
      *failure = FileFailure(at, errno);
      return false;
    }
    missing.push_back(at);
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    if (mkdir(at->c_str(), PrivateDirectoryMode) != 0) {
      if (errno == EEXIST && IsDirectory(*at)) continue;  // another run made it
      *failure = FileFailure(*at, errno == EEXIST ? ENOTDIR : errno);
      return false;
    }
    struct stat status {};
    lstat(at->c_str(), &status);  // should it fail, no identity matches: whoever takes it back keeps it
    if (made != nullptr) made->push_back({*at, status});
    const std::string parent = ParentDirectory(*at);
    if (const int error = SyncDirectory(parent)) {
      *failure = FileFailure(parent, error);
      return false;
    }
  }
  return true;
}

int WriteUnnamedFile(int folder, const char* name, const std::string& content, struct stat* identity) {
  if (!g_unnamedFiles) return NoUnnamedFiles;
  Descriptor file(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.fd < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? NoUnnamedFiles : errno;
  int error = WriteAll(file.fd, content) && fsync(file.fd) == 0 && fstat(file.fd, identity) == 0
                  ? LinkUnnamed(file.fd, folder, name)
                  : errno;
  if (const int closeError = file.Close(); closeError != 0 && error == 0) {
    error = closeError;
    unlinkat(folder, name, 0);
  }
  return error;
}

int WriteNewFile(const std::string& directory, const std::string& name, const std::string& content,
                 struct stat* identity) {
  const Descriptor folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return errno;
  struct stat written {};
  int error = WriteUnnamedFile(folder.fd, name.c_str(), content, &written);
  if (error == NoUnnamedFiles) error = WriteThroughTemporary(directory, folder.fd, name, content, &written);
  if (error == 0 && fsync(folder.fd) != 0) {
    error = errno;
    unlinkat(folder.fd, name.c_str(), 0);  // not known to be durable: report the failure without an item
  }
  if (error == 0 && identity != nullptr) *identity = written;
  return error;
}

void SetUnnamedFiles(bool use) { g_unnamedFiles = use; }
