// Tests of the pattern tokenizer: pattern text to token list, the escape decoder, and the limits
// of class text and brace bounds.
#include "pattern/tokenizer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

constexpr const char* TokenNames[] = {
    "Literal",
    "OpenParen",
    "CloseParen",
    "RepeatStarLazy",
    "RepeatPlusLazy",
    "RepeatOptionalLazy",
    "RepeatBracesLazy",
    "RepeatStar",
    "RepeatPlus",
    "RepeatOptional",
    "OpenBrace",
    "RepeatBraces",
    "Dot",
    "OpenBracket",
    "Class",
    "Caret",
    "Dollar",
    "Bar",
    "Backslash",
    "End",
};
static_assert(std::size(TokenNames) == static_cast<size_t>(TokenKind::End) + 1, "one name per TokenKind");

std::string dumpToken(const PatternScanner& scanner) {
  std::string dump = TokenNames[static_cast<int>(scanner.token)];
  switch (scanner.token) {
    case TokenKind::Literal: return dump + " " + dumpText(scanner.tokenChar);
    case TokenKind::Class: return dump + " [" + dumpText(scanner.classText) + "]";
    case TokenKind::RepeatBraces:
    case TokenKind::RepeatBracesLazy:
      return dump + " " + std::to_string(scanner.repeatMin) + "," + std::to_string(scanner.repeatMax);
    default: return dump;
  }
}

// The tokens of pattern up to End, as "Literal a, RepeatStar, End". Checks on the way what holds
// for every token: the second unit of tokenChar is zero, and once End is given the cursor stays
// on the terminating zero and End comes again.
std::string tokenize(const std::u16string& pattern) {
  PatternScanner scanner{};
  scanner.cursor = pattern.c_str();
  std::string dump;
  for (int count = 0; count < 100; ++count) {
    nextToken(&scanner);
    EXPECT_EQ(scanner.tokenChar[1], 0) << dump;
    if (!dump.empty()) dump += ", ";
    dump += dumpToken(scanner);
    if (scanner.token == TokenKind::End) {
      EXPECT_EQ(scanner.cursor, pattern.c_str() + pattern.size()) << dump;
      nextToken(&scanner);
      EXPECT_EQ(scanner.token, TokenKind::End) << dump;
      EXPECT_EQ(scanner.cursor, pattern.c_str() + pattern.size()) << dump;
      return dump;
    }
  }
  return dump + ", ... (no End)";
}

struct TokenCase {
  std::u16string pattern;
  std::string tokens;
};

const TokenCase TokenCases[] = {
    {u"", "End"},
    {u"ab", "Literal a, Literal b, End"},
    {u"-,c\uFF10", "Literal -, Literal ,, Literal c, Literal \\uFF10, End"},
    {u"(a|b)", "OpenParen, Literal a, Bar, Literal b, CloseParen, End"},
    {u"^a$", "Caret, Literal a, Dollar, End"},
    // Quantifiers: the two-unit lazy forms win over their one-unit greedy forms.
    {u"a*?", "Literal a, RepeatStarLazy, End"},
    {u"a??", "Literal a, RepeatOptionalLazy, End"},
    {u"a+?b+", "Literal a, RepeatPlusLazy, Literal b, RepeatPlus, End"},
    {u"a*b?", "Literal a, RepeatStar, Literal b, RepeatOptional, End"},
    {u"a???", "Literal a, RepeatOptionalLazy, RepeatOptional, End"},
    // Brace bounds.
    {u"x{2,5}", "Literal x, RepeatBraces 2,5, End"},
    {u"x{3}", "Literal x, RepeatBraces 3,3, End"},
    {u"x{3,}", "Literal x, RepeatBraces 3,0, End"},
    {u"x{,4}", "Literal x, RepeatBraces 0,4, End"},
    {u"x{}", "Literal x, RepeatBraces 0,0, End"},
    {u"x{,}", "Literal x, RepeatBraces 0,0, End"},
    {u"x{1,2}?", "Literal x, RepeatBracesLazy 1,2, End"},
    {u"x{ 2 , 3 }", "Literal x, RepeatBraces 2,3, End"},
    {u"x{2a}", "Literal x, RepeatBraces 2,2, End"},
    {u"x{1,2,3}", "Literal x, RepeatBraces 1,23, End"},
    {u"x{2", "Literal x, End"},
    {u"x{", "Literal x, End"},
    {u"x{2,", "Literal x, End"},
    // Bounds beyond the 32-bit range stay at its largest value.
    {u"x{99999999999}", "Literal x, RepeatBraces 2147483647,2147483647, End"},
    {u"x{1,2147483648}", "Literal x, RepeatBraces 1,2147483647, End"},
    {u"x{2147483647}", "Literal x, RepeatBraces 2147483647,2147483647, End"},
    // Bracket classes.
    {u"[", "End"},
    {u"[abc", "End"},
    {u"[]", "End"},
    {u"[^]", "End"},
    {u"[abc]", "Class [abc], End"},
    {u"[]a]", "Class []a], End"},
    {u"[^]a]", "Class [^]a], End"},
    {u"[^a]", "Class [^a], End"},
    {u"[a^]", "Class [a^], End"},
    {u"[a[b-]", "Class [a[b-], End"},
    {u"[a\\]b]", "Class [a]b], End"},
    {u"[\\d_]", "Class [\\d_], End"},
    {u"[\\D\\S\\W\\s\\w]", "Class [\\D\\S\\W\\s\\w], End"},
    {u"[\\\\]", "Class [\\\\], End"},
    {u"[\\t]", "Class [\\u0009], End"},
    {u"[\\x41-\\x5A]", "Class [A-Z], End"},
    {u"[\\xZ]", "Class [Z], End"},
    {u"[a\\-z]", "Class [a-z], End"},
    {u"[\\^a]", "Class [^a], End"},
    {u"[\\s\u3000]", "Class [\\s\\u3000], End"},
    {u"[a\\", "End"},
    {u"[\\x", "End"},
    {u"[\\x4", "End"},
    // "." and the escapes outside brackets.
    {u".", "Class [\\u0009 -\\uFFFD], End"},
    {u"\\d", "Class [0-9], End"},
    {u"\\D", "Class [^0-9], End"},
    {u"\\w\\W", "Class [0-9a-zA-Z_], Class [^0-9a-zA-Z_], End"},
    {u"\\s", "Class [\\u0009\\u000D\\u000A ], End"},
    {u"\\S", "Class [^\\u0009\\u000D\\u000A ], End"},
    {u"\\.", "Literal ., End"},
    {u"\\\\", "Literal \\, End"},
    {u"\\n\\r\\t\\N\\R\\T",
     "Literal \\u000A, Literal \\u000D, Literal \\u0009, Literal \\u000A, Literal \\u000D, "
     "Literal \\u0009, End"},
    {u"\\x41", "Literal A, End"},
    {u"\\u30A2", "Literal \\u30A2, End"},
    {u"\\x4G", "Literal \\u0004, Literal G, End"},
    {u"\\uABCDE", "Literal \\uABCD, Literal E, End"},
    {u"\\x00", "Class [], End"},
    {u"\\xZ", "Class [], Literal Z, End"},
    {u"\\(\\*\\[", "Literal (, Literal *, Literal [, End"},
    // Left open by the dialect, settled here: a hexadecimal escape cut off by the end of the
    // pattern is the empty text; a backslash as the last unit stays Backslash; closers that
    // close nothing are literal characters ("}?" as "}" and then "?").
    {u"\\x", "Class [], End"},
    {u"\\u", "Class [], End"},
    {u"a\\", "Literal a, Backslash, End"},
    {u"a]", "Literal a, Literal ], End"},
    {u"a}", "Literal a, Literal }, End"},
    {u"a}?", "Literal a, Literal }, RepeatOptional, End"},
    {u"a}??", "Literal a, Literal }, RepeatOptionalLazy, End"},
    {u"[a]]", "Class [a], Literal ], End"},
    {u"x{2}}", "Literal x, RepeatBraces 2,2, Literal }, End"},
};

TEST(TokenizerTest, TokenSequences) {
  for (const TokenCase& row : TokenCases) {
    const std::string pattern = dumpText(row.pattern.c_str());
    EXPECT_EQ(tokenize(row.pattern), row.tokens) << "pattern " << pattern;
  }
}

// Class text keeps its first 255 units; the class is still read to its "]" and nothing is written
// past classText (the fields behind it keep what they held).
TEST(TokenizerTest, LongClassTextIsCutAtItsCapacity) {
  std::u16string body;
  for (int unit = 0; unit < 300; ++unit) body += static_cast<char16_t>(u'a' + unit % 26);
  const std::u16string pattern = u"[" + body + u"\\w]b";
  PatternScanner scanner{};
  scanner.repeatMin = 11;
  scanner.repeatMax = 22;
  scanner.cursor = pattern.c_str();
  nextToken(&scanner);
  ASSERT_EQ(scanner.token, TokenKind::Class);
  EXPECT_EQ(std::u16string(scanner.classText), body.substr(0, ClassTextCapacity - 1));
  EXPECT_EQ(scanner.repeatMin, 11);
  EXPECT_EQ(scanner.repeatMax, 22);
  EXPECT_EQ(scanner.cursor, pattern.c_str() + pattern.size() - 1);
  nextToken(&scanner);
  EXPECT_EQ(dumpToken(scanner), "Literal b");
}

// Tokens without data of their own leave the class text and the bounds of earlier tokens alone.
TEST(TokenizerTest, DataOfEarlierTokensStays) {
  const std::u16string pattern = u"[xy]a{2,3}b";
  PatternScanner scanner{};
  scanner.cursor = pattern.c_str();
  for (int token = 0; token < 4; ++token) nextToken(&scanner);
  EXPECT_EQ(dumpToken(scanner), "Literal b");
  EXPECT_EQ(std::u16string(scanner.classText), u"xy");
  EXPECT_EQ(scanner.repeatMin, 2);
  EXPECT_EQ(scanner.repeatMax, 3);
}

struct EscapeCase {
  std::u16string escape;
  bool expand;
  std::u16string text;  // what decodeEscape writes
  int length;           // units from the backslash to the returned position
};

const EscapeCase EscapeCases[] = {
    {u"\\d", false, u"\\d", 2},        {u"\\D", false, u"\\D", 2},
    {u"\\s", false, u"\\s", 2},        {u"\\S", false, u"\\S", 2},
    {u"\\w", false, u"\\w", 2},        {u"\\W", false, u"\\W", 2},
    {u"\\\\", false, u"\\\\", 2},      {u"\\d", true, u"0-9", 2},
    {u"\\D", true, u"^0-9", 2},        {u"\\w", true, u"0-9a-zA-Z_", 2},
    {u"\\W", true, u"^0-9a-zA-Z_", 2}, {u"\\s", true, u"\t\r\n ", 2},
    {u"\\S", true, u"^\t\r\n ", 2},    {u"\\\\", true, u"\\", 2},
    {u"\\n", false, u"\n", 2},         {u"\\R", true, u"\r", 2},
    {u"\\t", true, u"\t", 2},          {u"\\q", true, u"q", 2},
    {u"\\-", false, u"-", 2},          {u"\\]", false, u"]", 2},
    {u"\\x41", true, u"A", 4},         {u"\\X7e", true, u"~", 4},
    {u"\\x4G", false, u"\u0004", 3},   {u"\\x414", true, u"A", 4},
    {u"\\u30a2", true, u"\u30A2", 6},  {u"\\U30A", true, u"\u030A", 5},
    {u"\\uABCDE", true, u"\uABCD", 6}, {u"\\uFFFF", true, u"\uFFFF", 6},
    {u"\\x00", true, u"", 4},          {u"\\u0000", true, u"", 6},
    {u"\\xZ", true, u"", 2},           {u"\\x", true, u"", 2},
    {u"\\u", false, u"", 2},
};

TEST(TokenizerTest, DecodeEscape) {
  for (const EscapeCase& row : EscapeCases) {
    char16_t out[EscapeTextCapacity];  // exactly the documented size, so an overrun shows under ASan
    const char16_t* after = decodeEscape(row.escape.c_str(), out, row.expand);
    EXPECT_EQ(dumpText(out), dumpText(row.text.c_str())) << dumpText(row.escape.c_str()) << " expand " << row.expand;
    EXPECT_EQ(after - row.escape.c_str(), row.length) << dumpText(row.escape.c_str()) << " expand " << row.expand;
  }
}

TEST(TokenizerTest, TableHoldsTheMarks) {
  EXPECT_EQ(std::u16string(g_tokenTable[NegationMark]), u"^");
  EXPECT_EQ(std::u16string(g_tokenTable[RangeMark]), u"-");
  EXPECT_EQ(std::u16string(g_tokenTable[EscapeMark]), u"\\");
  EXPECT_EQ(std::u16string(g_tokenTable[BoundSeparator]), u",");
  EXPECT_EQ(std::u16string(g_tokenTable[static_cast<int>(TokenKind::End)]), u"");
}

}  // namespace
