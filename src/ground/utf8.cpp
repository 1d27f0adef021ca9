// UTF-16 to UTF-8 and back, one U+FFFD per maximal invalid subpart.
#include "ground/utf8.h"

#include <cstdint>

// Written here rather than taken from a library: ICU, which did this before, cost every run its
// relocation, and utfcpp's replace_invalid puts one U+FFFD for a whole bad sequence, where
// Unicode's recommended practice (ICU's, and what our tests pin) puts one per maximal subpart.

namespace {

constexpr char16_t Replacement = 0xFFFD;

// The range the second octet of a sequence with this lead octet must lie in (Unicode, table 3-7);
// the third and fourth always lie in 80..BF. Length 0: no lead octet.
struct LeadRule {
  int length;
  unsigned char low, high;
};

LeadRule RuleOf(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0, 0, 0};
}

void AppendUtf16(char32_t code, std::u16string* out) {
  if (code < 0x10000) {
    out->push_back(static_cast<char16_t>(code));
    return;
  }
  code -= 0x10000;
  out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
  out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00), &result);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(Replacement, &result);
    } else {
      AppendUtf8(unit, &result);
    }
  }
  return result;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const LeadRule rule = RuleOf(lead);
    if (rule.length == 1) {
      result.push_back(lead);
      ++i;
      continue;
    }
    // The longest prefix of a well-formed sequence is one maximal subpart: one U+FFFD for it,
    // and reading goes on at the octet that broke it.
    char32_t code = rule.length == 2 ? lead & 0x1F : rule.length == 3 ? lead & 0x0F : lead & 0x07;
    size_t taken = 1;
    while (rule.length > 0 && taken < static_cast<size_t>(rule.length) && i + taken < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + taken]);
      const bool fits = taken == 1 ? next >= rule.low && next <= rule.high : next >= 0x80 && next <= 0xBF;
      if (!fits) break;
      code = (code << 6) | (next & 0x3F);
      ++taken;
    }
    if (rule.length > 0 && taken == static_cast<size_t>(rule.length))
      AppendUtf16(code, &result);
    else
      result.push_back(Replacement);
    i += taken;
  }
  return result;
}
