// Width folding: LCMapStringW with LCMAP_HALFWIDTH, which units it folds, how far it reads and
// writes, and the mappings it refuses.
#include "platform/locale_map.h"

#include <gtest/gtest.h>

#include <string>

#include "support/canvas.h"

namespace {

TEST(LCMapStringWTest, Table) {
  struct Case {
    const char16_t* source;
    int sourceLength;
    int capacity;
    int written;
    std::u16string destination;  // the canvas afterwards, up to the first unit never written
  };
  const Case cases[] = {
      // U+FF01..U+FF5E fold to U+0021..U+007E, the ideographic space to a blank.
      {u"０１２３４５６７８９", 10, 21, 10, u"0123456789"},
      {u"\uFF01\uFF5E\uFF21\uFF41\u3000", 5, 11, 5, u"!~Aa "},
      // Just outside the range, and everything else, is copied unchanged.
      {u"\uFF00\uFF5F\u3001\u00A0a9", 6, 13, 6, u"\uFF00\uFF5F\u3001\u00A0a9"},
      {u"日付ｱ", 3, 7, 3, u"日付ｱ"},
      // Only sourceLength units are read; -1 reads up to and including the terminator.
      {u"１２３４", 2, 5, 2, u"12"},
      {u"１２", -1, 5, 3, std::u16string(u"12\0", 3)},
      // The capacity bounds the writing; nothing fits into a capacity of 0.
      {u"１２３４", 4, 2, 2, u"12"},
      {u"１２３４", 4, 0, 0, u""},
      {u"", 0, 5, 0, u""},
  };
  for (const Case& c : cases) {
    std::u16string canvas = Canvas();
    int written =
        LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_HALFWIDTH, c.source, c.sourceLength, canvas.data(), c.capacity);
    const std::string call = "LCMapStringW(" + testing::PrintToString(c.source) + ", " +
                             std::to_string(c.sourceLength) + ", capacity " + std::to_string(c.capacity) + ")";
    EXPECT_EQ(written, c.written) << call;
    EXPECT_EQ(canvas.substr(0, canvas.find(u'#')), c.destination) << call;
  }
}

TEST(LCMapStringWTest, OtherMappingsAreRefused) {
  std::u16string canvas = Canvas();
  EXPECT_EQ(LCMapStringW(LOCALE_USER_DEFAULT, 0x00000100 /* lower case */, u"ＡＢ", 2, canvas.data(), 5), 0);
  EXPECT_EQ(canvas, Canvas());
}

}  // namespace
