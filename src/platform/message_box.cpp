// The message box: the test seam's handler, else a zenity window, else the terminal box with its
// typed answer.
#include "platform/message_box.h"

#include <cassert>
#include <optional>
#include <string>
#include <string_view>

#include "ground/display_text.h"
#include "ground/text_rules.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "host/dialog.h"
#include "host/held_signals.h"
#include "platform/locale_map.h"
#include "platform/wide_string.h"

namespace {

MessageBoxHandler g_handler = nullptr;

// A line longer than this is no yes, whatever it holds; the longest yes is a few octets.
constexpr size_t MaxAnswerOctets = 64;

// The answer hint after a question; y, yes and はい answer Yes in every language.
constexpr const char* Prompt = CatalogueText("[y/N] ");

// One typed answer: the line without its line feed, and whether the line feed was there.
struct Answer {
  std::string text;  // empty when the line is longer than MaxAnswerOctets
  bool ended;        // false at the end of input and for a line cut off at the bound
};

// Reads one line, but never more than MaxAnswerOctets + 1 octets: input that runs past the bound
// without a line feed (a stream with no end, such as /dev/zero) is no answer, at once.
Answer ReadAnswer(FILE* input) {
  Answer answer{{}, false};
  for (int c; (c = std::getc(input)) != EOF;) {
    if (c == '\n') {
      answer.ended = true;
      break;
    }
    if (answer.text.size() == MaxAnswerOctets) {
      answer.text.clear();
      break;
    }
    answer.text += static_cast<char>(c);
  }
  return answer;
}

// Yes is y, yes or はい, in any case and width, with blanks (the ideographic space too) around.
bool IsYes(const std::string& answer) {
  const std::u16string typed = FromUtf8(answer);
  std::u16string folded(typed.size(), u'\0');
  const int length = static_cast<int>(typed.size());
  if (length > 0) LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_HALFWIDTH, typed.data(), length, folded.data(), length);
  std::u16string trimmed(TrimBlanks(std::u16string_view(folded)));
  for (char16_t& c : trimmed) c = FoldAscii(c);
  return trimmed == u"y" || trimmed == u"yes" || trimmed == u"はい";
}

// The window's buttons and icon for the box's type.
WindowBox WindowBoxOf(uint32_t type) {
  if ((type & MB_TYPEMASK) == MB_YESNO) return WindowBox::Question;
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return WindowBox::Error;
    case MB_ICONWARNING: return WindowBox::Warning;
    default: return WindowBox::Notice;
  }
}

}  // namespace

int TerminalMessageBox(FILE* output, FILE* input, const char16_t* text, const char16_t* caption, uint32_t type) {
  assert(output != nullptr && input != nullptr);
  std::string message;
  if (caption != nullptr) message = DisplayUtf8(caption) + ": ";
  message += DisplayUtf8(text);
  if (message.empty() || message.back() != '\n') message += '\n';
  std::fputs(message.c_str(), output);
  if ((type & MB_TYPEMASK) != MB_YESNO) {
    std::fflush(output);
    return IDOK;
  }
  std::fputs(Translated(Prompt), output);
  std::fflush(output);
  const Answer answer = ReadAnswer(input);
  if (!answer.ended) {  // no line feed was typed: end the prompt's line so what follows starts afresh
    std::fputc('\n', output);
    std::fflush(output);
  }
  return IsYes(answer.text) ? IDYES : IDNO;
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
  return MessageBoxWithReason(owner, text, caption, type, std::string());
}

int MessageBoxWithReason(HWND /*owner*/, const char16_t* text, const char16_t* caption, uint32_t type,
                         const std::string& reason) {
  // A question is asked before anything is made or stored (or removed): while it waits for the
  // answer, TERM, INT and HUP may end the run.
  std::optional<EndingAllowed> endingAllowed;
  if ((type & MB_TYPEMASK) == MB_YESNO) endingAllowed.emplace();
  if (g_handler != nullptr) return g_handler(text, caption, type);
  if (ChooseBoxForm(CurrentDialogSetting()) == BoxForm::Window) {
    const WindowBox box = WindowBoxOf(type);
    std::u16string shown = text;
    if (box == WindowBox::Error && !reason.empty()) {
      if (!shown.empty() && shown.back() != u'\n') shown += u'\n';
      shown += FromUtf8(reason);
    }
    switch (WindowMessageBox(DialogProgram, shown.c_str(), caption, box)) {
      case WindowAnswer::Yes: return IDYES;
      case WindowAnswer::No: return IDNO;
      case WindowAnswer::Ok: return IDOK;
      case WindowAnswer::NoWindow: break;  // the terminal, so that nothing is lost
    }
  }
  return TerminalMessageBox(stderr, stdin, text, caption, type);
}

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler = handler; }
