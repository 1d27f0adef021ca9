// gettext behind Translated: the catalogues beside the binary, the wide texts kept for the process.
#include "platform/translation.h"

#include <libintl.h>
#include <sys/stat.h>

#include <cassert>
#include <clocale>
#include <cstring>
#include <map>

#include "host/program_files.h"
#include "host/utf8.h"

namespace {

// The wide translations handed out so far, by the address of their id: gettext keeps its UTF-8
// texts for the whole process, and these keep the UTF-16 forms as long.
std::map<const char16_t*, std::u16string> g_wideTexts;

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Where the catalogues lie, seen from the running binary: the installed tree first (the binary
// in bin/, the catalogues in share/locale/), then the build tree (both in the build directory).
// Empty when neither is there or the binary's path cannot be read.
std::string CatalogueDirectory() {
  const std::string directory = BinaryDirectory();
  if (directory.empty()) return {};
  for (const std::string& candidate : {directory + QM_LOCALE_FROM_BINARY, directory + "locale"})
    if (IsDirectory(candidate)) return candidate;
  return {};
}

// Whether StartTranslation was called: look texts up. Its mark is the C library's default message
// domain, which is the process's own, so that the store modules (which carry their own copy of
// this file) translate once the tool has chosen the language.
bool Translating() {
  const char* domain = textdomain(nullptr);
  return domain != nullptr && std::strcmp(domain, TextDomain) == 0;
}

}  // namespace

const char* Translated(const char* text) {
  assert(text != nullptr);
  // gettext answers the empty id with the catalogue's header.
  if (text[0] == '\0' || !Translating()) return text;
  return dgettext(TextDomain, text);
}

const char16_t* Translated(const char16_t* text) {
  assert(text != nullptr);
  if (text[0] == u'\0' || !Translating()) return text;
  const auto known = g_wideTexts.find(text);
  if (known != g_wideTexts.end()) return known->second.c_str();
  const std::string id = ToUtf8(text);
  const char* translation = dgettext(TextDomain, id.c_str());
  if (translation == id.c_str()) return text;  // no catalogue has it
  return g_wideTexts.emplace(text, FromUtf8(translation)).first->second.c_str();
}

std::string TranslatedFormat(const char* format, std::initializer_list<std::string_view> arguments) {
  std::string text;
  size_t next = 0;
  for (const char* c = Translated(format); *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == '%') {
      text += '%';
      ++c;
    } else if (c[0] == '%' && c[1] == 's') {
      if (next < arguments.size()) text += arguments.begin()[next];
      ++next;
      ++c;
    } else if (c[0] == '%' && c[1] >= '1' && c[1] <= '9' && c[2] == '$' && c[3] == 's') {
      const size_t position = static_cast<size_t>(c[1] - '1');
      if (position < arguments.size()) text += arguments.begin()[position];
      c += 3;
    } else {
      text += *c;
    }
  }
  return text;
}

void StartTranslation() {
  const std::string directory = CatalogueDirectory();
  if (directory.empty()) return;  // no catalogues: every text stays itself
  StartTranslation(directory);
}

void StartTranslation(const std::string& localeDirectory) {
  // Messages choose the language; the character type lets the C library's own texts (strerror)
  // come in the locale's characters. Numbers, dates and collation stay those of the C locale.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(TextDomain, localeDirectory.c_str());
  bind_textdomain_codeset(TextDomain, "UTF-8");
  textdomain(TextDomain);
}

void StopTranslation() {
  textdomain("messages");  // the C library's own default
  g_wideTexts.clear();
  std::setlocale(LC_CTYPE, "C");
  std::setlocale(LC_MESSAGES, "C");
}
