// The user's base directories from the environment.
#include "host/user_directories.h"

#include <cstdlib>

#include "ground/text_rules.h"

std::optional<BaseDirectory> FindBaseDirectory(const char* variable, const char* belowHome) {
  // The variable's own value is taken only when absolute, with home left empty because that path
  // need not lie below HOME.
  if (const char* value = std::getenv(variable); IsAbsolutePath(value))
    return BaseDirectory{WithoutTrailingSlashes(value), ""};
  const char* home = std::getenv("HOME");
  if (!IsAbsolutePath(home)) return std::nullopt;
  const std::string userHome = WithoutTrailingSlashes(home);
  // E.g. HOME "/home/u/" with ".local/share" gives "/home/u/.local/share", home "/home/u".
  return BaseDirectory{userHome + "/" + belowHome, userHome};
}
