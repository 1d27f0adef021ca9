// The process entry of this platform.
//
// Joins the arguments after the program name with single spaces into the wide command line
// (invalid UTF-8 becomes U+FFFD), runs WinMain and exits with its result. "--help" (or "-h")
// and "--version" alone print the usage or the version instead of registering an item called so.
// Started with no arguments from the desktop, it asks for the line in a window (dialog.h).
// The configuration file (config.h) is read and checked first: an error in it ends the run with
// one line and status 1 before the line is read. When the run fails in the store, the reason
// that the store recorded (a path and the system's reason) follows the store's message.
// An exception that escapes the run (the string class's length error, an allocation failure) ends
// it with a short message and status 1, never with an abort.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/config.h"
#include "platform/dialog.h"
#include "platform/entry.h"
#include "platform/utf8.h"
#include "platform/vdir.h"

namespace {

constexpr char Usage[] =
    "Usage: quillmark [OPTIONS] [START][-END] SUBJECT[@LOCATION]\n"
    "       quillmark --help | -h | --version\n"
    "Registers one calendar appointment (or, with /t, one task) from one line.\n"
    "\n"
    "Options:\n"
    "  /c        ask for confirmation before registering\n"
    "  /t        register a task instead of an appointment\n"
    "  /a:on     set a reminder (15 minutes before; for a task 08:00 on the due day)\n"
    "  /a:off    no reminder (the default)\n"
    "\n"
    "Dates are two-digit pairs (half- or full-width): DD, MMDD, YYYYMMDD for a date;\n"
    "MMDDHH, MMDDHHmm, YYYYMMDDHH, YYYYMMDDHHmm with a time; an end may be HH or HHmm.\n"
    "\n"
    "Examples:\n"
    "  quillmark 0612 Review@RoomA              all day on 12 June\n"
    "  quillmark 0612-15 Trip                   12 to 15 June\n"
    "  quillmark /c 06121430-1600 Meeting@Room3 12 June 14:30-16:00, asks first\n"
    "  quillmark /t /a:on 0615 Report           a task due 15 June, reminder at 08:00\n"
    "\n"
    "Items are stored as iCalendar files in $XDG_DATA_HOME/quillmark/calendar/ and\n"
    "$XDG_DATA_HOME/quillmark/tasks/ (~/.local/share when XDG_DATA_HOME is unset).\n"
    "\n"
    "Configuration (optional): $XDG_CONFIG_HOME/quillmark/config.toml (~/.config when\n"
    "XDG_CONFIG_HOME is unset), or the file that QUILLMARK_CONFIG names. Keys:\n"
    "  calendar = \"~/calendars/home\"   an existing vdir collection for appointments\n"
    "  tasks    = \"~/calendars/tasks\"  an existing vdir collection for tasks\n"
    "  calendar = \"eds:\"               GNOME's calendar (evolution-data-server): the default\n"
    "                                  one, or with \"eds:NAME\" the one named so; tasks alike\n"
    "  timezone = \"local\"              \"local\" (default), \"floating\" or a zone name\n"
    "                                  such as \"Europe/Berlin\"\n"
    "Timed appointments carry the zone (TZID); dates stay dates. \"local\" is the zone\n"
    "named by TZ (\"Asia/Tokyo\" or \":Asia/Tokyo\"; a rule such as JST-9 names none),\n"
    "else by /etc/localtime or /etc/timezone; times are floating when none is named.\n"
    "An error in the file refuses the run before anything is read or stored.\n"
    "\n"
    "On the desktop (no terminal, DISPLAY or WAYLAND_DISPLAY set) messages and the\n"
    "question are windows, and a run without arguments asks for the line in one;\n"
    "QUILLMARK_DIALOGS=terminal or =window forces one form.\n"
    "Exit status: 0 stored or declined, 1 refused or not stored.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quillmark %s\n", QM_VERSION);
    return 0;
  }
  try {
    StoreSettings settings;
    bool configRequired = false;
    const std::string configPath = ConfigPath(&configRequired);
    std::string problem;
    if (!ReadConfig(configPath, configRequired, &settings, &problem)) {
      std::fprintf(stderr, "quillmark: %s\n", problem.c_str());
      return 1;
    }
    SetStoreSettings(settings);
    std::string joined;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) joined += ' ';
      joined += argv[i];
    }
    std::u16string commandLine = FromUtf8(joined);
    // Started bare from a desktop launcher: the line is asked for in a window.
    if (argc == 1 && AskForCommandLine(&commandLine) == LineEntry::Cancelled) return 0;
    const int status = WinMain(nullptr, nullptr, commandLine.c_str(), SW_SHOWNORMAL);
    // The store's message says only that it failed; where and why follows on its own line.
    if (status != 0 && !StoreFailure().empty()) std::fprintf(stderr, "quillmark: %s\n", StoreFailure().c_str());
    return status;
  } catch (const std::bad_alloc&) {
    std::fputs("quillmark: out of memory; nothing was stored\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillmark: %s; nothing was stored\n", error.what());
  }
  return 1;
}
