// The program's modules (the stores, the desktop notification): shared objects found beside the
// binary and opened with dlopen when first needed, so that a run loads a module's libraries only
// when it uses that module.
//
// The module directory is found from the binary's own path, never from the environment: the
// installed one (QM_MODULE_DIR, relative to the binary: ../lib/<multiarch>/quillmark under a
// Debian prefix), else quillmark-modules/ beside it (the build tree).
#pragma once

#include <string>

// The file of the module name (e.g. "vdir"): <module directory>/<name>.so, in the installed
// directory when it is there, else in the build tree's; the installed one when neither is, so
// that a failure names it. Empty when the binary's own directory cannot be found: a path
// relative to nothing would have dlopen search for it, the current directory among the places.
std::string ModulePath(const char* name);

// Opens the module name (RTLD_NOW | RTLD_LOCAL, never closed) and returns its symbol entry;
// *path is the file it tried (ModulePath; empty when there was none to try). Null with *failure
// set to dlerror's line (the file that could not be loaded, which may be a library the module
// needs, and why) when it cannot be loaded, or to a line saying that the program's own directory
// cannot be found; null with *failure empty, and the module closed, when it has no such symbol.
void* OpenModuleEntry(const char* name, const char* entry, std::string* path, std::string* failure);
