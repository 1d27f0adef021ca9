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

bool IsReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The first of installed and built (each relative to the binary's directory) that found accepts,
// taken out of its ".." lexically (the directory holds no symbolic link); empty when neither is
// or the binary's directory cannot be read.
std::string FindFromBinary(const char* installed, const char* built, bool (*found)(const std::string&)) {
  const std::string directory = BinaryDirectory();
  if (directory.empty()) return {};
  for (const char* relative : {installed, built}) {
    const std::string path = std::filesystem::path(directory + relative).lexically_normal().string();
    if (found(path)) return path;
  }
  return {};
}

}  // namespace

std::string BinaryDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
  const std::string binary(path, static_cast<size_t>(length));
  return binary.substr(0, binary.rfind('/') + 1);
}

std::string CatalogueDirectory() { return FindFromBinary(QM_LOCALE_FROM_BINARY, "locale", IsDirectory); }

std::string ProgramIconPath() { return FindFromBinary(QM_ICON_FROM_BINARY, "icons/quillmark.svg", IsReadable); }
