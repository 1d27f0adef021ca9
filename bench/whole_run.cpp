// Whole runs of a program; see whole_run.h.
#include "whole_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace {

std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

RunPlace makeRunPlace() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-bench.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
  RunPlace place{pattern, pattern + "/answer", {}};
  std::filesystem::create_directory(place.scratch + "/data");  // the tool makes only what lies below it
  std::ofstream(place.answerFile) << "y\n";
  // The runs keep to the scratch directory and the terminal form: no user configuration, no
  // window on a desktop.
  std::ofstream(place.scratch + "/config.toml");
  const std::string replaced[] = {"XDG_DATA_HOME=", "QUILLMARK_CONFIG=", "QUILLMARK_DIALOGS=", "LANG=", "LC_ALL=",
                                 "LC_MESSAGES=", "LANGUAGE="};
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable(*entry);
    if (std::none_of(std::begin(replaced), std::end(replaced),
                     [&](const std::string& name) { return variable.starts_with(name); }))
      place.environment.push_back(variable);
  }
  place.environment.push_back("XDG_DATA_HOME=" + place.scratch + "/data");
  place.environment.push_back("QUILLMARK_CONFIG=" + place.scratch + "/config.toml");
  place.environment.push_back("QUILLMARK_DIALOGS=terminal");
  place.environment.push_back("LANG=C.UTF-8");
  return place;
}

RunPlace withLanguage(const RunPlace& place, const std::string& lang) {
  RunPlace other = place;
  for (std::string& variable : other.environment)
    if (variable.starts_with("LANG=")) variable = "LANG=" + lang;
  return other;
}

void removeRunPlace(const RunPlace& place) { std::filesystem::remove_all(place.scratch); }

int runProgram(const RunPlace& place, const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, place.answerFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, pointers(argv).data(),
                           pointers(place.environment).data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

long storedItems(const RunPlace& place) {
  std::error_code error;
  long count = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(place.scratch + "/data", error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".ics") ++count;
  }
  return count;
}
