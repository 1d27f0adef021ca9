// pattern-probe: runs the pattern engine by hand or from scripts.
//
//   pattern-probe [--ignore-case] [--] PATTERN TEXT   one match through a PatternMatcher
//   pattern-probe --automaton PATTERN                 the compiled automaton's dump
//   pattern-probe --batch                             cases "F P T" from standard input
//
// Arguments are UTF-8 and become 16-bit code units. Positions are printed as offsets in code
// units from the start of the text, "-" for a position that was not recorded. Exit status: 0 on
// success (whether or not the pattern matched), 1 for a bad batch line, 2 for a usage error.

#include <unicode/ustring.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pattern/match_object.h"

namespace {

constexpr int UsageError = 2;
constexpr int InputError = 1;

const char* const Usage =
    "usage: pattern-probe [--ignore-case] [--] PATTERN TEXT\n"
    "       pattern-probe --automaton PATTERN\n"
    "       pattern-probe --batch < CASES\n"
    "A batch case is one line \"F P T\": F is 0 or 1 (ignore case), P and T are the pattern and\n"
    "the text as 4-hex-digit code units run together, \"-\" for an empty one. Each case prints\n"
    "\"N s0 e0 s1 e1 ... END\".\n";

int usageError(const char* message) {
  std::fprintf(stderr, "pattern-probe: %s\n%s", message, Usage);
  return UsageError;
}

// UTF-8 to 16-bit code units; false when the bytes are not valid UTF-8.
bool fromUtf8(const char* bytes, std::u16string& units) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes, -1, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  units.assign(size_t(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(units.data(), length, nullptr, bytes, -1, &status);
  return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

// What one match left behind, in printable form.
struct MatchReport {
  int32_t slotCount;                // the result of match
  std::vector<std::string> starts;  // per slot: the start offset, or "-"
  std::vector<std::string> ends;    // per slot: the end offset, or "-"
  std::string end;                  // matchEnd as an offset, or "null"
};

std::string offsetOf(const char16_t* position, const char16_t* text) {
  return position ? std::to_string(position - text) : "-";
}

MatchReport runMatch(const std::u16string& pattern, const std::u16string& text, uint32_t flags) {
  PatternMatcher matcher;
  matcher.init();
  matcher.flags = flags;
  matcher.compile(pattern.c_str());
  MatchReport report{matcher.match(text.c_str()), {}, {}, {}};
  for (int32_t n = 0; n < report.slotCount; ++n) {
    report.starts.push_back(offsetOf(matcher.captures[n].spanStart, text.c_str()));
    report.ends.push_back(offsetOf(matcher.captures[n].spanEnd, text.c_str()));
  }
  const char16_t* end = matcher.matchEnd();
  report.end = end ? std::to_string(end - text.c_str()) : "null";
  matcher.release();
  return report;
}

int probeOne(const char* patternArg, const char* textArg, uint32_t flags) {
  std::u16string pattern, text;
  if (!fromUtf8(patternArg, pattern)) return usageError("PATTERN is not valid UTF-8");
  if (!fromUtf8(textArg, text)) return usageError("TEXT is not valid UTF-8");
  MatchReport report = runMatch(pattern, text, flags);
  std::printf("match %d\n", report.slotCount);
  for (int32_t n = 0; n < report.slotCount; ++n) {
    std::printf("%d %s %s\n", n, report.starts[size_t(n)].c_str(), report.ends[size_t(n)].c_str());
  }
  std::printf("end %s\n", report.end.c_str());
  return 0;
}

int probeAutomaton(const char* patternArg) {
  std::u16string pattern;
  if (!fromUtf8(patternArg, pattern)) return usageError("PATTERN is not valid UTF-8");
  Automaton* automaton = compilePattern(pattern.c_str());
  std::printf("%s\n", dumpAutomaton(automaton).c_str());
  freeAutomaton(automaton);
  return 0;
}

// Reads "-" or groups of four hex digits into units. A zero unit is refused: it would end the
// text early. Returns an empty message on success, else what is wrong.
std::string parseUnits(const std::string& field, std::u16string& units) {
  units.clear();
  if (field == "-") return "";
  if (field.size() % 4 != 0) return "\"" + field + "\" is not a run of 4-hex-digit code units";
  for (size_t i = 0; i < field.size(); i += 4) {
    std::string digits = field.substr(i, 4);
    if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return "\"" + digits + "\" is not a 4-hex-digit code unit";
    }
    auto unit = char16_t(std::stoul(digits, nullptr, 16));
    if (unit == 0) return "code unit 0000 would end the text";
    units.push_back(unit);
  }
  return "";
}

// Stops at the first bad line, so every output line answers the input line of the same number.
int probeBatch() {
  std::string line;
  for (long lineNumber = 1; std::getline(std::cin, line); ++lineNumber) {
    std::istringstream fields(line);
    std::string flagField, patternField, textField, extra;
    std::u16string pattern, text;
    std::string problem;
    if (!(fields >> flagField >> patternField >> textField) || (fields >> extra)) {
      problem = "expected three fields \"F P T\"";
    } else if (flagField != "0" && flagField != "1") {
      problem = "F must be 0 or 1, not \"" + flagField + "\"";
    } else if (problem = parseUnits(patternField, pattern); problem.empty()) {
      problem = parseUnits(textField, text);
    }
    if (!problem.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "pattern-probe: line %ld: %s\n", lineNumber, problem.c_str());
      return InputError;
    }
    MatchReport report = runMatch(pattern, text, flagField == "1" ? IgnoreCase : 0);
    std::printf("%d", report.slotCount);
    for (int32_t n = 0; n < report.slotCount; ++n) {
      std::printf(" %s %s", report.starts[size_t(n)].c_str(), report.ends[size_t(n)].c_str());
    }
    std::printf(" %s\n", report.end.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--batch") {
    return args.size() == 1 ? probeBatch() : usageError("--batch takes no arguments");
  }
  if (!args.empty() && args[0] == "--automaton") {
    return args.size() == 2 ? probeAutomaton(args[1].c_str()) : usageError("--automaton takes one PATTERN");
  }
  size_t first = 0;
  uint32_t flags = 0;
  if (first < args.size() && args[first] == "--ignore-case") {
    flags = IgnoreCase;
    ++first;
  }
  if (first < args.size() && args[first] == "--") {
    ++first;
  } else if (first < args.size() && args[first].starts_with("--")) {
    return usageError(("unknown option " + args[first]).c_str());
  }
  if (args.size() - first != 2) return usageError("expected PATTERN and TEXT");
  return probeOne(args[first].c_str(), args[first + 1].c_str(), flags);
}
