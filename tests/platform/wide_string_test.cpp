// The wide-string routines: the "%02d" scan, the bounded formatted print, and copy, append and
// compare, each checked unit by unit against what it may write.
#include "platform/wide_string.h"

#include <gtest/gtest.h>

#include <string>

#include "support/canvas.h"

namespace {

// ---------------------------------------------------------------------------------------------
// ScanTwoDigits, the "%02d" scan

TEST(ScanTwoDigitsTest, Table) {
  // result is the count of values converted, as sscanf returns. value is checked against 77 so
  // that a failed scan is seen to leave it untouched.
  struct Case {
    const char16_t* text;
    int result;
    int value;  // after the call; 77 is the value it started with
  };
  // "123" reads only "12", and "7x" stops at the letter. A leading blank or sign fails, where
  // sscanf's %d would skip the blank and take the sign.
  const Case cases[] = {
      {u"12", 1, 12}, {u"09", 1, 9},    {u"00", 1, 0}, {u"99", 1, 99}, {u"123", 1, 12},  // at most two digits
      {u"7", 1, 7},  // one digit before the terminator
      {u"7x", 1, 7},  {u"x7", 0, 77},   {u"", 0, 77},  {u" 7", 0, 77}, {u"-7", 0, 77},
      {u"+7", 0, 77}, {u"０７", 0, 77},  // full-width digits are folded before, never here
  };
  for (const Case& c : cases) {
    int value = 77;
    EXPECT_EQ(ScanTwoDigits(c.text, &value), c.result) << testing::PrintToString(c.text);
    EXPECT_EQ(value, c.value) << testing::PrintToString(c.text);
  }
}

// ---------------------------------------------------------------------------------------------
// snwprintf16

TEST(Snwprintf16Test, Table) {
  // Each print is a captureless lambda, so a single table can call snwprintf16 with argument types
  // that vary by row. result is the count of units written without the terminator, or -1 when the
  // output was cut.
  struct Case {
    const char* what;
    size_t count;
    int (*print)(char16_t* buffer, size_t count);
    const char16_t* text;  // the buffer afterwards
    int result;
  };
  // The width counts a minus sign, and zero padding goes after it: %02d of -5 is already two
  // units, and %04d of -5 gives "-005". With count 4, "x%04d" of 2024 keeps "x20" and the
  // terminator. With count 1, only the terminator fits.
  const Case cases[] = {
      {"%s", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"[%s]", u"件名"); }, u"[件名]", 4},
      {"%s of null", 16,
       [](char16_t* b, size_t n) { return snwprintf16(b, n, u"[%s]", static_cast<const char16_t*>(nullptr)); }, u"[]",
       2},
      {"%d", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%d/%d", 42, -7); }, u"42/-7", 5},
      {"%d of 0", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%d", 0); }, u"0", 1},
      {"%d of INT_MIN", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%d", -2147483647 - 1); },
       u"-2147483648", 11},
      {"%02d", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%02d:%02d", 5, 30); }, u"05:30", 5},
      {"%02d wider", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%02d", 123); }, u"123", 3},
      {"%02d negative", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%02d", -5); }, u"-5", 2},
      {"%04d", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%04d/%04d", 2024, 7); }, u"2024/0007", 9},
      {"%04d negative", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%04d", -5); }, u"-005", 4},
      {"%4d", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%4d", 7); }, u"   7", 4},
      {"%%", 16, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"100%%"); }, u"100%", 4},
      {"mixed", 32,
       [](char16_t* b, size_t n) { return snwprintf16(b, n, u"開始：%04d/%02d/%02d %s\n", 2024, 6, 10, u"x"); },
       u"開始：2024/06/10 x\n", 16},
      // The bound counts the terminator: count - 1 units fit.
      {"exact fit", 4, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%s", u"abc"); }, u"abc", 3},
      {"cut text", 4, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"%s", u"abcd"); }, u"abc", -1},
      {"cut number", 4, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"x%04d", 2024); }, u"x20", -1},
      {"cut literal", 3, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"終日：%s", u"はい"); }, u"終日", -1},
      {"count 1", 1, [](char16_t* b, size_t n) { return snwprintf16(b, n, u"a"); }, u"", -1},
  };
  for (const Case& c : cases) {
    // Every row starts from a fresh canvas. The terminator the print writes ends the text read
    // back, and every unit from index count on must still be the canvas fill.
    std::u16string canvas = Canvas();
    int result = c.print(canvas.data(), c.count);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(std::u16string(canvas.c_str()), c.text) << c.what;
    EXPECT_EQ(canvas.substr(c.count), std::u16string(CanvasSize - c.count, u'#')) << c.what << ": wrote past the bound";
  }
}

// With count 0 there is no room even for the terminator. The call must return -1 and leave every
// unit of the canvas as it was.
TEST(Snwprintf16Test, CountZeroWritesNothing) {
  std::u16string canvas = Canvas();
  EXPECT_EQ(snwprintf16(canvas.data(), 0, u"abc"), -1);
  EXPECT_EQ(canvas, Canvas());
}

// ---------------------------------------------------------------------------------------------
// wcsncpy16, wcslcat16, wcsicmp16

TEST(Wcsncpy16Test, PadsShortSourceAndLeavesLongOneUnterminated) {
  // Like wcsncpy, a short source is padded with zeros up to the count, and a long one fills the
  // count exactly with no terminator. The length-taking constructor keeps the embedded zeros. The
  // fifth unit still holding '#' shows that nothing was written past four units.
  std::u16string canvas = Canvas();
  wcsncpy16(canvas.data(), u"ab", 4);
  EXPECT_EQ(canvas.substr(0, 5), std::u16string(u"ab\0\0#", 5));

  canvas = Canvas();
  wcsncpy16(canvas.data(), u"abcdef", 4);
  EXPECT_EQ(canvas.substr(0, 5), u"abcd#");
}

// size is the whole buffer, text already there and terminator included, as with strlcat. For "ab"
// plus "cd", size 4 leaves room for one more unit, giving "abc". Size 3 is full already, so "ab"
// stays. "" plus "件名" at size 2 keeps one unit.
TEST(Wcslcat16Test, Table) {
  struct Case {
    const char16_t* start;
    const char16_t* source;
    size_t size;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"ab", u"cd", 16, u"abcd"}, {u"ab", u"cd", 5, u"abcd"},  // exactly fits with its terminator
      {u"ab", u"cd", 4, u"abc"},                                // what does not fit is dropped
      {u"ab", u"cd", 3, u"ab"},    {u"", u"件名", 2, u"件"},   {u"", u"", 1, u""},
  };
  for (const Case& c : cases) {
    std::u16string canvas = Canvas();
    // Only the start text and its terminator are written, so the canvas fill after them shows any
    // write past size.
    wcscpy16(canvas.data(), c.start);
    wcslcat16(canvas.data(), c.source, c.size);
    const std::string call = "wcslcat16(" + testing::PrintToString(c.start) + ", " + testing::PrintToString(c.source) +
                             ", " + std::to_string(c.size) + ")";
    EXPECT_EQ(std::u16string(canvas.c_str()), c.text) << call;
    EXPECT_EQ(canvas.substr(c.size), std::u16string(CanvasSize - c.size, u'#')) << call << ": wrote past the bound";
  }
}

// The fresh canvas holds no terminator within the first four units. The append must change
// nothing, neither here nor with size 0.
TEST(Wcslcat16Test, UnterminatedDestinationIsLeftAlone) {
  std::u16string canvas = Canvas();
  wcslcat16(canvas.data(), u"x", 4);
  EXPECT_EQ(canvas, Canvas());
  wcslcat16(canvas.data(), u"x", 0);
  EXPECT_EQ(canvas, Canvas());
}

// Only the sign of the result is checked, so any magnitude the routine returns passes.
TEST(Wcsicmp16Test, Table) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  };
  // Folding to lower case puts '_' (0x5F) before 'a' (0x61). Upper-case folding would put it after
  // 'A' (0x41). Full-width Ａ (U+FF21) and ａ (U+FF41) are not folded, so the first sorts lower.
  const Case cases[] = {
      {u"/c", u"/C", 0},
      {u"/A:ON", u"/a:on", 0},
      {u"", u"", 0},
      {u"a", u"b", -1},
      {u"B", u"a", +1},
      {u"ab", u"a", +1},
      {u"a", u"ab", -1},
      {u"_", u"A", -1},       // letters compare as lower case, as the C
                              // library does
      {u"Ａ", u"ａ", -1},     // only ASCII letters are folded
      {u"\uFF41", u"a", +1},  // compared as unsigned units
  };
  for (const Case& c : cases) {
    int result = wcsicmp16(c.a, c.b);
    // Maps any result to -1, 0 or +1.
    int sign = (result > 0) - (result < 0);
    EXPECT_EQ(sign, c.sign) << "wcsicmp16(" << testing::PrintToString(c.a) << ", " << testing::PrintToString(c.b)
                            << ")";
  }
}

}  // namespace
