#include "platform/vdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdlib>

namespace {

UidSource g_uidSource = nullptr;

constexpr mode_t PrivateDirectoryMode = 0700;

// Collection name and the name it shows in calendar programs.
struct CollectionNames {
  const char* directory;
  const char* displayName;
};
constexpr CollectionNames CalendarNames = {"calendar", "Quillmark calendar"};
constexpr CollectionNames TasksNames = {"tasks", "Quillmark tasks"};

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// $XDG_DATA_HOME, or $HOME/.local/share; empty when neither is usable.
std::string DataHome() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (IsAbsolute(dataHome)) return dataHome;
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return std::string(home) + "/.local/share";
  return {};
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

// Makes path and its missing parents with mode 0700; existing directories stay as they are.
bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!IsDirectory(prefix) && mkdir(prefix.c_str(), PrivateDirectoryMode) != 0 &&
        !(errno == EEXIST && IsDirectory(prefix)))
      return false;
    if (slash == std::string::npos) return true;
  }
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

bool OpenCollection(const std::string& dataHome, const CollectionNames& names, std::string* path) {
  *path = dataHome + "/quillmark/" + names.directory;
  if (!MakeDirectories(*path) || access(path->c_str(), W_OK | X_OK) != 0) return false;
  if (Exists(*path + "/displayname")) return true;
  const int error = WriteNewFile(*path, "displayname", names.displayName);
  return error == 0 || error == EEXIST;  // EEXIST: another run wrote it meanwhile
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

bool OpenCollections(VdirCollections* collections) {
  const std::string dataHome = DataHome();
  return !dataHome.empty() && OpenCollection(dataHome, CalendarNames, &collections->calendar) &&
         OpenCollection(dataHome, TasksNames, &collections->tasks);
}

std::string NewUid() {
  if (g_uidSource != nullptr) return g_uidSource();
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];  // 36 characters and the terminator
  uuid_unparse_lower(uuid, text);
  return text;
}

bool WriteItemFile(const std::string& directory, const std::string& uid, const std::string& content) {
  return IsSafeUid(uid) && WriteNewFile(directory, uid + ".ics", content) == 0;
}

void SetUidSource(UidSource source) { g_uidSource = source; }
