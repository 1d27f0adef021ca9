// Modules found from /proc/self/exe and opened with dlopen.
#include "host/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "platform/translation.h"

namespace {

// The directory of the running binary, with its trailing slash; empty when unknown.
std::string BinaryDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
  const std::string binary(path, static_cast<size_t>(length));
  return binary.substr(0, binary.rfind('/') + 1);
}

}  // namespace

std::string ModulePath(const char* name) {
  const std::string directory = BinaryDirectory();
  const std::string file = std::string("/") + name + ".so";
  const std::string installed = directory + QM_MODULE_DIR + file;
  if (access(installed.c_str(), F_OK) == 0) return installed;
  const std::string built = directory + "quillmark-modules" + file;
  return access(built.c_str(), F_OK) == 0 ? built : installed;
}

void* OpenModuleEntry(const char* name, const char* entry, std::string* failure) {
  const std::string path = ModulePath(name);
  // RTLD_LOCAL: a module's symbols stay its own; RTLD_NOW: a missing symbol fails here, not later.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    *failure = reason != nullptr ? reason : TranslatedFormat("%s: cannot be loaded", {path});
    return nullptr;
  }
  void* symbol = dlsym(module, entry);
  if (symbol == nullptr) {
    failure->clear();
    dlclose(module);
  }
  return symbol;
}
