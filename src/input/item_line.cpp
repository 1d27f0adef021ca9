// The item line pattern and the matching step shared by the appointment and task readers.
#include "input/item_line.h"

#include <cassert>

#include "input/error_text.h"
#include "input/messages.h"

// U+3000 ideographic space; U+FF10-U+FF19 full-width digits; U+30FC prolonged sound mark and
// U+FF0D full-width hyphen-minus as dashes; U+FF20 full-width at-sign.
const char16_t ItemLinePattern[] =
    u"^[\\s\u3000]*([\\d\uFF10-\uFF19]+)?([-\u30FC\uFF0D]([\\d\uFF10-\uFF19]+))?[\\s\u3000]*"
    u"(([^@\uFF20]*)([@\uFF20]([^\\s\u3000]*))?)[\\s\u3000]*$";

int MatchItemLine(const char16_t* line, ItemLineGroup subjectGroup, PatternMatcher* matcher, ItemInput* item,
                  LineNotes* notes) {
  assert(matcher != nullptr && item != nullptr && item->subject.empty() && item->location.empty());
  CompileOrThrow(matcher, ItemLinePattern);
  if (matcher->match(line) == 0) {
    SetErrorText(MessageText(BadLineMessage));
    if (notes != nullptr) notes->hint = HintForRefusedLine(line);
    return 0;
  }
  if (const char16_t* subject = matcher->group(subjectGroup)) item->subject = subject;
  return 1;
}
