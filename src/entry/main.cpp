// The process entry: the room above the driver, the one unit that runs WinMain (driver.h).
//
// Joins the arguments after the program name with single spaces into the wide command line
// (invalid UTF-8 becomes U+FFFD), runs WinMain (RunCommandLine, which hands back the store's
// reason too) and exits with its status. "--help" (or "-h")
// and "--version" alone print the usage or the version instead of registering an item called so;
// when standard output does not take it whole, the status is 1 and the reason follows.
// A first argument "--dialogs=window" or "--dialogs=terminal" forces the form of every message
// (dialog.h) and is no part of the line; a desktop launcher runs "quillmark --dialogs=window".
// Started with no line from the desktop, it asks for the line in a window; refused for want of a
// line with standard error on a terminal, it adds "Try 'quillmark --help'.".
// "--undo" as the line's only argument removes the item that the last run stored, after asking
// (undo.h). After WinMain, the item that the run handed to a store goes into the history and,
// when stored, the user is told what was stored (item_report.h).
// The configuration file (config.h) is read and checked first, for --undo too: an error in it
// ends the run with one line and status 1 before the line is read. When the run fails in the store, the reason
// that the store gave (one line: where and why) follows the store's message. Either line
// goes to standard error; when messages are windows, the same text is shown in a window as well
// (a launcher's standard error is read by nobody): the configuration's error in an error window
// of its own, the store's reason beneath the store's message in that message's window
// (platform/message_box.h). Every line written to standard error shows its controls as U+FFFD
// (DisplayLine, display_text.h).
// The language of every text is chosen first (translation.h).
// An exception that escapes the run (the string class's length error, an allocation failure) ends
// it with a short message and status 1, never with an abort.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <string>

#include "driver/driver.h"
#include "entry/undo.h"
#include "ground/caption.h"
#include "ground/display_text.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "host/config.h"
#include "host/dialog.h"
#include "host/item_report.h"
#include "host/program_files.h"

namespace {

// The usage, one paragraph a message (each ends in a line feed; a blank line comes between).
constexpr const char* UsageParagraphs[] = {
    CatalogueText(
        "Usage: quillmark [--dialogs=FORM] [OPTIONS] [START][-END] SUBJECT[@LOCATION]\n"
        "       quillmark --help | -h | --version\n"
        "Registers one calendar appointment (or, with /t, one task) from one line.\n"),
    CatalogueText(
        "Options:\n"
        "  /c        ask for confirmation before registering\n"
        "  /t        register a task instead of an appointment\n"
        "  /a:on     set a reminder (15 minutes before; for a task 08:00 on the due day)\n"
        "  /a:off    no reminder (the default)\n"),
    CatalogueText(
        "Dates are two-digit pairs (half- or full-width): DD, MMDD, YYYYMMDD for a date;\n"
        "MMDDHH, MMDDHHmm, YYYYMMDDHH, YYYYMMDDHHmm with a time; an end may be HH or HHmm.\n"),
    CatalogueText(
        "Examples:\n"
        "  quillmark 0612 Review@RoomA              all day on 12 June\n"
        "  quillmark 0612-15 Trip                   12 to 15 June\n"
        "  quillmark /c 06121430-1600 Meeting@Room3 12 June 14:30-16:00, asks first\n"
        "  quillmark /t /a:on 0615 Report           a task due 15 June, reminder at 08:00\n"),
    CatalogueText(
        "Items are stored as iCalendar files in $XDG_DATA_HOME/quillmark/calendar/ and\n"
        "$XDG_DATA_HOME/quillmark/tasks/ (~/.local/share when XDG_DATA_HOME is unset).\n"),
    CatalogueText(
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
        "An error in the file refuses the run before anything is read or stored.\n"),
    CatalogueText(
        "quillmark [--dialogs=FORM] --undo removes the item that the last run stored, after\n"
        "asking as /c asks (y, yes or はい remove it); repeated, it walks back through the\n"
        "items before (the last 100, kept in $XDG_STATE_HOME/quillmark/history). An item\n"
        "changed since it was stored is kept. Exit status: 0 removed or declined, 1 otherwise.\n"),
    CatalogueText(
        "On the desktop (no terminal, DISPLAY or WAYLAND_DISPLAY set) messages and the\n"
        "question are windows, and a run without arguments asks for the line in one;\n"
        "--dialogs=window or --dialogs=terminal, first on the command line, forces one\n"
        "form (as QUILLMARK_DIALOGS=window or =terminal does; the option wins).\n"
        "Exit status: 0 stored or declined, 1 refused or not stored.\n"),
};

constexpr char DialogsOption[] = "--dialogs=";
constexpr char UndoOption[] = "--undo";

// Writes "quillmark: " and text as one line on standard error, its controls shown as U+FFFD
// (display_text.h): a path or a name in it may hold anything.
void WriteProblem(const std::string& text) { std::fprintf(stderr, "quillmark: %s\n", DisplayLine(text).c_str()); }

// Writes text to standard output whole; false, with the reason on standard error, when it could
// not be written (a full device, a closed output): the text is lost, so the run failed.
bool WriteOutput(const std::string& text) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return true;
  WriteProblem(TranslatedFormat("standard output: %s", {std::strerror(errno)}));
  return false;
}

// WriteProblem and, when the run's messages are windows, the same line in an error window too.
void ReportProblem(const std::string& text) {
  WriteProblem(text);
  if (ChooseBoxForm(CurrentDialogSetting()) == BoxForm::Window)
    WindowMessageBox(DialogProgram, FromUtf8(DisplayLine(text)).c_str(), ProgramCaption, WindowBox::Error);
}

}  // namespace

int main(int argc, char** argv) {
  StartTranslation(CatalogueDirectory());
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::string usage;
    for (size_t i = 0; i < std::size(UsageParagraphs); ++i) {
      if (i > 0) usage += '\n';
      usage += Translated(UsageParagraphs[i]);
    }
    return WriteOutput(usage) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return WriteOutput("quillmark " QM_VERSION "\n") ? 0 : 1;
  int first = 1;  // the line's first argument
  if (argc > 1 && std::strncmp(argv[1], DialogsOption, std::strlen(DialogsOption)) == 0) {
    const char* form = argv[1] + std::strlen(DialogsOption);
    if (std::strcmp(form, "window") != 0 && std::strcmp(form, "terminal") != 0) {
      WriteProblem(TranslatedFormat("%s: the form is window or terminal", {argv[1]}));
      return 1;
    }
    ForceDialogForm(form);
    first = 2;
  }
  bool undoing = false;  // the run removes an item, so it cannot say that nothing was stored
  try {
    undoing = first < argc && std::strcmp(argv[first], UndoOption) == 0;
    if (undoing && first + 1 < argc) {
      WriteProblem(TranslatedFormat("%s takes no further arguments", {UndoOption}));
      return 1;
    }
    StoreSettings settings;
    bool configRequired = false;
    const std::string configPath = ConfigPath(&configRequired);
    std::string problem;
    if (!ReadConfig(configPath, configRequired, &settings, &problem)) {
      ReportProblem(problem);
      return 1;
    }
    SetStoreSettings(settings);
    // The configuration names the collections that an undo may remove from.
    if (undoing) return UndoLastItem(ReportProblem);
    std::string joined;
    for (int i = first; i < argc; ++i) {
      if (i > first) joined += ' ';
      joined += argv[i];
    }
    std::u16string commandLine = FromUtf8(joined);
    // Started bare from a desktop launcher: the line is asked for in a window.
    if (first == argc && AskForCommandLine(&commandLine) == LineEntry::Cancelled) return 0;
    // WinMain's run, with the store's reason beside its status.
    const RunResult run = RunCommandLine(commandLine.c_str());
    const int status = run.status;
    // The store's message says only that it failed; where and why follows on its own line (its
    // window showed it already).
    if (status != 0 && !run.storeFailure.empty()) WriteProblem(run.storeFailure);
    // Run bare on a terminal: the format message alone does not say where to read on.
    if (status != 0 && commandLine.empty() && CurrentDialogSetting().standardErrorIsTerminal)
      std::fprintf(stderr, "%s\n", Translated("Try 'quillmark --help'."));
    ReportSavedItem(status, ReportProblem);
    return status;
  } catch (const std::bad_alloc&) {
    // A fixed text, written without allocating. Nothing was stored unless a store took the item
    // before the run broke off.
    const bool nothingStored = !undoing && SavedItem() == nullptr;
    std::fprintf(stderr, "quillmark: %s\n",
                 nothingStored ? Translated("out of memory; nothing was stored") : Translated("out of memory"));
  } catch (const std::exception& error) {
    const bool nothingStored = !undoing && SavedItem() == nullptr;
    WriteProblem(nothingStored ? TranslatedFormat("%s; nothing was stored", {error.what()}) : std::string(error.what()));
  }
  return 1;
}
