// Controls replaced by U+FFFD, unit by unit, before a text is shown, printed or stored.
#include "ground/display_text.h"

#include "ground/utf8.h"

namespace {

bool IsBidirectionalControl(char16_t unit) {
  return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

// Tab is never replaced and line feed only on a single line; C0, DEL and C1 are always replaced,
// and the bidirectional controls everywhere but in stored text.
bool IsReplaced(char16_t unit, TextUse use) {
  if (unit == u'\t') return false;
  if (unit == u'\n') return use != TextUse::Shown;
  if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) return true;
  return use != TextUse::Stored && IsBidirectionalControl(unit);
}

}  // namespace

std::u16string ReplaceControls(std::u16string_view text, TextUse use) {
  std::u16string replaced(text);
  // A surrogate unit is never a control, so pairs pass through, and the length never changes.
  for (char16_t& unit : replaced)
    if (IsReplaced(unit, use)) unit = u'\uFFFD';
  return replaced;
}

std::string DisplayUtf8(const char16_t* text) {
  return text == nullptr ? std::string() : ToUtf8(ReplaceControls(text, TextUse::Shown));
}

std::string DisplayLine(std::string_view text) { return ToUtf8(ReplaceControls(FromUtf8(text), TextUse::Line)); }
