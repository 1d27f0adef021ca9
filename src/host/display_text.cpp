// Controls replaced by U+FFFD before a text reaches a terminal or a window.
#include "host/display_text.h"

#include "ground/utf8.h"

std::u16string DisplayText(std::u16string_view text) {
  std::u16string shown(text);
  for (char16_t& unit : shown) {
    const bool c0 = unit < 0x20 && unit != u'\n' && unit != u'\t';
    if (c0 || (unit >= 0x7F && unit <= 0x9F)) unit = u'\uFFFD';
  }
  return shown;
}

std::string DisplayUtf8(const char16_t* text) { return text == nullptr ? std::string() : ToUtf8(DisplayText(text)); }
