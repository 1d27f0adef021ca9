// The run settings' definitions and ReadOptions: one case-blind PatternMatcher peels the
// options off the front of the line, acting on each letter and value.
#include "driver/options.h"

#include <cassert>
#include <optional>

#include "pattern/match_object.h"
#include "platform/wide_string.h"

const char16_t OptionPattern[] = u"^\\s*(/(\\w)(:(\\S+))?)";

ItemKind g_itemKind = Appointment;
uint8_t g_confirm = 0;
uint8_t g_reminder = 0;

namespace {

constexpr int32_t OptionGroup = 1;
constexpr int32_t LetterGroup = 2;
constexpr int32_t ValueGroup = 4;

// Acts on one option; returns the caution it deserves, if any: what was skipped or ignored.
std::optional<CautionKind> ApplyOption(const char16_t* letter, const char16_t* value) {
  if (wcsicmp16(letter, u"c") == 0) {
    g_confirm = 1;
  } else if (wcsicmp16(letter, u"t") == 0) {
    g_itemKind = Task;
  } else if (wcsicmp16(letter, u"a") == 0) {
    if (value != nullptr && wcsicmp16(value, u"off") == 0)
      g_reminder = 0;
    else if (value != nullptr && wcsicmp16(value, u"on") == 0)
      g_reminder = 1;
    else
      return CautionKind::ReminderValueIgnored;
  } else {
    return CautionKind::OptionSkipped;
  }
  return std::nullopt;
}

}  // namespace

void ReadOptions(const char16_t** commandLine, LineNotes* notes) {
  assert(commandLine != nullptr);
  g_itemKind = Appointment;
  g_confirm = 0;
  g_reminder = 0;

  ScopedMatcher scoped;
  PatternMatcher& matcher = scoped.matcher;
  matcher.flags = IgnoreCase;
  CompileOrThrow(&matcher, OptionPattern);
  for (int32_t found = matcher.match(*commandLine); found > 0; found = matcher.match(*commandLine)) {
    const char16_t* letter = matcher.group(LetterGroup);  // never null: the group always takes part
    const std::optional<CautionKind> caution = ApplyOption(letter, matcher.group(ValueGroup));
    if (caution && notes != nullptr) notes->add(Caution{*caution, matcher.group(OptionGroup), {}, false, 0});
    *commandLine = matcher.matchEnd();
  }
}
