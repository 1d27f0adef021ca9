// Reads tokens: the token table, the fixed class texts of "." and the class escapes, the readers
// of bracket classes and brace bounds, and the escape decoder.
//
// The parser only sees finished tokens, and no token is ever an error: every text ends in End.
#include "pattern/tokenizer.h"

#include <cassert>
#include <cstdint>
#include <iterator>

#include "platform/wide_string.h"

// Entries 0-19 are indexed by TokenKind; 20-23 are the marks of class text and braces. The order
// of 3-11 matters: a lazy quantifier's two units are tried before its one-unit greedy form.
constexpr const char16_t* g_tokenTable[TokenTableSize] = {
    u"c",   // Literal: only its length (one unit) is used
    u"(",   // OpenParen
    u")",   // CloseParen
    u"*?",  // RepeatStarLazy
    u"+?",  // RepeatPlusLazy
    u"??",  // RepeatOptionalLazy
    u"}?",  // RepeatBracesLazy
    u"*",   // RepeatStar
    u"+",   // RepeatPlus
    u"?",   // RepeatOptional
    u"{",   // OpenBrace
    u"}",   // RepeatBraces
    u".",   // Dot
    u"[",   // OpenBracket
    u"]",   // Class
    u"^",   // Caret
    u"$",   // Dollar
    u"|",   // Bar
    u"\\",  // Backslash
    u"",    // End
    u"^",   // NegationMark
    u"-",   // RangeMark
    u"\\",  // EscapeMark
    u",",   // BoundSeparator
};
static_assert(TokenTableSize == static_cast<int>(TokenKind::End) + 5, "one text per TokenKind, then the four marks");
static_assert(NegationMark == static_cast<int>(TokenKind::End) + 1 && BoundSeparator == TokenTableSize - 1,
              "the marks follow the token texts");
static_assert(g_tokenTable[BoundSeparator] != nullptr, "every entry of the table is given");

namespace {

// The fixed class texts of ".", \d, \w, \s and their negations.
constexpr char16_t DigitClass[] = u"0-9";
constexpr char16_t NotDigitClass[] = u"^0-9";
constexpr char16_t WordClass[] = u"0-9a-zA-Z_";
constexpr char16_t NotWordClass[] = u"^0-9a-zA-Z_";
constexpr char16_t SpaceClass[] = u"\t\r\n ";
constexpr char16_t NotSpaceClass[] = u"^\t\r\n ";
// TAB plus the range U+0020 to U+FFFD: CR, LF and the other controls are not "any character".
constexpr char16_t AnyClass[] = u"\t -\uFFFD";
static_assert(std::size(NotWordClass) == EscapeTextCapacity, "the longest escape text fits its buffer");

// The escapes that class text keeps as written (backslash and letter): the class matcher expands
// them when it meets them.
constexpr char16_t KeptInClassText[] = u"DSW\\dsw";

bool keptInClassText(char16_t letter) {
  for (const char16_t* kept = KeptInClassText; *kept != 0; ++kept)
    if (*kept == letter) return true;
  return false;
}

constexpr char16_t unitOf(int entry) { return g_tokenTable[entry][0]; }
constexpr char16_t unitOf(TokenKind kind) { return unitOf(static_cast<int>(kind)); }

// Whether the pattern continues at position with exactly the units of text.
bool standsAt(const char16_t* position, const char16_t* text) {
  for (; *text != 0; ++text, ++position)
    if (*position != *text) return false;
  return true;
}

bool isHexDigit(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F') || (unit >= u'a' && unit <= u'f');
}

unsigned hexValue(char16_t unit) {
  if (unit <= u'9') return unit - u'0';
  if (unit <= u'F') return unit - u'A' + 10;
  return unit - u'a' + 10;
}

// Up to maxDigits hexadecimal digits from digits on as one unit in out; a value of 0 (no digit,
// or only zeros) gives the empty text. Returns the position after the last digit taken.
const char16_t* decodeHex(const char16_t* digits, int maxDigits, char16_t* out) {
  unsigned value = 0;
  for (int taken = 0; taken < maxDigits && isHexDigit(*digits); ++taken, ++digits)
    value = value * 16 + hexValue(*digits);
  if (value == 0) {
    out[0] = 0;
  } else {
    out[0] = static_cast<char16_t>(value);
    out[1] = 0;
  }
  return digits;
}

// Class text is kept to ClassTextCapacity - 1 units: a longer class is read to its "]" but
// keeps only its first units, so nothing is ever written past classText.
void appendToClass(PatternScanner* scanner, int* length, char16_t unit) {
  if (*length < ClassTextCapacity - 1) scanner->classText[(*length)++] = unit;
}

// After "[": the class text up to the closing "]" (token Class), or End at the end of the
// pattern with the cursor on its terminating zero.
void collectClass(PatternScanner* scanner) {
  const char16_t* position = scanner->cursor;
  if (*position == 0) {
    scanner->token = TokenKind::End;
    return;
  }
  const char16_t close = unitOf(TokenKind::Class);
  const char16_t escape = unitOf(EscapeMark);
  int length = 0;
  // A "]" first, or right after the negation mark, is a member and does not close the class.
  if (*position == close) appendToClass(scanner, &length, *position++);
  if (position[0] == unitOf(NegationMark) && position[1] == close) {
    appendToClass(scanner, &length, *position++);
    appendToClass(scanner, &length, *position++);
  }
  for (;;) {
    if (*position == close) {
      scanner->classText[length] = 0;
      scanner->cursor = position + 1;
      scanner->token = TokenKind::Class;
      return;
    }
    if (*position == escape && position[1] == 0) ++position;
    if (*position == 0) {
      scanner->token = TokenKind::End;
      scanner->cursor = position;
      return;
    }
    if (*position == escape) {
      char16_t decoded[EscapeTextCapacity];
      position = decodeEscape(position, decoded, false);
      for (const char16_t* unit = decoded; *unit != 0; ++unit) appendToClass(scanner, &length, *unit);
    } else {
      appendToClass(scanner, &length, *position++);
    }
  }
}

// The next decimal digit of a brace bound. Bounds beyond the 32-bit range stay at INT32_MAX; the
// parser refuses an expansion that large anyway.
int32_t addDigit(int32_t bound, int digit) { return bound > (INT32_MAX - digit) / 10 ? INT32_MAX : bound * 10 + digit; }

// After "{": the bounds up to the closing "}" (token RepeatBraces, or RepeatBracesLazy when a "?"
// follows), or End at the end of the pattern with the cursor on its terminating zero. Units other
// than digits, "," and "}" are skipped.
void readBraceBounds(PatternScanner* scanner) {
  const char16_t* position = scanner->cursor;
  if (*position == 0) {
    scanner->token = TokenKind::End;
    return;
  }
  scanner->repeatMin = 0;
  scanner->repeatMax = 0;
  int32_t* bound = &scanner->repeatMin;
  bool separated = false;
  for (; *position != unitOf(TokenKind::RepeatBraces); ++position) {
    if (*position == 0) {
      scanner->token = TokenKind::End;
      scanner->cursor = position;
      return;
    }
    if (*position == unitOf(BoundSeparator)) {
      separated = true;
      bound = &scanner->repeatMax;
    } else if (*position >= u'0' && *position <= u'9') {
      *bound = addDigit(*bound, *position - u'0');
    }
  }
  ++position;
  if (!separated) scanner->repeatMax = scanner->repeatMin;
  scanner->token = TokenKind::RepeatBraces;
  if (*position == unitOf(TokenKind::RepeatOptional)) {
    ++position;
    scanner->token = TokenKind::RepeatBracesLazy;
  }
  scanner->cursor = position;
}

// The kind whose table text stands at position: entries 1-18 in table order, Literal if none.
// "}?", "}" and "]" are not tried: they only close what "{" and "[" opened, and those are read
// to their end together with their closer. Standing alone they are literal characters; a lone
// "}?" is a Literal "}" followed by the "?" as a token of its own. Only units that begin one of
// the entries tried need the table; every other unit is a Literal at once.
TokenKind kindAt(const char16_t* position) {
  switch (*position) {
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u'?':
    case u'{':
    case u'.':
    case u'[':
    case u'^':
    case u'$':
    case u'|':
    case u'\\': break;
    default: return TokenKind::Literal;
  }
  for (int entry = static_cast<int>(TokenKind::OpenParen); entry <= static_cast<int>(TokenKind::Backslash); ++entry) {
    const TokenKind kind = static_cast<TokenKind>(entry);
    if (kind == TokenKind::RepeatBracesLazy || kind == TokenKind::RepeatBraces || kind == TokenKind::Class) continue;
    if (standsAt(position, g_tokenTable[entry])) return kind;
  }
  return TokenKind::Literal;
}

}  // namespace

void nextToken(PatternScanner* scanner) {
  assert(scanner->cursor != nullptr);
  scanner->token = TokenKind::Literal;
  scanner->tokenChar[0] = 0;
  scanner->tokenChar[1] = 0;
  const char16_t* start = scanner->cursor;
  if (*start == 0) {
    scanner->token = TokenKind::End;
    return;
  }
  scanner->token = kindAt(start);
  scanner->cursor = start + wcslen16(g_tokenTable[static_cast<int>(scanner->token)]);
  switch (scanner->token) {
    case TokenKind::Literal:
    case TokenKind::Caret:
    case TokenKind::Dollar: scanner->tokenChar[0] = *start; break;
    case TokenKind::OpenBrace: readBraceBounds(scanner); break;
    case TokenKind::Dot:
      wcscpy16(scanner->classText, AnyClass);
      scanner->token = TokenKind::Class;
      break;
    case TokenKind::OpenBracket: collectClass(scanner); break;
    case TokenKind::Backslash:
      // A backslash as the last unit stays a Backslash token, the cursor on the terminating zero.
      if (*scanner->cursor == 0) break;
      scanner->cursor = decodeEscape(start, scanner->classText, true);
      if (scanner->classText[0] != 0 && scanner->classText[1] == 0) {
        scanner->token = TokenKind::Literal;
        scanner->tokenChar[0] = scanner->classText[0];
      } else {
        scanner->token = TokenKind::Class;
      }
      break;
    default: break;
  }
}

const char16_t* decodeEscape(const char16_t* escape, char16_t* out, bool expand) {
  assert(escape[0] == unitOf(EscapeMark) && escape[1] != 0);
  const char16_t letter = escape[1];
  const char16_t* after = escape + 2;
  if (!expand && keptInClassText(letter)) {
    out[0] = escape[0];
    out[1] = letter;
    out[2] = 0;
    return after;
  }
  const char16_t* text = nullptr;
  switch (letter) {
    case u'd': text = DigitClass; break;
    case u'D': text = NotDigitClass; break;
    case u'w': text = WordClass; break;
    case u'W': text = NotWordClass; break;
    case u's': text = SpaceClass; break;
    case u'S': text = NotSpaceClass; break;
    case u'n':
    case u'N': text = u"\n"; break;
    case u'r':
    case u'R': text = u"\r"; break;
    case u't':
    case u'T': text = u"\t"; break;
    case u'x':
    case u'X': return decodeHex(after, 2, out);
    case u'u':
    case u'U': return decodeHex(after, 4, out);
    default:  // every other letter, the backslash included, stands for itself
      out[0] = letter;
      out[1] = 0;
      return after;
  }
  wcscpy16(out, text);
  return after;
}

std::string dumpText(const char16_t* text) {
  static constexpr char HexDigits[] = "0123456789ABCDEF";
  std::string printed;
  for (; *text != 0; ++text) {
    if (*text >= 0x20 && *text < 0x7F) {
      printed += static_cast<char>(*text);
    } else {
      printed += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) printed += HexDigits[(*text >> shift) & 0xF];
    }
  }
  return printed;
}
