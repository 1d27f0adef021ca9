// Item files written, read and removed relative to their folder; a collection's shown name.
#include "modules/vdir_files.h"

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

namespace {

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
  struct stat read {
  }, named{};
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
  const Descriptor file(open((directory + "/displayname").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.fd >= 0) {
    char buffer[MaxNameOctets];
    ssize_t got;
    while ((got = read(file.fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (got > 0) name.assign(buffer, static_cast<size_t>(got));
  }
  const size_t first = name.find_first_not_of(" \t\r\n");
  if (first != std::string::npos) return name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  const std::string folder = WithoutTrailingSlashes(directory);
  return folder.substr(folder.rfind('/') + 1);
}
