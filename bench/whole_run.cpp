// Whole runs of a program; see whole_run.h.
#include "whole_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

// Read by makeRunPlace to copy this process's environment.
extern char** environ;

namespace {

// The pointers point into strings, so those strings must outlive any use of the result. The
// trailing null ends argv or envp.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

// mkdtemp replaces the XXXXXX in place and makes the directory, or fails, which throws here.
RunPlace makeRunPlace() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-bench.XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
  RunPlace place{pattern, pattern + "/answer", {}};
  std::filesystem::create_directory(place.scratch + "/data");  // the tool makes only what lies below it
  std::ofstream(place.answerFile) << "y\n";
  // The runs keep to the scratch directory and the terminal form: no user configuration, no
  // window on a desktop.
  std::ofstream(place.scratch + "/config.toml");
  // Each prefix ends in "=", so "LANG=" does not catch LANGUAGE. LC_ALL, LC_MESSAGES and LANGUAGE
  // are dropped and never added back, so the runs see them unset.
  const std::string replaced[] = {"XDG_DATA_HOME=", "XDG_STATE_HOME=", "QUILLMARK_CONFIG=", "QUILLMARK_DIALOGS=",
                                  "LANG=",          "LC_ALL=",         "LC_MESSAGES=",      "LANGUAGE="};
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable(*entry);
    if (std::none_of(std::begin(replaced), std::end(replaced),
                     [&](const std::string& name) { return variable.starts_with(name); }))
      place.environment.push_back(variable);
  }
  place.environment.push_back("XDG_DATA_HOME=" + place.scratch + "/data");
  place.environment.push_back("XDG_STATE_HOME=" + place.scratch + "/state");  // the history of stored items
  place.environment.push_back("QUILLMARK_CONFIG=" + place.scratch + "/config.toml");
  place.environment.push_back("QUILLMARK_DIALOGS=terminal");
  place.environment.push_back("LANG=C.UTF-8");
  return place;
}

// Only the LANG entry that makeRunPlace put in is rewritten; everything else is copied unchanged.
RunPlace withLanguage(const RunPlace& place, const std::string& lang) {
  RunPlace other = place;
  for (std::string& variable : other.environment)
    if (variable.starts_with("LANG=")) variable = "LANG=" + lang;
  return other;
}

// Removes the whole tree, including data, state and the bus services' eds home.
void removeRunPlace(const RunPlace& place) { std::filesystem::remove_all(place.scratch); }

// posix_spawn does no PATH search, so program must be a path. The temporary pointer vectors live
// until the end of the full expression, which covers the spawn. A run killed by a signal returns
// -1.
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

// An iteration error stops the count: a missing data directory gives 0, and a later error gives
// the files counted so far.
long storedItems(const RunPlace& place) {
  std::error_code error;
  long count = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(place.scratch + "/data", error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() == ".ics") ++count;
  }
  return count;
}

namespace {

// The environment of the bus and so of the services it starts: a private home below scratch/eds.
std::vector<std::string> busEnvironment(const RunPlace& place) {
  // Only PATH, LANG and LC_ALL pass through from this process. The runtime directory is made
  // owner-only, as the XDG base directory rules require.
  const std::string home = place.scratch + "/eds";
  std::vector<std::string> environment;
  for (const char* name : {"PATH", "LANG", "LC_ALL"})
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  for (const char* directory : {"home", "config", "data", "cache", "runtime"})
    std::filesystem::create_directories(home + "/" + directory);
  std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
  environment.insert(environment.end(),
                     {"HOME=" + home + "/home", "XDG_CONFIG_HOME=" + home + "/config",
                      "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
                      "XDG_RUNTIME_DIR=" + home + "/runtime", "GSETTINGS_BACKEND=memory", "GIO_USE_VFS=local"});
  return environment;
}

// What program printed on its standard output (at most a few KiB), read within seconds; the
// program is left running when keepRunning, else waited for.
std::string outputOf(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int seconds,
                     bool keepRunning, pid_t* started) {
  // The close-on-exec flag keeps the read end out of the child. The dup2 to fd 1 gives the child a
  // copy without that flag. Closing the write end right after the spawn lets read see end-of-file
  // once the child closes its output.
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int failed =
      posix_spawnp(&child, argv[0].c_str(), &actions, nullptr, pointers(argv).data(), pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string output;
  if (failed == 0) {
    pollfd readable{pipeEnds[0], POLLIN, 0};
    char buffer[4096];
    // Reads until the program closes its output, or (keepRunning) until the first line end.
    while (poll(&readable, 1, seconds * 1000) > 0) {
      const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<size_t>(n));
      if (keepRunning && output.find('\n') != std::string::npos) break;
    }
  }
  close(pipeEnds[0]);
  if (failed != 0) return {};
  if (keepRunning) {
    *started = child;
  } else {
    kill(child, SIGTERM);  // a no-op when it ended already
    waitpid(child, nullptr, 0);
  }
  return output;
}

}  // namespace

// --print-address=1 writes the address and a line end to the pipe, and keepRunning stops reading
// there. A daemon that gives no whole line within 10 s is stopped and reaped.
bool startPrivateBus(const RunPlace& place, PrivateBus* bus) {
  pid_t daemon = -1;
  std::string address =
      outputOf({"dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=unix:tmpdir=" + place.scratch},
               busEnvironment(place), 10, true, &daemon);
  if (daemon > 0 && (address.empty() || address.back() != '\n')) {
    kill(daemon, SIGTERM);
    waitpid(daemon, nullptr, 0);
    return false;
  }
  // daemon stays -1 when the spawn failed.
  if (daemon <= 0) return false;
  // Drops the line end that the check above requires.
  address.pop_back();
  *bus = {daemon, address};
  return true;
}

// The file name comes from a hash of source, so each source gets its own file in the scratch
// directory and a repeated source rewrites the same one. Only the configuration variable is
// replaced, and the bus address is added.
RunPlace edsRunPlace(const RunPlace& place, const PrivateBus& bus, const std::string& source) {
  RunPlace eds = place;
  const std::string config = place.scratch + "/eds-" + std::to_string(std::hash<std::string>{}(source)) + ".toml";
  std::ofstream(config) << "calendar = \"eds:" << source << "\"\n";
  for (std::string& variable : eds.environment)
    if (variable.starts_with("QUILLMARK_CONFIG=")) variable = "QUILLMARK_CONFIG=" + config;
  eds.environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
  return eds;
}

namespace {

// What Akonadi's programs and the runs into it share: the bus's services' home, Qt without a
// display, no agent but the bench's own.
std::vector<std::string> akonadiEnvironment(const RunPlace& place, const PrivateBus& bus) {
  std::vector<std::string> environment = busEnvironment(place);
  environment.insert(environment.end(), {"DBUS_SESSION_BUS_ADDRESS=" + bus.address, "QT_QPA_PLATFORM=offscreen",
                                         "AKONADI_DISABLE_AGENT_AUTOSTART=true"});
  return environment;
}

// A D-Bus call on the bus, by dbus-send; its reply.
std::string busCall(const std::vector<std::string>& environment, const std::vector<std::string>& call) {
  // The reply is whatever dbus-send prints before it exits, or before 10 s pass without output; it
  // is empty when the spawn fails.
  std::vector<std::string> argv = {"dbus-send", "--session", "--print-reply"};
  argv.insert(argv.end(), call.begin(), call.end());
  return outputOf(argv, environment, 10, false, nullptr);
}

// The process id of the bus name's owner; 0 when none.
pid_t ownerOf(const std::vector<std::string>& environment, const std::string& name) {
  // 7 is the length of "uint32 ", and atol stops at the line end after the number. An error reply
  // has no "uint32 " and gives 0.
  const std::string reply = busCall(environment, {"--dest=org.freedesktop.DBus", "/",
                                                  "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name});
  const size_t at = reply.find("uint32 ");
  return at == std::string::npos ? 0 : static_cast<pid_t>(std::atol(reply.c_str() + at + 7));
}

}  // namespace

bool startAkonadi(const RunPlace& place, const PrivateBus& bus, const std::string& tool, RunPlace* akonadi) {
  if (bus.daemon <= 0) return false;
  const std::string home = place.scratch + "/eds";
  std::filesystem::create_directories(home + "/config/akonadi");
  std::ofstream(home + "/config/akonadi/akonadiserverrc") << "[%General]\nDriver=QSQLITE\n";
  // The default resources of a first start count as made already.
  std::ofstream(home + "/config/akonadi-firstrunrc")
      << "[ProcessedDefaults]\nbirthdaycalendar=none\ndefaultaddressbook=none\ndefaultcalendar=none\n"
         "defaultnotebook=none\n";
  const std::string calendar = home + "/bench.ics";
  std::ofstream(calendar) << "BEGIN:VCALENDAR\r\nPRODID:-//bench//EN\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
  const std::vector<std::string> environment = akonadiEnvironment(place, bus);
  outputOf({"akonadictl", "start"}, environment, 10, false, nullptr);
  std::string created;
  // Up to 300 tries 100 ms apart, until the reply carries a quoted string, the new agent's id.
  for (int tries = 0; tries < 300 && created.find("string \"") == std::string::npos; ++tries) {
    usleep(100000);
    created = busCall(environment,
                      {"--dest=org.freedesktop.Akonadi.Control", "/AgentManager",
                       "org.freedesktop.Akonadi.AgentManager.createAgentInstance", "string:akonadi_ical_resource"});
  }
  const size_t quote = created.find("string \"");
  if (quote == std::string::npos) return false;
  // 8 is the length of `string "`; a reply `string "X"` gives X.
  const std::string id = created.substr(quote + 8, created.find('"', quote + 8) - quote - 8);
  const std::string settings = "--dest=org.freedesktop.Akonadi.Resource." + id;
  // Waits up to 100 tries 100 ms apart for the resource's Settings object to answer before setting
  // its path.
  for (int tries = 0;
       tries < 100 && busCall(environment, {settings, "/Settings", "org.kde.Akonadi.ICal.Settings.path"}).empty();
       ++tries)
    usleep(100000);
  busCall(environment, {settings, "/Settings", "org.kde.Akonadi.ICal.Settings.setPath", "string:" + calendar});
  busCall(environment, {settings, "/Settings", "org.kde.Akonadi.ICal.Settings.save"});
  const std::string agent = "--dest=org.freedesktop.Akonadi.Agent." + id;
  busCall(environment, {agent, "/", "org.freedesktop.Akonadi.Resource.setName", "string:Bench"});
  busCall(environment, {agent, "/", "org.freedesktop.Akonadi.Agent.Control.reconfigure"});

  *akonadi = place;
  const std::string config = place.scratch + "/akonadi.toml";
  std::ofstream(config) << "calendar = \"akonadi:Bench\"\n";
  for (std::string& variable : akonadi->environment)
    if (variable.starts_with("QUILLMARK_CONFIG=")) variable = "QUILLMARK_CONFIG=" + config;
  // For each listed name, Akonadi's value replaces any entry the place already has. XDG_DATA_HOME
  // and XDG_STATE_HOME are not listed, so the runs keep scratch/data and scratch/state.
  for (const std::string& variable : environment)
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=",
                             "DBUS_SESSION_BUS_ADDRESS=", "QT_QPA_PLATFORM=", "AKONADI_DISABLE_AGENT_AUTOSTART="})
      if (variable.starts_with(name)) {
        std::erase_if(akonadi->environment, [name](const std::string& v) { return v.starts_with(name); });
        akonadi->environment.push_back(variable);
      }
  // The collection is there once a run stores into it.
  for (int tries = 0; tries < 60; ++tries) {
    if (runProgram(*akonadi, tool, {"06121430-1600", "Meeting@Room3"}) == 0) return true;
    usleep(500000);
  }
  return false;
}

void stopPrivateBus(const PrivateBus& bus) {
  if (bus.daemon <= 0) return;
  // Only the address is needed to reach the bus.
  std::vector<std::string> environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus.address};
  std::vector<std::string> names = {
      "org.gnome.evolution.dataserver.Calendar8", "org.gnome.evolution.dataserver.AddressBook10",
      "org.gnome.evolution.dataserver.Sources5", "org.gnome.evolution.dataserver.UserPrompter0"};
  // Akonadi's: its control process, its server and its agents.
  const std::string listed =
      busCall(environment, {"--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.ListNames"});
  // Collects every quoted name in the ListNames reply that begins with "org.freedesktop.Akonadi".
  for (size_t at = listed.find("\"org.freedesktop.Akonadi"); at != std::string::npos;
       at = listed.find("\"org.freedesktop.Akonadi", at + 1))
    names.push_back(listed.substr(at + 1, listed.find('"', at + 1) - at - 1));
  std::vector<pid_t> owners;
  for (const std::string& name : names)
    if (const pid_t owner = ownerOf(environment, name); owner > 0) owners.push_back(owner);
  for (const pid_t owner : owners) kill(owner, SIGTERM);
  // They are not this process's children: each has ended when it is gone or a zombie, within 5 s.
  for (const pid_t owner : owners)
    for (int tries = 0; tries < 50; ++tries) {
      // The third field of the stat file is the state letter. The file cannot be read once the
      // process is gone.
      std::ifstream stat("/proc/" + std::to_string(owner) + "/stat");
      std::string pid, command, state;
      if (!(stat >> pid >> command >> state) || state == "Z") break;
      usleep(100000);
    }
  // The daemon is this process's child, so waitpid reaps it. It is stopped last, after the
  // services it started.
  kill(bus.daemon, SIGTERM);
  waitpid(bus.daemon, nullptr, 0);
}
