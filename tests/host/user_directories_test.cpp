// The user's base directories as the environment names them.
#include "host/user_directories.h"

#include <gtest/gtest.h>

#include "support/calendar_files.h"

namespace {

TEST(UserDirectoriesTest, TheVariableOrTheHomeOrNone) {
  struct Row {
    const char* variable;  // XDG_STATE_HOME; null: unset
    const char* home;      // HOME; null: unset
    std::optional<std::string> path, userHome;
  };
  const Row rows[] = {
      {"/state", "/home/u", "/state", ""},
      {"/state//", nullptr, "/state", ""},                       // trailing slashes dropped, HOME not needed
      {"state", "/home/u/", "/home/u/.local/state", "/home/u"},  // a relative value is ignored
      {"", "/home/u", "/home/u/.local/state", "/home/u"},
      {nullptr, "/home/u", "/home/u/.local/state", "/home/u"},
      {nullptr, "home/u", std::nullopt, std::nullopt},
      {"state", nullptr, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    const ScopedVariable variable("XDG_STATE_HOME", row.variable);
    const ScopedVariable home("HOME", row.home);
    const std::optional<BaseDirectory> found = FindBaseDirectory("XDG_STATE_HOME", ".local/state");
    SCOPED_TRACE(std::string(row.variable ? row.variable : "(unset)") + " " + (row.home ? row.home : "(unset)"));
    ASSERT_EQ(found.has_value(), row.path.has_value());
    if (!found) continue;
    EXPECT_EQ(found->path, *row.path);
    EXPECT_EQ(found->home, *row.userHome);
  }
}

}  // namespace
