// Files that come with the program, found from the running binary's own path, never from the
// environment: in an installed tree (the binary in bin/, each file where the install puts it,
// at a path relative to bin/ fixed at build time), else in the build tree (beside the binary).
// So an installed tree works under any prefix without settings, and a build runs where it lies.
#pragma once

#include <string>

// The directory of the running binary, with its trailing slash; empty when it cannot be read.
// It holds no symbolic link (the kernel resolves /proc/self/exe), so a path relative to it, taken
// out of its ".." lexically, is the file's own path.
std::string BinaryDirectory();

// The message catalogues' directory (ground/translation.h): the installed one (share/locale
// below the prefix) when it is there, else the build tree's (locale beside the binary); empty
// when neither is.
std::string CatalogueDirectory();

// The program's icon, an SVG file: the installed one (share/icons/hicolor/scalable/apps/
// quillmark.svg below the prefix) when it is there, else the build tree's (icons/quillmark.svg
// beside the binary); empty when neither is.
std::string ProgramIconPath();
