// The binary's directory from /proc/self/exe, and the files looked for from it.
#include "host/program_files.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string BinaryDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
  const std::string binary(path, static_cast<size_t>(length));
  return binary.substr(0, binary.rfind('/') + 1);
}

std::string CatalogueDirectory() {
  const std::string directory = BinaryDirectory();
  if (directory.empty()) return {};
  for (const std::string& candidate : {directory + QM_LOCALE_FROM_BINARY, directory + "locale"})
    if (IsDirectory(candidate)) return candidate;
  return {};
}

std::string ProgramIconPath() {
  const std::string directory = BinaryDirectory();
  if (directory.empty()) return {};
  for (const std::string& candidate : {directory + QM_ICON_FROM_BINARY, directory + "icons/quillmark.svg"}) {
    const std::string path = std::filesystem::path(candidate).lexically_normal().string();
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return {};
}
