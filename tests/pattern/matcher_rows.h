// The matcher's rows that more than one test reads: the searches and the class texts that
// matcher_test.cpp checks and the pieces its generated patterns are made of. char_class_test.cpp
// compiles the class texts of all of them.
#pragma once

#include <cstdint>

#include "pattern/walk_types.h"

struct SearchCase {
  const char16_t* pattern;
  const char16_t* text;
  uint32_t flags;
  const char* slots;  // "s,e" per slot from slot 0, offsets into text, "-" for null; or "none"
};

inline constexpr SearchCase SearchCases[] = {
    // Empty pattern and empty text.
    {u"", u"abc", 0, "0,0"},
    {u"", u"", 0, "none"},
    {u"a*", u"", 0, "none"},
    {u"b", u"abc", 0, "1,2"},

    // The first path in edge order wins, not the longest.
    {u"a*", u"baaa", 0, "0,0"},
    {u"a*", u"aaab", 0, "0,3"},
    {u"a*?b", u"aaab", 0, "0,4"},
    {u"a*?", u"aaa", 0, "0,0"},
    {u"a+", u"baa", 0, "1,3"},
    {u"a+?", u"aaa", 0, "0,1"},
    {u"a?", u"ab", 0, "0,1"},
    {u"a??", u"ab", 0, "0,0"},
    {u"a{2,3}", u"aaaa", 0, "0,3"},
    {u"a{2,3}?", u"aaaa", 0, "0,2"},
    {u"cat|category", u"category", 0, "0,3"},
    {u"x|cat|c", u"category", 0, "0,3"},
    {u"(a|ab)(c|bcd)", u"abcd", 0, "0,4 0,1 1,4"},
    {u"*a", u"a", 0, "0,1"},   // a loop over an absent body matches the empty string
    {u"+a", u"a", 0, "none"},  // the absent first operand of + cuts every path

    // Anchors: only line beginnings are tried; a match ends before a line break or at the end.
    {u"^b", u"a\nb", 0, "2,3"},
    {u"^b", u"ab", 0, "none"},
    {u"^b", u"a\r\n\r\nb", 0, "5,6"},
    {u"^", u"abc", 0, "0,0"},
    {u"^$", u"\nb", 0, "0,0"},      // the first position is tried whatever stands there
    {u"^$", u"a\n\nb", 0, "none"},  // an empty line inside a run of breaks is never tried
    {u"a|^b", u"xa\nb", 0, "3,4"},  // the anchor of one branch restricts the whole pattern
    {u"a^b", u"ab", 0, "none"},
    {u"(^a)", u"a", 0, "none"},
    {u"b$", u"ab\nc", 0, "1,2"},
    {u"a\\s*$", u"a \nb", 0, "0,2"},  // \s holds LF, but no edge takes it under $
    {u"a[^x]*$", u"ab\ncd", 0, "0,2"},
    {u"a[^x]*", u"ab\ncd", 0, "0,5"},
    {u"x$", u"x\r", 0, "0,1"},
    {u"x$", u"xy", 0, "none"},
    {u"(x$)", u"x", 0, "none"},

    // IgnoreCase folds ASCII capitals on Char edges only; any other flag value compares exactly.
    {u"abc", u"xABC", IgnoreCase, "1,4"},
    {u"abc", u"xABC", 0, "none"},
    {u"ABC", u"abc", IgnoreCase, "0,3"},
    {u"Z", u"z", IgnoreCase, "0,1"},
    {u"\\x41", u"a", IgnoreCase, "0,1"},
    {u"@", u"`", IgnoreCase, "none"},
    {u"\\[", u"{", IgnoreCase, "none"},
    {u"\u00E4", u"\u00C4", IgnoreCase, "none"},
    {u"\uFF41", u"\uFF21", IgnoreCase, "none"},
    {u"[a-z]", u"ABc", IgnoreCase, "2,3"},
    {u"a", u"A", 3, "none"},

    // Capture positions are written on every path tried and never undone.
    {u"(a)?ab", u"ab", 0, "0,2 0,1"},
    {u"(a)*b", u"aab", 0, "0,3 2,2"},
    {u"(a|b)*c", u"abc", 0, "0,3 2,2"},
    {u".*?(ab)c|.*", u"ababy", 0, "0,5 5,4"},
    {u"(a)(x)?", u"ab", 0, "0,1 0,1 1,-"},
    {u"(a)|b", u"b", 0, "0,1 0,-"},
    {u"((a)(b))", u"ab", 0, "0,2 0,2 0,1 1,2"},

    // A loop whose body can match the empty string runs every walk into the depth limit, which
    // ends the walk from that position before any later alternative is tried.
    {u"(a*)*", u"b", 0, "none"},
    {u"(a*)*", u"aab", 0, "none"},
    {u"(|a)*x", u"x", 0, "none"},
    {u"(a*)*|b", u"b", 0, "none"},
    {u"b|(a*)*", u"b", 0, "0,1 -,-"},
};

struct ClassCase {
  const char16_t* classText;
  char16_t ch;
  int expected;
};

inline constexpr ClassCase ClassCases[] = {
    {u"^a-z", u'A', 1},
    {u"^a-z", u'm', 0},
    {u"a-", u'a', 1},
    {u"a-", u'-', 1},
    {u"a-", u'b', 0},
    {u"-a", u'-', 1},
    {u"-a", u'a', 1},
    {u"^", u'x', 1},
    {u"^", u'\uFFFF', 1},
    {u"", u'a', 0},
    {u"0-9", u'0', 1},
    {u"0-9", u'9', 1},
    {u"0-9", u'/', 0},
    {u"0-9", u':', 0},
    {u"z-a", u'm', 0},            // a reversed range holds nothing
    {u"a-\uFFFF", u'\uFFFE', 1},  // ranges compare unsigned 16-bit units
    {u"\u3041-\u3093", u'\u3042', 1},
    {u"]a", u']', 1},
    {u"a^", u'^', 1},
    // Escapes kept in class text are expanded into classes of their own, negations included.
    {u"\\d", u'5', 1},
    {u"\\d", u'a', 0},
    {u"\\D", u'a', 1},
    {u"\\D", u'5', 0},
    {u"^\\d", u'5', 0},
    {u"^\\d", u'a', 1},
    {u"^\\D", u'5', 1},
    {u"\\s", u' ', 1},
    {u"\\s", u'\n', 1},
    {u"\\s", u'\u3000', 0},  // the ideographic space is not in \s
    {u"\\S", u' ', 0},
    {u"\\S", u'x', 1},
    {u"\\w", u'_', 1},
    {u"\\w", u'-', 0},
    {u"\\W", u'_', 0},
    {u"\\W", u'-', 1},
    {u"a\\db", u'3', 1},
    {u"a\\db", u'b', 1},
    {u"\\\\", u'\\', 1},
    {u"\\\\", u'a', 0},
    {u"\\t", u'\t', 1},
    {u"\\x41", u'A', 1},
    {u"\\-z", u'_', 1},  // the range test comes first: backslash to z
    {u"\\-z", u'-', 0},
    {u"a\\", u'\\', 1},  // a backslash at the end is itself
    // The any-character class of ".": TAB and U+0020 to U+FFFD.
    {u"\t -\uFFFD", u'\t', 1},
    {u"\t -\uFFFD", u' ', 1},
    {u"\t -\uFFFD", u'\uFFFD', 1},
    {u"\t -\uFFFD", u'\n', 0},
    {u"\t -\uFFFD", u'\r', 0},
    {u"\t -\uFFFD", u'\x1F', 0},
    {u"\t -\uFFFD", u'\uFFFE', 0},
};

// Pieces that patterns are generated from: atoms, classes, groups (empty ones too, whose loops
// run into the depth limit), every quantifier, anchors.
inline constexpr const char16_t* PatternPieces[] = {
    u"a", u"b",  u".", u"[^a]", u"\\s", u"(",     u")",   u"*",    u"*?", u"+",    u"+?",
    u"?", u"??", u"|", u"^",    u"$",   u"{1,2}", u"{2}", u"{,1}", u"()", u"(|a)",
};
