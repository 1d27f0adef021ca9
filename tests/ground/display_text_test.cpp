// The one rule for controls: what each use of a text keeps and replaces, unit by unit.
#include "ground/display_text.h"

#include <gtest/gtest.h>

#include "ground/utf8.h"

namespace {

constexpr TextUse Stored = TextUse::Stored, Shown = TextUse::Shown, Line = TextUse::Line;

struct ControlCase {
  const char16_t* text;
  TextUse use;
  const char16_t* replaced;
};

// One of each kind of control the rule replaces, and U+00A0, which is text.
constexpr const char16_t* EveryKindOfControl =
    u"a\x01"
    u"b\x1B"
    u"c\x7F"
    u"d\x80"
    u"e\x85"
    u"f\x9B"
    u"g\x9F"
    u"h\xA0"
    u"i\tj";
constexpr const char16_t* EveryKindOfControlReplaced = u"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\uFFFDg\uFFFDh\xA0i\tj";

const ControlCase ControlCases[] = {
    {u"Meeting@Room3 会議", Stored, u"Meeting@Room3 会議"},
    {u"Meeting@Room3 会議", Line, u"Meeting@Room3 会議"},
    // C0 but tab, DEL and C1 in every use (U+0085 split a calendar reader's line; U+009B is a
    // terminal's CSI); U+00A0 is text.
    {EveryKindOfControl, Stored, EveryKindOfControlReplaced},
    {EveryKindOfControl, Shown, EveryKindOfControlReplaced},
    {EveryKindOfControl, Line, EveryKindOfControlReplaced},
    // Line feeds: kept only where a text has several lines; carriage returns never.
    {u"one\ntwo\r", Stored, u"one\uFFFDtwo\uFFFD"},
    {u"one\ntwo\r", Shown, u"one\ntwo\uFFFD"},
    {u"one\ntwo\r", Line, u"one\uFFFDtwo\uFFFD"},
    // The bidirectional embeddings, overrides and isolates: shown and printed as U+FFFD, stored
    // as typed; the marks and the neighbours of both ranges are text.
    {u"\u2029\u202A\u202B\u202C\u202D\u202E\u202F \u2065\u2066\u2067\u2068\u2069\u206A \u200E\u200F", Shown,
     u"\u2029\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u202F \u2065\uFFFD\uFFFD\uFFFD\uFFFD\u206A \u200E\u200F"},
    {u"\u2029\u202A\u202B\u202C\u202D\u202E\u202F \u2065\u2066\u2067\u2068\u2069\u206A \u200E\u200F", Line,
     u"\u2029\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u202F \u2065\uFFFD\uFFFD\uFFFD\uFFFD\u206A \u200E\u200F"},
    {u"\u2029\u202A\u202B\u202C\u202D\u202E\u202F \u2065\u2066\u2067\u2068\u2069\u206A \u200E\u200F", Stored,
     u"\u2029\u202A\u202B\u202C\u202D\u202E\u202F \u2065\u2066\u2067\u2068\u2069\u206A \u200E\u200F"},
    {u"", Line, u""},
};

TEST(ReplaceControlsTest, Table) {
  const char* names[] = {"Stored", "Shown", "Line"};
  for (const ControlCase& c : ControlCases)
    EXPECT_EQ(ToUtf8(ReplaceControls(c.text, c.use)), ToUtf8(c.replaced))
        << ToUtf8(c.text) << " " << names[static_cast<int>(c.use)];
}

TEST(ReplaceControlsTest, EveryUnitOneForOne) {
  // Over all 65,536 units: each use gives one unit for one; what is stored replaced is printed
  // replaced too; a line and a box differ in the line feed alone.
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const std::u16string text(1, static_cast<char16_t>(unit));
    const std::u16string stored = ReplaceControls(text, Stored), shown = ReplaceControls(text, Shown),
                         line = ReplaceControls(text, Line);
    ASSERT_EQ(stored.size() + shown.size() + line.size(), 3u) << std::hex << unit;
    EXPECT_EQ(line == shown, unit != u'\n') << std::hex << unit;
    if (stored != text) {
      EXPECT_EQ(line, stored) << std::hex << unit;
    }
  }
}

TEST(DisplayTest, TheUtf8Forms) {
  EXPECT_EQ(DisplayUtf8(nullptr), "");
  EXPECT_EQ(DisplayUtf8(u"a\x1B[2J\nb\xD800"), "a\uFFFD[2J\nb\uFFFD");  // a lone surrogate too
  EXPECT_EQ(DisplayLine("/home/\x1B]0;x\x07\n\xC2\x9B"
                        "1m\xFF"),
            "/home/\uFFFD]0;x\uFFFD\uFFFD\uFFFD1m\uFFFD");
}

}  // namespace
