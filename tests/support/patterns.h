// The two patterns the system compiles, for the pattern engine's tests: the option prefix and the
// item line. Internal linkage, so they never clash with the program's own definitions.
#pragma once

// Optional blanks, "/", one word character, then optionally ":" and a value.
constexpr char16_t SystemOptionPattern[] = u"^\\s*(/(\\w)(:(\\S+))?)";

// Start digits, a dash and end digits, a subject, an at-sign and a location; half- and
// full-width digits, spaces, dashes and at-signs.
constexpr char16_t SystemItemLinePattern[] =
    u"^[\\s\u3000]*([\\d\uFF10-\uFF19]+)?([-\u30FC\uFF0D]([\\d\uFF10-\uFF19]+))?[\\s\u3000]*"
    u"(([^@\uFF20]*)([@\uFF20]([^\\s\u3000]*))?)[\\s\u3000]*$";
