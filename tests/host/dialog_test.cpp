// Dialog windows: which form a box takes, what the dialog program is handed, and how its exit
// status becomes an answer or a fall-back. A stand-in shell script plays zenity here: it records
// its arguments, its LC_ALL and the signals it started with blocked or ignored, prints a prepared
// output and ends as zenity would for a prepared answer, using the statuses it finds in its
// environment.
#include "host/dialog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/held_signals.h"
#include "host/program_files.h"
#include "support/calendar_files.h"

namespace {

using Arguments = std::vector<std::string>;

struct FormCase {
  const char* forced;
  bool graphical;
  bool stdinTerminal;
  bool stderrTerminal;
  BoxForm form;      // ChooseBoxForm
  bool asksForLine;  // ShouldAskForLine
};

TEST(DialogFormTest, ChosenFromTheEnvironmentAndTheTerminals) {
  using enum BoxForm;
  const FormCase cases[] = {
      // forced      display stdin  stderr  form      asks
      {nullptr, true, false, false, Window, true},      // started from a launcher
      {nullptr, true, true, true, Terminal, false},     // a terminal on the desktop
      {nullptr, true, true, false, Window, false},      // standard error to a file
      {nullptr, true, false, true, Terminal, true},     // input from a pipe, messages on the terminal
      {nullptr, false, false, false, Terminal, false},  // no graphical session
      {"terminal", true, false, false, Terminal, false},
      {"window", false, true, true, Window, true},
      {"window", true, true, true, Window, true},
      {"", true, false, false, Window, true},            // empty: chosen as when unset
      {"Window", false, false, false, Terminal, false},  // other values are no choice
      {"tty", true, true, true, Terminal, false},
  };
  for (const FormCase& c : cases) {
    DialogSetting setting;
    setting.forcedForm = c.forced;
    setting.graphicalSession = c.graphical;
    setting.standardInputIsTerminal = c.stdinTerminal;
    setting.standardErrorIsTerminal = c.stderrTerminal;
    const std::string row = std::string("forced=") + (c.forced ? c.forced : "unset") +
                            " display=" + std::to_string(c.graphical) + " stdin=" + std::to_string(c.stdinTerminal) +
                            " stderr=" + std::to_string(c.stderrTerminal);
    EXPECT_EQ(ChooseBoxForm(setting), c.form) << row;
    EXPECT_EQ(ShouldAskForLine(setting), c.asksForLine) << row;
  }
}

TEST(DialogFormTest, AGraphicalSessionIsADisplayOrAWaylandDisplayThatIsNotEmpty) {
  struct {
    const char* wayland;
    const char* display;
    bool graphical;
  } const cases[] = {
      {nullptr, nullptr, false}, {"", "", false}, {"wayland-0", nullptr, true}, {nullptr, ":0", true}, {"", ":1", true},
  };
  for (const auto& c : cases) {
    ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    ScopedVariable display("DISPLAY", c.display);
    EXPECT_EQ(CurrentDialogSetting().graphicalSession, c.graphical)
        << (c.wayland ? c.wayland : "unset") << " " << (c.display ? c.display : "unset");
  }
}

TEST(DialogFormTest, QuillmarkDialogsIsReadAndTheCommandLineWins) {
  ScopedVariable forced("QUILLMARK_DIALOGS", "terminal");
  EXPECT_STREQ(CurrentDialogSetting().forcedForm, "terminal");
  ForceDialogForm("window");
  EXPECT_STREQ(CurrentDialogSetting().forcedForm, "window");
  ForceDialogForm(nullptr);
  EXPECT_STREQ(CurrentDialogSetting().forcedForm, "terminal");
}

// A directory with the stand-in program "zenity" in it.
class FakeZenity {
 public:
  FakeZenity() : program_(scratch_.path() + "/zenity") {
    // bash, not sh: dash clears the signal mask that it starts with, which is what is looked at.
    std::ofstream(program_) << "#!/bin/bash\n"
                               "here=$(dirname \"$0\")\n"
                               // The first value as getenv reads it: sh would keep the last.
                               "first() { tr '\\0' '\\n' </proc/$$/environ | sed -n \"s/^$1=//p\" | head -n 1; }\n"
                               "printf '%s\\0' \"$@\" > \"$here/argv\"\n"
                               "first LC_ALL > \"$here/lc_all\"\n"
                               "grep -E '^Sig(Blk|Ign):' /proc/$$/status > \"$here/signals\"\n"
                               "cat \"$here/output\" 2>/dev/null\n"
                               "case $(cat \"$here/answer\") in\n"
                               "  ok) status=$(first ZENITY_OK); exit \"${status:-0}\" ;;\n"
                               // zenity's status when its window is destroyed from outside
                               "  destroyed) exit 0 ;;\n"
                               "  cancel) exit \"$(first ZENITY_CANCEL)\" ;;\n"
                               "  escape) exit \"$(first ZENITY_ESC)\" ;;\n"
                               "  signal) kill -9 $$ ;;\n"
                               "  *) exit \"$(cat \"$here/answer\")\" ;;\n"
                               "esac\n";
    chmod(program_.c_str(), 0755);
  }

  // How the next run ends: ok, cancel, escape, destroyed, signal or an exit status; what it prints.
  void Prepare(const std::string& answer, const std::string& output = "") {
    std::ofstream(scratch_.path() + "/answer") << answer;
    std::ofstream(scratch_.path() + "/output") << output;
  }

  const char* program() const { return program_.c_str(); }

  // The arguments of the last run, without argv[0].
  Arguments LastArguments() const {
    const std::string all = ReadWholeFile(scratch_.path() + "/argv");
    Arguments arguments;
    for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      arguments.push_back(all.substr(start, end - start));
    return arguments;
  }

  std::string LastLcAll() const {
    std::string value = ReadWholeFile(scratch_.path() + "/lc_all");
    if (value.ends_with('\n')) value.pop_back();
    return value;
  }

  // Which of TERM, INT and HUP the last run started with blocked or ignored, as
  // "blocked: TERM INT HUP ignored: HUP"; "blocked: ignored:" when none.
  std::string LastHeldSignals() const {
    std::istringstream lines(ReadWholeFile(scratch_.path() + "/signals"));
    std::string said, field, mask;
    while (lines >> field >> mask) {
      said += field == "SigBlk:" ? "blocked:" : field == "SigIgn:" ? "ignored:" : field;
      const uint64_t bits = std::stoull(mask, nullptr, 16);
      for (const auto& [number, name] : {std::pair{SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}})
        if ((bits >> (number - 1) & 1) != 0) said += std::string(" ") + name;
      said += " ";
    }
    if (!said.empty()) said.pop_back();
    return said;
  }

 private:
  ScopedDataHome scratch_;  // only for its private directory
  std::string program_;
};

constexpr WindowBox Notice = WindowBox::Notice;
constexpr WindowBox Warning = WindowBox::Warning;
constexpr WindowBox Error = WindowBox::Error;
constexpr WindowBox Question = WindowBox::Question;

// What every window of the program is handed after its kind (mode): the program's class, name
// and icon, then the rest.
Arguments Window(const char* mode, const Arguments& rest) {
  Arguments arguments = {mode, "--class=quillmark", "--name=quillmark", "--window-icon=" + ProgramIconPath()};
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  return arguments;
}

struct AnswerCase {
  WindowBox box;
  const char* ending;
  WindowAnswer answer;
};

TEST(WindowMessageBoxTest, TheExitStatusIsTheAnswerOrNoWindow) {
  const AnswerCase cases[] = {
      {Question, "ok", WindowAnswer::Yes},
      {Question, "cancel", WindowAnswer::No},
      {Question, "escape", WindowAnswer::No},
      {Question, "1", WindowAnswer::NoWindow},
      {Question, "5", WindowAnswer::NoWindow},
      {Question, "255", WindowAnswer::NoWindow},
      {Question, "signal", WindowAnswer::NoWindow},
      {Notice, "ok", WindowAnswer::Ok},
      {Notice, "cancel", WindowAnswer::Ok},
      {Notice, "escape", WindowAnswer::Ok},
      {Notice, "1", WindowAnswer::NoWindow},
      {Notice, "signal", WindowAnswer::NoWindow},
      // A window destroyed from outside: zenity ends with 0, which was taken for Yes.
      {Question, "destroyed", WindowAnswer::No},
      {Notice, "destroyed", WindowAnswer::Ok},
      // A warning or an error is a notice with another icon.
      {Warning, "ok", WindowAnswer::Ok},
      {Warning, "destroyed", WindowAnswer::Ok},
      {Warning, "1", WindowAnswer::NoWindow},
      {Error, "ok", WindowAnswer::Ok},
      {Error, "escape", WindowAnswer::Ok},
      {Error, "255", WindowAnswer::NoWindow},
  };
  FakeZenity zenity;
  for (const AnswerCase& c : cases) {
    zenity.Prepare(c.ending);
    EXPECT_EQ(WindowMessageBox(zenity.program(), u"q", u"Quillmark", c.box), c.answer)
        << "box " << static_cast<int>(c.box) << " ending " << c.ending;
  }
}

TEST(WindowMessageBoxTest, AMissingProgramIsNoWindow) {
  ScopedDataHome scratch;
  const std::string missing = scratch.path() + "/zenity";
  EXPECT_EQ(WindowMessageBox(missing.c_str(), u"q", u"Quillmark", Question), WindowAnswer::NoWindow);
  EXPECT_EQ(WindowMessageBox("quillmark-no-such-dialog-program", u"q", u"Quillmark", Notice), WindowAnswer::NoWindow);
}

TEST(WindowMessageBoxTest, EveryTextIsOneArgumentShownAsItStands) {
  struct {
    const char16_t* text;
    const char16_t* caption;
    WindowBox box;
    Arguments arguments;
  } const cases[] = {
      {u"入力形式が間違っています。", u"Quillmark", Warning,
       Window("--warning", {"--no-markup", "--title=Quillmark", "--text=入力形式が間違っています。"})},
      {u"登録に失敗しました。\n/x: Permission denied", u"Quillmark", Error,
       Window("--error", {"--no-markup", "--title=Quillmark", "--text=登録に失敗しました。\n/x: Permission denied"})},
      {u"よろしいですか？\n件名:x\n", u"Quillmark", Question,  // the closing line feed is dropped
       Window("--question", {"--no-markup", "--title=Quillmark", "--text=よろしいですか？\n件名:x"})},
      {u"$(touch pwned); `id` <b>bold</b> &amp; a\\nb '\"", u"Quillmark", Notice,
       Window("--info",
              {"--no-markup", "--title=Quillmark", "--text=$(touch pwned); `id` <b>bold</b> &amp; a\\nb '\""})},
      {u"--text=x --title=y", u"-c", Question,
       Window("--question", {"--no-markup", "--title=-c", "--text=--text=x --title=y"})},
      {u"bell\a esc\x1B[2J", u"cap\x1Bx", Notice,  // controls as the terminal form shows them
       Window("--info", {"--no-markup", "--title=cap\uFFFDx", "--text=bell\uFFFD esc\uFFFD[2J"})},
      {u"lone \xD800", nullptr, Notice, Window("--info", {"--no-markup", "--title=", "--text=lone \uFFFD"})},
      {u"", u"Quillmark", Notice, Window("--info", {"--no-markup", "--title=Quillmark", "--text="})},
  };
  FakeZenity zenity;
  zenity.Prepare("ok");
  for (const auto& c : cases) {
    WindowMessageBox(zenity.program(), c.text, c.caption, c.box);
    EXPECT_EQ(zenity.LastArguments(), c.arguments) << c.arguments.back();
  }
}

TEST(WindowMessageBoxTest, InheritedZenityStatusesCannotTurnNoIntoYes) {
  ScopedVariable ok("ZENITY_OK", "81");
  ScopedVariable cancel("ZENITY_CANCEL", "83");
  ScopedVariable escape("ZENITY_ESC", "83");
  FakeZenity zenity;
  zenity.Prepare("cancel");
  EXPECT_EQ(WindowMessageBox(zenity.program(), u"q", u"Quillmark", Question), WindowAnswer::No);
  zenity.Prepare("escape");
  EXPECT_EQ(WindowMessageBox(zenity.program(), u"q", u"Quillmark", Question), WindowAnswer::No);
}

TEST(WindowMessageBoxTest, TheAnswerIsReadWhenSigchldIsIgnored) {
  // A launcher may start us with SIGCHLD ignored; the child's status must still be read.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &previous);
  FakeZenity zenity;
  zenity.Prepare("ok");
  const WindowAnswer answer = WindowMessageBox(zenity.program(), u"q", u"Quillmark", Question);
  struct sigaction during {};
  sigaction(SIGCHLD, nullptr, &during);
  sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(answer, WindowAnswer::Yes);
  EXPECT_EQ(during.sa_handler, SIG_IGN);  // and the disposition is given back
}

// While it lives, sig is ignored.
struct IgnoredSignal {
  int sig;
  struct sigaction previous {};
  explicit IgnoredSignal(int s) : sig(s) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(sig, &ignore, &previous);
  }
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  ~IgnoredSignal() { sigaction(sig, &previous, nullptr); }
};

// While it lives, TERM, INT and HUP are blocked for the calling thread as a run blocks them.
struct BlockedSignals {
  sigset_t before;
  BlockedSignals() {
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    BlockEndingSignals();
  }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

TEST(DialogProgramTest, StartsWithNoSignalBlockedOrIgnored) {
  // A run blocks TERM, INT and HUP but where ending is safe (an outcome not known shows its window
  // while they are blocked), and may have been started with HUP and INT ignored (nohup, a shell's
  // background job): the window must still end when it is told to.
  const IgnoredSignal hangUp(SIGHUP), interrupt(SIGINT);
  const BlockedSignals blocked;
  FakeZenity zenity;
  zenity.Prepare("ok", "typed\n");
  WindowMessageBox(zenity.program(), u"q", u"Quillmark", Error);
  EXPECT_EQ(zenity.LastHeldSignals(), "blocked: ignored:") << "window box";
  std::u16string line;
  WindowLineEntry(zenity.program(), &line);
  EXPECT_EQ(zenity.LastHeldSignals(), "blocked: ignored:") << "line entry";
}

TEST(WindowMessageBoxTest, ALocaleThatCannotReadUtf8IsReplaced) {
  // zenity refuses every non-ASCII argument unless its locale reads UTF-8.
  struct {
    const char* lcAll;
    const char* seen;
  } const cases[] = {
      {"C", "C.UTF-8"},
      {"xx_NO.SUCH-LOCALE", "C.UTF-8"},
      {"C.UTF-8", "C.UTF-8"},
      {"C.utf8", "C.utf8"},
  };
  FakeZenity zenity;
  zenity.Prepare("ok");
  for (const auto& c : cases) {
    ScopedVariable lcAll("LC_ALL", c.lcAll);
    WindowMessageBox(zenity.program(), u"q", u"Quillmark", Notice);
    EXPECT_EQ(zenity.LastLcAll(), c.seen) << c.lcAll;
  }
}

struct EntryCase {
  const char* ending;
  std::string output;
  LineEntry entry;
  std::u16string line;  // after the call; it starts as "before"
};

TEST(WindowLineEntryTest, TheTypedLineOrCancelledOrNotAsked) {
  using enum LineEntry;
  const EntryCase cases[] = {
      {"ok", "20240612 Review@RoomA\n", Entered, u"20240612 Review@RoomA"},
      {"ok", "/c 0612 会議＠会議室\n", Entered, u"/c 0612 会議＠会議室"},
      {"ok", "  spaced  \n", Entered, u"  spaced  "},  // as typed; the readers drop blanks
      {"ok", "no line feed", Entered, u"no line feed"},
      {"ok", "bad \xFF byte\n", Entered, u"bad \uFFFD byte"},
      {"ok", "\n", Cancelled, u"before"},  // OK on an empty field
      {"ok", "", Cancelled, u"before"},
      {"ok", "   \n", Cancelled, u"before"},              // only blanks: as empty (it was refused)
      {"ok", " \t\u3000\u3000\n", Cancelled, u"before"},  // the ideographic space is a blank too
      {"ok", "\u3000x\n", Entered, u"\u3000x"},
      {"destroyed", "typed\n", Cancelled, u"before"},
      {"cancel", "typed\n", Cancelled, u"before"},
      {"escape", "", Cancelled, u"before"},
      {"1", "", NotAsked, u"before"},  // no display
      {"signal", "", NotAsked, u"before"},
  };
  FakeZenity zenity;
  for (const EntryCase& c : cases) {
    zenity.Prepare(c.ending, c.output);
    std::u16string line = u"before";
    EXPECT_EQ(WindowLineEntry(zenity.program(), &line), c.entry) << c.ending << " " << c.output;
    EXPECT_EQ(line, c.line) << c.ending << " " << c.output;
  }
  const Arguments arguments = zenity.LastArguments();
  ASSERT_EQ(arguments.size(), 7u);
  EXPECT_EQ(Arguments(arguments.begin(), arguments.begin() + 5), Window("--entry", {"--title=Quillmark"}));
  EXPECT_EQ(arguments.back(), "--width=600");
}

TEST(WindowLineEntryTest, AMissingProgramIsNotAsked) {
  std::u16string line = u"before";
  EXPECT_EQ(WindowLineEntry("quillmark-no-such-dialog-program", &line), LineEntry::NotAsked);
  EXPECT_EQ(line, u"before");
}

}  // namespace
