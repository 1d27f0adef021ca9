// Modules found beside the binary (program_files.h) and opened with dlopen.
#include "host/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "ground/translation.h"
#include "host/program_files.h"

std::string ModulePath(const char* name) {
  const std::string directory = BinaryDirectory();
  if (directory.empty()) return {};  // a relative path would be dlopen's search, from the current directory
  const std::string file = std::string("/") + name + ".so";
  // Named by its own path, without the bin/.. of the installed tree (program_files.h).
  const std::string installed = std::filesystem::path(directory + QM_MODULE_DIR + file).lexically_normal().string();
  if (access(installed.c_str(), F_OK) == 0) return installed;
  const std::string built = directory + "quillmark-modules" + file;
  return access(built.c_str(), F_OK) == 0 ? built : installed;
}

void* OpenModuleEntry(const char* name, const char* entry, std::string* path, std::string* failure) {
  *path = ModulePath(name);
  if (path->empty()) {
    *failure = TranslatedFormat("%s: the program's own directory cannot be found", {std::string(name) + ".so"});
    return nullptr;
  }
  // RTLD_LOCAL: a module's symbols stay its own; RTLD_NOW: a missing symbol fails here, not later.
  void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    *failure = reason != nullptr ? reason : TranslatedFormat("%s: cannot be loaded", {*path});
    return nullptr;
  }
  void* symbol = dlsym(module, entry);
  if (symbol == nullptr) {
    failure->clear();
    dlclose(module);
  }
  return symbol;
}
