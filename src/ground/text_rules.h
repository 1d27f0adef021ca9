// Small rules on text that the device's interfaces and the host's services share, each written
// once: whether a value (of the environment) is set, whether a path (from the environment or the
// configuration) is absolute, a path without its trailing slashes, a path's directory, and a line
// without the blanks at its ends.
#pragma once

#include <string>
#include <string_view>

// Whether value is set and not empty, as an environment variable counts as set.
inline bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// Whether path is set and absolute: it begins with "/". Null is not.
inline bool IsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }

// path without the slashes at its end; "/" (and a path of slashes only) stays "/".
inline std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The directory that holds the absolute path: path up to its last slash, without trailing
// slashes; "/" for a name in the root.
inline std::string ParentDirectory(const std::string& path) {
  const std::string parent = path.substr(0, path.rfind('/'));
  return parent.empty() ? "/" : WithoutTrailingSlashes(parent);
}

// text without the spaces, tabs and carriage returns at its ends; empty when it holds nothing
// else. For narrow and wide text alike.
template <class Char>
std::basic_string_view<Char> TrimBlanks(std::basic_string_view<Char> text) {
  const auto isBlank = [](Char c) { return c == Char(' ') || c == Char('\t') || c == Char('\r'); };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}
