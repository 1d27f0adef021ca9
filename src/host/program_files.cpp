// The binary's directory from /proc/self/exe, and the files looked for from it.
#include "host/program_files.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>

std::string BinaryDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
  const std::string binary(path, static_cast<size_t>(length));
  return binary.substr(0, binary.rfind('/') + 1);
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
