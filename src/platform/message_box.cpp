#include "platform/message_box.h"

#include <string>
#include <string_view>

#include "platform/dialog.h"
#include "platform/utf8.h"

namespace {

MessageBoxHandler g_handler = nullptr;

// A line longer than this is no yes, whatever it holds; the longest yes is a few octets.
constexpr size_t MaxAnswerOctets = 64;

constexpr const char* Prompt = "[y/N] ";
constexpr std::string_view IdeographicSpace = "\xE3\x80\x80";  // U+3000, a blank typed in Japanese input

// One line of input without its line feed; empty at the end of input and for a line longer than
// MaxAnswerOctets, which is read to its end all the same.
std::string ReadAnswer(FILE* input) {
  std::string answer;
  bool tooLong = false;
  for (int c; (c = std::getc(input)) != EOF && c != '\n';) {
    if (answer.size() == MaxAnswerOctets) tooLong = true;
    else answer += static_cast<char>(c);
  }
  return tooLong ? std::string() : answer;
}

std::string_view TrimBlanks(std::string_view text) {
  static constexpr std::string_view Blanks[] = {" ", "\t", "\r", IdeographicSpace};
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view blank : Blanks) {
      if (text.starts_with(blank)) {
        text.remove_prefix(blank.size());
        trimmed = true;
      }
      if (text.ends_with(blank)) {
        text.remove_suffix(blank.size());
        trimmed = true;
      }
    }
  }
  return text;
}

bool IsYes(const std::string& answer) {
  std::string folded(TrimBlanks(answer));
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded == "y" || folded == "yes" || folded == "\xE3\x81\xAF\xE3\x81\x84";  // はい
}

}  // namespace

std::u16string DisplayText(std::u16string_view text) {
  std::u16string shown(text);
  for (char16_t& unit : shown) {
    const bool c0 = unit < 0x20 && unit != u'\n' && unit != u'\t';
    if (c0 || (unit >= 0x7F && unit <= 0x9F)) unit = u'\uFFFD';
  }
  return shown;
}

int TerminalMessageBox(FILE* output, FILE* input, const char16_t* text, const char16_t* caption, uint32_t type) {
  std::string message;
  if (caption != nullptr) message = ToUtf8(DisplayText(caption)) + ": ";
  message += ToUtf8(DisplayText(text == nullptr ? u"" : text));
  if (message.empty() || message.back() != '\n') message += '\n';
  std::fputs(message.c_str(), output);
  if (type != MB_YESNO) {
    std::fflush(output);
    return IDOK;
  }
  std::fputs(Prompt, output);
  std::fflush(output);
  return IsYes(ReadAnswer(input)) ? IDYES : IDNO;
}

int MessageBoxW(HWND /*owner*/, const char16_t* text, const char16_t* caption, uint32_t type) {
  if (g_handler != nullptr) return g_handler(text, caption, type);
  if (ChooseBoxForm(CurrentDialogSetting()) == BoxForm::Window) {
    const int answer = WindowMessageBox(DialogProgram, text, caption, type);
    if (answer != NoWindow) return answer;  // otherwise the terminal, so that nothing is lost
  }
  return TerminalMessageBox(stderr, stdin, text, caption, type);
}

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler = handler; }
