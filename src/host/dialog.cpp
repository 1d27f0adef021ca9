// zenity run with posix_spawnp for the window box and the line entry; the form chosen from the
// process's setting.
#include "host/dialog.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ground/caption.h"
#include "ground/display_text.h"
#include "ground/text_rules.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "host/files.h"
#include "host/held_signals.h"
#include "host/program_files.h"

extern char** environ;

namespace {

// The statuses zenity is told to give for Cancel or No, for Escape or a closed window, and for
// OK or Yes. They differ from every status that means "no window": 1 (GTK could not open the
// display, or lost it), 5 (a timeout), 127 (the program could not be run) and 255 (zenity's own
// errors), and from 0, which zenity gives when its window is destroyed from outside (a killed
// window manager, a crashed session) with no button pressed: only OkStatus is a Yes.
constexpr int CancelStatus = 81;
constexpr int EscapeStatus = 82;
constexpr int OkStatus = 83;
constexpr int DestroyedStatus = 0;

const char* g_forcedForm = nullptr;  // see ForceDialogForm

// Not a status: the program could not be started, or a signal ended it.
constexpr int NotRun = -1;

// Wide enough that a typical line, with a Japanese subject and location, shows whole (zenity's
// own width, 299 pixels, scrolled most of it out of sight).
constexpr int EntryWidth = 600;
// The label above the entry field: what to type, in the form of the command line.
constexpr const char* EntryPrompt =
    CatalogueText("登録する予定または仕事を入力してください。\n[/c] [/t] [/a:on] [開始][-終了] 件名[@場所]");

// Whether zenity, which sets its locale from the environment, will read our UTF-8 arguments as
// UTF-8. With a locale that cannot be loaded or is not UTF-8 it would refuse every non-ASCII text.
bool EnvironmentLocaleIsUtf8() {
  const locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  freelocale(locale);
  return utf8;
}

// The process environment less any ZENITY_* status overrides, plus ours; LC_ALL=C.UTF-8 in place
// of the user's locale only when that would not read UTF-8.
std::vector<std::string> DialogEnvironment() {
  const bool keepLocale = EnvironmentLocaleIsUtf8();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (variable.starts_with("ZENITY_")) continue;
    if (!keepLocale && variable.starts_with("LC_ALL=")) continue;
    environment.emplace_back(variable);
  }
  environment.push_back("ZENITY_OK=" + std::to_string(OkStatus));
  environment.push_back("ZENITY_CANCEL=" + std::to_string(CancelStatus));
  environment.push_back("ZENITY_ESC=" + std::to_string(EscapeStatus));
  if (!keepLocale) environment.push_back("LC_ALL=C.UTF-8");
  return environment;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Spawn attributes under which the child starts with no signal blocked and every signal at its
// default action, whatever this process holds or ignores: a window shown while the run holds TERM,
// INT and HUP (host/held_signals.h), or by a run started with some ignored (nohup, a shell's
// background job), still ends when it is told to.
struct DefaultSignalsAttributes {
  posix_spawnattr_t attributes;
  DefaultSignalsAttributes() {
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);  // their action cannot be set; they always have the default one
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  DefaultSignalsAttributes(const DefaultSignalsAttributes&) = delete;
  DefaultSignalsAttributes& operator=(const DefaultSignalsAttributes&) = delete;
  ~DefaultSignalsAttributes() { posix_spawnattr_destroy(&attributes); }
};

// While it lives, SIGCHLD has its default action. A launcher may hand us SIGCHLD ignored, and then
// the kernel reaps the child itself and waitpid cannot tell its status: an answer already given
// in the window would be lost.
struct DefaultChildSignal {
  struct sigaction previous {};
  DefaultChildSignal() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGCHLD, &byDefault, &previous);
  }
  DefaultChildSignal(const DefaultChildSignal&) = delete;
  DefaultChildSignal& operator=(const DefaultChildSignal&) = delete;
  ~DefaultChildSignal() { sigaction(SIGCHLD, &previous, nullptr); }
};

// Runs program with arguments (argv[0] is the program), standard input and standard error on
// /dev/null and its signals as DefaultSignalsAttributes sets them, and waits for it. Standard
// output goes to *output when output is not null, to /dev/null otherwise. Returns the exit
// status, or NotRun.
int RunProgram(const char* program, std::vector<std::string> arguments, std::string* output) {
  SpawnActions spawn;
  const DefaultSignalsAttributes signals;
  Descriptor readEnd, writeEnd;
  if (output != nullptr) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return NotRun;
    readEnd.fd = ends[0];
    writeEnd.fd = ends[1];
    posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // zenity's GTK warnings would otherwise land wherever our standard error goes.
  posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> environment = DialogEnvironment();
  const std::vector<char*> argv = PointersTo(arguments);
  const std::vector<char*> envp = PointersTo(environment);
  const DefaultChildSignal childSignal;
  pid_t child = 0;
  if (posix_spawnp(&child, program, &spawn.actions, &signals.attributes, argv.data(), envp.data()) != 0) return NotRun;

  writeEnd.Close();
  if (output != nullptr) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(readEnd.fd, buffer, sizeof buffer);
      if (got > 0)
        output->append(buffer, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        break;
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return NotRun;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : NotRun;
}

// The arguments every window of program begins with: program, what it shows (mode), then the
// window's class, name and icon.
std::vector<std::string> WindowArguments(const char* program, const char* mode) {
  std::vector<std::string> arguments = {program, mode, std::string("--class=") + WindowClass,
                                        std::string("--name=") + WindowClass};
  const std::string icon = ProgramIconPath();
  if (!icon.empty()) arguments.push_back("--window-icon=" + icon);
  return arguments;
}

// zenity's kind of window for each WindowBox.
const char* WindowMode(WindowBox box) {
  switch (box) {
    case WindowBox::Warning: return "--warning";
    case WindowBox::Error: return "--error";
    case WindowBox::Question: return "--question";
    case WindowBox::Notice: break;
  }
  return "--info";
}

bool Forced(const DialogSetting& setting, const char* form) {
  return setting.forcedForm != nullptr && std::strcmp(setting.forcedForm, form) == 0;
}

}  // namespace

DialogSetting CurrentDialogSetting() {
  DialogSetting setting;
  setting.forcedForm = g_forcedForm != nullptr ? g_forcedForm : std::getenv("QUILLMARK_DIALOGS");
  setting.graphicalSession = IsSet(std::getenv("WAYLAND_DISPLAY")) || IsSet(std::getenv("DISPLAY"));
  setting.standardInputIsTerminal = ::isatty(STDIN_FILENO) == 1;
  setting.standardErrorIsTerminal = ::isatty(STDERR_FILENO) == 1;
  return setting;
}

void ForceDialogForm(const char* form) {
  assert(form == nullptr || std::strcmp(form, "window") == 0 || std::strcmp(form, "terminal") == 0);
  g_forcedForm = form;
}

BoxForm ChooseBoxForm(const DialogSetting& setting) {
  if (Forced(setting, "window")) return BoxForm::Window;
  if (Forced(setting, "terminal")) return BoxForm::Terminal;
  return !setting.standardErrorIsTerminal && setting.graphicalSession ? BoxForm::Window : BoxForm::Terminal;
}

bool ShouldAskForLine(const DialogSetting& setting) {
  if (Forced(setting, "window")) return true;
  if (Forced(setting, "terminal")) return false;
  return !setting.standardInputIsTerminal && setting.graphicalSession;
}

WindowAnswer WindowMessageBox(const char* program, const char16_t* text, const char16_t* caption, WindowBox box) {
  assert(program != nullptr);
  std::string shown = DisplayUtf8(text);
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();  // a window needs no closing line feed
  const std::string title = DisplayUtf8(caption);
  const bool question = box == WindowBox::Question;
  std::vector<std::string> arguments = WindowArguments(program, WindowMode(box));
  arguments.insert(arguments.end(), {"--no-markup", "--title=" + title, "--text=" + shown});
  const int status = RunProgram(program, std::move(arguments), nullptr);
  if (status == OkStatus) return question ? WindowAnswer::Yes : WindowAnswer::Ok;
  if (status == CancelStatus || status == EscapeStatus || status == DestroyedStatus)
    return question ? WindowAnswer::No : WindowAnswer::Ok;
  return WindowAnswer::NoWindow;
}

LineEntry WindowLineEntry(const char* program, std::u16string* line) {
  assert(program != nullptr && line != nullptr);
  std::string typed;
  std::vector<std::string> arguments = WindowArguments(program, "--entry");
  arguments.insert(arguments.end(),
                   {"--title=" + ToUtf8(ProgramCaption), std::string("--text=") + Translated(EntryPrompt),
                    "--width=" + std::to_string(EntryWidth)});
  const int status = RunProgram(program, std::move(arguments), &typed);
  if (status == CancelStatus || status == EscapeStatus || status == DestroyedStatus) return LineEntry::Cancelled;
  if (status != OkStatus) return LineEntry::NotAsked;
  if (typed.ends_with('\n')) typed.pop_back();  // zenity ends what it prints with a line feed
  const std::u16string entered = FromUtf8(typed);
  if (entered.find_first_not_of(u" \t\u3000") == std::u16string::npos) return LineEntry::Cancelled;  // only blanks
  *line = entered;
  return LineEntry::Entered;
}

LineEntry AskForCommandLine(std::u16string* line) {
  assert(line != nullptr);
  if (!ShouldAskForLine(CurrentDialogSetting())) return LineEntry::NotAsked;
  const EndingAllowed endingAllowed;  // nothing is made or stored yet
  return WindowLineEntry(DialogProgram, line);
}
