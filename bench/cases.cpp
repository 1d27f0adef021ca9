// The benchmark patterns in each engine's terms, and the texts; see cases.h.
//
// Translating our dialect: \s is tab, CR, LF and space, \S its complement, \d is 0-9, \w is
// 0-9, A-Z, a-z and _. A pattern that ends in "$" makes no class take CR or LF, so the peers'
// classes leave them out explicitly. "^" and "$" meet CR and LF through the peers' multi-line
// modes (PCRE2 with the ANYCRLF newline convention). Literal non-ASCII units (U+3000 and the
// full-width forms) stand as themselves in every engine.
#include "cases.h"

#include "driver/options.h"
#include "input/item_line.h"

const PeerPatterns g_itemLinePeers = {
    ItemLinePattern,
    u"^[\t \u3000]*([0-9\uFF10-\uFF19]+)?([-\u30FC\uFF0D]([0-9\uFF10-\uFF19]+))?[\t \u3000]*"
    u"(([^@\uFF20\r\n]*)([@\uFF20]([^\t\r\n \u3000]*))?)[\t \u3000]*$",
    L"^[\t \u3000]*([0-9\uFF10-\uFF19]+)?([-\u30FC\uFF0D]([0-9\uFF10-\uFF19]+))?[\t \u3000]*"
    L"(([^@\uFF20\r\n]*)([@\uFF20]([^\t\r\n \u3000]*))?)[\t \u3000]*$",
};

const PeerPatterns g_optionPeers = {
    OptionPattern,
    u"^[\t\r\n ]*(/([0-9A-Za-z_])(:([^\t\r\n ]+))?)",
    L"^[\t\r\n ]*(/([0-9A-Za-z_])(:([^\t\r\n ]+))?)",
};

const char16_t TypicalLine[] = u"06121430-1600 Meeting@Room3";

const char16_t OptionLine[] = u"/c /t /a:on rest";

std::u16string longLine() {
  const std::u16string words = u"Quarterly planning review with the regional team, agenda to follow. ";
  std::u16string subject;
  while (subject.size() < 5000) subject += words;
  return u"06121430-1600 " + subject.substr(0, 5000) + u"@Room3";
}
