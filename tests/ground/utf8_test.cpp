// The conversions between UTF-8 and UTF-16: valid text both ways, and invalid input replaced as
// ICU does it (one U+FFFD per maximal subpart, Unicode's recommended practice), checked against
// ICU itself on every short sequence made of the octets where the rules change.
#include "ground/utf8.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <vector>

namespace {

std::u16string IcuFromUtf8(std::string_view text) {
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  std::u16string result(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()), length, &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  return result;
}

std::string IcuToUtf8(std::u16string_view text) {
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  const auto* source = reinterpret_cast<const UChar*>(text.data());
  u_strToUTF8WithSub(nullptr, 0, &length, source, static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  std::string result(static_cast<size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(result.data(), length, &length, source, static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                     &status);
  return result;
}

struct FromCase {
  const char* utf8;
  std::u16string utf16;
};

const FromCase FromCases[] = {
    {"", u""},
    {"Meeting@Room3", u"Meeting@Room3"},
    {"会議＠第３会議室", u"会議＠第３会議室"},
    {"\xF0\x9F\x93\x85 cal", u"\U0001F4C5 cal"},  // outside the BMP: a surrogate pair
    // Unicode's own example: F1 80 80 | E1 80 | C2 | 80 | 80 BF are the maximal subparts.
    {"a\xF1\x80\x80\xE1\x80\xC2"
     "b\x80"
     "c\x80\xBF"
     "d",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    {"\xC0\x80", u"\uFFFD\uFFFD"},                      // an overlong NUL: C0 is never a lead
    {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong: E0 needs A0..BF next
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    {"\xE3\x81", u"\uFFFD"},                            // cut off at the end: one subpart
    {"bad \xFF byte", u"bad \uFFFD byte"},
};

TEST(Utf8Test, FromUtf8Table) {
  for (const FromCase& c : FromCases) EXPECT_EQ(FromUtf8(c.utf8), c.utf16) << c.utf8;
}

TEST(Utf8Test, ToUtf8ReplacesLoneSurrogates) {
  EXPECT_EQ(ToUtf8(u"会議 \U0001F4C5"), "会議 \xF0\x9F\x93\x85");
  EXPECT_EQ(ToUtf8(u"lone \xD800 and \xDC00 end \xD83D"), "lone \uFFFD and \uFFFD end \uFFFD");
  EXPECT_EQ(ToUtf8(std::u16string(u"\0x", 2)), std::string("\0x", 2));
}

// Every sequence of up to four octets drawn from those where a rule changes, beside every
// sequence of one or two octets: the same units as ICU gives.
TEST(Utf8Test, FromUtf8AgreesWithIcu) {
  const std::vector<unsigned char> edges = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                            0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  for (int first = 0; first < 256; ++first)
    for (int second = -1; second < 256; ++second) {
      std::string text(1, static_cast<char>(first));
      if (second >= 0) text += static_cast<char>(second);
      ASSERT_EQ(FromUtf8(text), IcuFromUtf8(text)) << first << " " << second;
    }
  for (unsigned char a : edges)
    for (unsigned char b : edges)
      for (unsigned char c : edges)
        for (unsigned char d : edges) {
          const std::string text = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                    static_cast<char>(d)};
          ASSERT_EQ(FromUtf8(text), IcuFromUtf8(text)) << int{a} << " " << int{b} << " " << int{c} << " " << int{d};
          ASSERT_EQ(FromUtf8(text.substr(0, 3)), IcuFromUtf8(text.substr(0, 3)));
        }
}

TEST(Utf8Test, ToUtf8AgreesWithIcu) {
  for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const std::u16string one(1, static_cast<char16_t>(unit));
    ASSERT_EQ(ToUtf8(one), IcuToUtf8(one)) << static_cast<uint32_t>(unit);
  }
  const char16_t edges[] = {0x41, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000};
  for (char16_t a : edges)
    for (char16_t b : edges) {
      const std::u16string two = {a, b};
      ASSERT_EQ(ToUtf8(two), IcuToUtf8(two)) << int{a} << " " << int{b};
    }
}

}  // namespace
