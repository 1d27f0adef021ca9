// The terminal message box: what it writes, and which typed answers count as Yes; and what the
// window form is handed for each kind of box.
#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/calendar_files.h"

namespace {

// Runs the terminal box with input as standard input; returns its answer and what it wrote.
int RunBox(const std::string& input, const char16_t* text, const char16_t* caption, uint32_t type,
           std::string* written) {
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  std::fputs(input.c_str(), in);
  std::rewind(in);
  const int answer = TerminalMessageBox(out, in, text, caption, type);
  std::rewind(out);
  written->clear();
  for (int c; (c = std::getc(out)) != EOF;) *written += static_cast<char>(c);
  std::fclose(in);
  std::fclose(out);
  return answer;
}

struct OutputCase {
  const char16_t* text;
  const char16_t* caption;
  uint32_t type;
  const char* written;
};

TEST(MessageBoxTest, WritesCaptionAndTextAsTheyStand) {
  const OutputCase cases[] = {
      {u"登録に失敗しました。", u"Quillmark", MB_OK, "Quillmark: 登録に失敗しました。\n"},
      {u"two\nlines\n", u"Quillmark", MB_OK, "Quillmark: two\nlines\n"},  // no second line feed
      {u"", u"Quillmark", MB_OK, "Quillmark: \n"},
      {u"no caption", nullptr, MB_OK, "no caption\n"},
      {u"lone \xD800 surrogate", u"Quillmark", MB_OK, "Quillmark: lone \xEF\xBF\xBD surrogate\n"},
      {u"よろしいですか？\n", u"Quillmark", MB_YESNO, "Quillmark: よろしいですか？\n[y/N] "},
      // An icon changes nothing on the terminal.
      {u"登録に失敗しました。", u"Quillmark", MB_OK | MB_ICONERROR, "Quillmark: 登録に失敗しました。\n"},
      {u"入力形式が間違っています。", u"Quillmark", MB_OK | MB_ICONWARNING, "Quillmark: 入力形式が間違っています。\n"},
  };
  for (const OutputCase& c : cases) {
    std::string written;
    const int answer = RunBox("y\n", c.text, c.caption, c.type, &written);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(answer, (c.type & MB_TYPEMASK) == MB_OK ? IDOK : IDYES) << c.written;
  }
}

// Controls in a text would reach the terminal as commands (a title, hidden text, a cursor move)
// and could make the question show something other than what will be stored.
TEST(MessageBoxTest, ControlsAreShownAsReplacementMarks) {
  const OutputCase cases[] = {
      {u"Lunch\x1B]0;title\a\x1B[8m@Cafe", u"Quillmark", MB_OK, "Quillmark: Lunch\uFFFD]0;title\uFFFD\uFFFD[8m@Cafe\n"},
      {u"a\x7F"
       u"b\x9B"
       u"c\x80"
       u"d\x9F"
       u"e\xA0",
       u"Quillmark", MB_OK, "Quillmark: a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\u00A0\n"},  // DEL and C1; U+00A0 is text
      {u"\x01\x08\r\x0B\x0C\x1F", u"Quillmark", MB_OK, "Quillmark: \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\n"},
      {u"tab\tand\nline feed", u"Quillmark", MB_OK, "Quillmark: tab\tand\nline feed\n"},  // kept
      {u"q", u"Quill\x1B[2Jmark", MB_YESNO, "Quill\uFFFD[2Jmark: q\n[y/N] "},             // the caption too
      // A right-to-left override would show "Room 3" for the stored "3 mooR".
      {u"場所:\u202E"
       u"3 mooR\u202C\n\u2067x\u2069",
       u"Quillmark", MB_YESNO,
       "Quillmark: 場所:\uFFFD"
       "3 mooR\uFFFD\n\uFFFDx\uFFFD\n[y/N] "},
  };
  for (const OutputCase& c : cases) {
    std::string written;
    RunBox("y\n", c.text, c.caption, c.type, &written);
    EXPECT_EQ(written, c.written);
  }
}

TEST(MessageBoxTest, AnAnswerWithoutLineFeedEndsThePromptLine) {
  const struct {
    const char* input;
    const char* written;
  } cases[] = {
      {"", "Quillmark: q\n[y/N] \n"},
      {"y", "Quillmark: q\n[y/N] \n"},
      {"y\n", "Quillmark: q\n[y/N] "},  // the typed line feed ended the line already
  };
  for (const auto& c : cases) {
    std::string written;
    RunBox(c.input, u"q", u"Quillmark", MB_YESNO, &written);
    EXPECT_EQ(written, c.written) << "input: " << c.input;
  }
}

// Input with no line feed in sight (/dev/zero, a runaway pipe) must not keep the run reading.
TEST(MessageBoxTest, ReadingStopsPastTheBound) {
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  const std::string endless(1 << 20, 'y');
  std::fputs(endless.c_str(), in);
  std::fputs("\n", in);
  std::rewind(in);
  EXPECT_EQ(TerminalMessageBox(out, in, u"q", u"Quillmark", MB_YESNO), IDNO);
  EXPECT_EQ(std::ftell(in), 65) << "read no further than the bound and one octet";
  std::fclose(in);
  std::fclose(out);
}

TEST(MessageBoxTest, AnOkBoxReadsNoInput) {
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  std::fputs("y\n", in);
  std::rewind(in);
  EXPECT_EQ(TerminalMessageBox(out, in, u"text", u"Quillmark", MB_OK), IDOK);
  EXPECT_EQ(std::getc(in), 'y');
  std::fclose(in);
  std::fclose(out);
}

struct AnswerCase {
  const char* input;
  int answer;
};

TEST(MessageBoxTest, YesIsYOrYesOrHaiAnythingElseIsNo) {
  const std::string longYes = "y" + std::string(100, ' ') + "\n";
  const AnswerCase cases[] = {
      {"y\n", IDYES},
      {"Y\n", IDYES},
      {"yes\n", IDYES},
      {"YeS\n", IDYES},
      {"はい\n", IDYES},
      {"  yes \t\n", IDYES},
      {"y\r\n", IDYES},
      {"\xE3\x80\x80はい\xE3\x80\x80\n", IDYES},  // ideographic blanks around
      {"y", IDYES},                               // the end of input ends the line
      {"n\n", IDNO},
      {"no\n", IDNO},
      {"\n", IDNO},
      {"", IDNO},
      {"yess\n", IDNO},
      {"y y\n", IDNO},
      {"いいえ\n", IDNO},
      {"ｙ\n", IDYES},  // full-width, as everywhere in the line
      {"ｙｅｓ\n", IDYES},
      {"ＹＥｓ\n", IDYES},
      {"ｎ\n", IDNO},
      {"ｙｅｓｓ\n", IDNO},
      {"\xE3\x80\x80\n", IDNO},  // an ideographic blank alone
      {"\ny\n", IDNO},           // only the first line counts
      {longYes.c_str(), IDNO},   // too long to be an answer, whatever it holds
  };
  for (const AnswerCase& c : cases) {
    std::string written;
    EXPECT_EQ(RunBox(c.input, u"q", u"Quillmark", MB_YESNO, &written), c.answer) << "input: " << c.input;
  }
}

int g_handlerCalls = 0;
int CountingHandler(const char16_t*, const char16_t*, uint32_t) {
  ++g_handlerCalls;
  return IDYES;
}

// On the desktop: a stand-in "zenity" first on PATH writes its arguments, one a line, and
// answers OK. An error box carries the store's reason beneath its text, in one window; no other
// box does.
TEST(MessageBoxTest, AWindowHasTheBoxsIconAndAnErrorTheStoresReason) {
  ScopedDataHome scratch;
  const std::string program = scratch.path() + "/zenity";
  const std::string recorded = scratch.path() + "/arguments";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << recorded << "'\nexit \"$ZENITY_OK\"\n";
  chmod(program.c_str(), 0755);
  ScopedVariable path("PATH", (scratch.path() + ":/usr/bin:/bin").c_str());
  ScopedVariable form("QUILLMARK_DIALOGS", "window");
  ScopedVariable display("DISPLAY", ":0");
  struct {
    uint32_t type;
    const char* reason;  // what the store gave
    const char* mode;
    const char* text;
  } const cases[] = {
      {MB_OK | MB_ICONERROR, "/x: Permission denied", "--error", "--text=登録に失敗しました。\n/x: Permission denied"},
      {MB_OK | MB_ICONERROR, "", "--error", "--text=登録に失敗しました。"},
      {MB_OK | MB_ICONWARNING, "/x: Permission denied", "--warning", "--text=登録に失敗しました。"},
      {MB_OK, "/x: Permission denied", "--info", "--text=登録に失敗しました。"},
  };
  for (const auto& c : cases) {
    std::remove(recorded.c_str());
    EXPECT_EQ(MessageBoxWithReason(nullptr, u"登録に失敗しました。", u"Quillmark", c.type, c.reason), IDOK);
    std::ostringstream arguments;
    arguments << std::ifstream(recorded).rdbuf();
    EXPECT_TRUE(arguments.str().starts_with(std::string(c.mode) + "\n")) << arguments.str();
    // The text is the last argument: one window, its lines the message and the reason.
    EXPECT_TRUE(arguments.str().ends_with(std::string(c.text) + "\n")) << arguments.str();
  }
}

TEST(MessageBoxTest, TheHandlerReplacesTheTerminal) {
  SetMessageBoxHandler(CountingHandler);
  EXPECT_EQ(MessageBoxW(nullptr, u"q", u"Quillmark", MB_YESNO), IDYES);
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(g_handlerCalls, 1);
}

}  // namespace
