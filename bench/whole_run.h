// Whole runs of a program, for timing the tool beside /bin/true.
//
// Every run gets the same surroundings: standard input from a fixed answer file, standard output
// and error to /dev/null, and XDG_DATA_HOME and XDG_STATE_HOME pointing into a scratch directory,
// so a run that stores an item writes it and its history line there, never into the user's own
// calendar and history.
#pragma once

#include <string>
#include <vector>

struct RunPlace {
  std::string scratch;                   // a fresh directory; removed by removeRunPlace
  std::string answerFile;                // "y" and a line feed: the answer to a confirmation question
  std::vector<std::string> environment;  // this process's, with XDG_DATA_HOME = scratch/data and
                                         // XDG_STATE_HOME = scratch/state
};

// The runs' language is C.UTF-8 (the texts as written, no catalogue read), whatever this process's.
RunPlace makeRunPlace();
void removeRunPlace(const RunPlace& place);

// The same place with the runs' language set by LANG (LC_ALL, LC_MESSAGES and LANGUAGE unset).
RunPlace withLanguage(const RunPlace& place, const std::string& lang);

// Runs program with arguments and waits for it; the exit status, or -1 when it did not run or
// did not exit normally.
int runProgram(const RunPlace& place, const std::string& program, const std::vector<std::string>& arguments);

// How many items (iCalendar files) lie under the scratch directory's data tree.
long storedItems(const RunPlace& place);

// A private session bus for runs into evolution-data-server: a dbus-daemon on a socket in the
// scratch directory, whose services (evolution-data-server, started by D-Bus activation) keep
// their home, configuration and data in scratch/eds/, with GSettings in memory.
struct PrivateBus {
  int daemon = -1;      // the dbus-daemon's process id; -1: none
  std::string address;  // DBUS_SESSION_BUS_ADDRESS
};

// Starts the bus (waiting at most 10 s for its address); false when it cannot.
bool startPrivateBus(const RunPlace& place, PrivateBus* bus);

// place's surroundings with the bus and a configuration that sends appointments to
// evolution-data-server's source "eds:NAME".
RunPlace edsRunPlace(const RunPlace& place, const PrivateBus& bus, const std::string& source);

// Starts Akonadi on the bus (akonadictl; SQLite, its home scratch/eds/ as the bus's services'
// own, no agent started by itself) with one iCal-file resource whose collection is "Bench", and
// waits (at most 30 s) until a run of tool stores into it; *akonadi: place's surroundings with
// the bus, Akonadi's home and a configuration that sends appointments to "akonadi:Bench". False
// when Akonadi or the resource cannot be started.
bool startAkonadi(const RunPlace& place, const PrivateBus& bus, const std::string& tool, RunPlace* akonadi);

// Stops the services the bus started (evolution-data-server's, Akonadi's) and then the bus, each
// by its process id.
void stopPrivateBus(const PrivateBus& bus);
