// Pattern tokenizer: reads one token at a time from a pattern text into a PatternScanner.
//
// nextToken resolves escapes, collects bracket classes into class text, reads brace bounds and
// turns "." and the class escapes into class text; it reports nothing and allocates nothing.
// decodeEscape is shared with the class matcher. g_tokenTable holds the token texts (entries
// 0-19, indexed by TokenKind) and the marks of class text and braces (entries 20-23).
#pragma once

#include <cstdint>
#include <string>

struct SyntaxNode;

enum class TokenKind : int32_t {
  Literal = 0,
  OpenParen = 1,
  CloseParen = 2,
  RepeatStarLazy = 3,
  RepeatPlusLazy = 4,
  RepeatOptionalLazy = 5,
  RepeatBracesLazy = 6,
  RepeatStar = 7,
  RepeatPlus = 8,
  RepeatOptional = 9,
  OpenBrace = 10,
  RepeatBraces = 11,
  Dot = 12,
  OpenBracket = 13,
  Class = 14,
  Caret = 15,
  Dollar = 16,
  Bar = 17,
  Backslash = 18,
  End = 19,
};

constexpr int TokenTableSize = 24;
constexpr int NegationMark = 20;    // "^" at the start of class text
constexpr int RangeMark = 21;       // "-" inside class text
constexpr int EscapeMark = 22;      // a backslash inside class text
constexpr int BoundSeparator = 23;  // "," between brace bounds
extern const char16_t* const g_tokenTable[TokenTableSize];

// Class text is at most 255 units and its terminator.
constexpr int ClassTextCapacity = 256;

// The longest text decodeEscape writes is 11 units and its terminator.
constexpr int EscapeTextCapacity = 12;

struct PatternScanner {
  SyntaxNode* root;                       // unused by the tokenizer and the parser, which hands
                                          // its tree out in a ParsedPattern (parser.h)
  TokenKind token;                        // kind of the current token
  char16_t tokenChar[2];                  // Literal, Caret, Dollar: the character; [1] is always 0
  const char16_t* cursor;                 // next unread unit of the caller's pattern text
  char16_t classText[ClassTextCapacity];  // Class: zero-terminated class text
  int32_t repeatMin;                      // RepeatBraces(Lazy): lower bound
  int32_t repeatMax;                      // RepeatBraces(Lazy): upper bound, 0 = none
  int32_t groupCount;                     // groups read so far; counted by the parser
  int32_t outOfMemory;                    // 1 once the parser could not have a block (or refused
                                          // an oversized brace expansion): the tree is incomplete
};

// Reads the token at scanner->cursor into the scanner and moves the cursor past it. After End,
// every further call gives End again with the cursor on the terminating zero.
void nextToken(PatternScanner* scanner);

// escape points at a backslash whose next unit is not the terminating zero. Writes the
// zero-terminated result into out (EscapeTextCapacity units) and returns the position after the
// escape. expand false keeps the seven class escapes (d D s S w W and backslash) as two units.
const char16_t* decodeEscape(const char16_t* escape, char16_t* out, bool expand);

// A wide text in printable form, for the dumps of tests and tools: printable ASCII as itself,
// every other unit as \uXXXX.
std::string dumpText(const char16_t* text);
