// The user's own base directories ($XDG_DATA_HOME for the default collections, $XDG_STATE_HOME
// for the history of stored items), found by the XDG base-directory rules: the variable's value
// when it is an absolute path (a relative one is ignored, as those rules ask), else a fixed path
// below $HOME.
#pragma once

#include <optional>
#include <string>

struct BaseDirectory {
  std::string path;  // the base directory, without trailing slashes
  std::string home;  // the user's home when path lies below it (made only below it), else empty
};

// variable's directory, or home/belowHome (e.g. ".local/share"); nullopt when neither the
// variable nor HOME is an absolute path. Reads the environment only, never the disk.
std::optional<BaseDirectory> FindBaseDirectory(const char* variable, const char* belowHome);
