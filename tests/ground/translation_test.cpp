// The translated texts with this build's catalogues: the language as the environment names
// it, the texts themselves where no catalogue has them, and the formats of the reason lines.
#include "ground/translation.h"

#include <gtest/gtest.h>

#include <string>

#include "ground/utf8.h"
#include "support/calendar_files.h"

namespace {

constexpr const char16_t* NotStored = u"登録に失敗しました。";
constexpr const char* NoDataHome = "no data directory: neither XDG_DATA_HOME nor HOME is an absolute path";
constexpr const char* UnknownKey = "unknown key \"%s\" (known: calendar, tasks, timezone)";

// While it lives, the environment names one language and the catalogues of this build are bound.
class ScopedLanguage {
 public:
  ScopedLanguage(const char* language, const char* lang)
      : all_("LC_ALL", nullptr),
        messages_("LC_MESSAGES", nullptr),
        language_("LANGUAGE", language),
        lang_("LANG", lang) {
    StartTranslation(QM_CATALOGUES);
  }
  ~ScopedLanguage() { StopTranslation(); }

 private:
  ScopedVariable all_, messages_, language_, lang_;
};

TEST(TranslationTest, TheLanguageTheEnvironmentNames) {
  struct Case {
    const char* language;  // LANGUAGE; null: unset
    const char* lang;      // LANG
    const char16_t* notStored;
    const char* noDataHome;
  };
  const Case cases[] = {
      {nullptr, "C.UTF-8", NotStored, NoDataHome},
      {nullptr, "C", NotStored, NoDataHome},
      {nullptr, "POSIX", NotStored, NoDataHome},
      {"en", "C", NotStored, NoDataHome},  // LANGUAGE does not count in the C locale
      {nullptr, "ja_JP.UTF-8", NotStored,
       "データの置き場所がありません: XDG_DATA_HOME も HOME も絶対パスではありません"},
      {nullptr, "en_US.UTF-8", u"The item could not be stored.", NoDataHome},
      {"de:en", "de_DE.UTF-8", u"The item could not be stored.", NoDataHome},  // German has none
      {"de", "de_DE.UTF-8", NotStored, NoDataHome},
      {"", "en_US.UTF-8", u"The item could not be stored.", NoDataHome},  // an empty LANGUAGE is none
      {nullptr, "xx_XX.UTF-8", NotStored, NoDataHome},                    // a locale that is not there is C
  };
  for (const Case& c : cases) {
    const ScopedLanguage language(c.language, c.lang);
    const std::string where = std::string(c.language ? c.language : "-") + " " + c.lang;
    EXPECT_EQ(ToUtf8(Translated(NotStored)), ToUtf8(c.notStored)) << where;
    EXPECT_STREQ(Translated(NoDataHome), c.noDataHome) << where;
  }
}

TEST(TranslationTest, TextsAreThemselvesBeforeTheStart) {
  const ScopedVariable lang("LANG", "en_US.UTF-8");
  EXPECT_EQ(Translated(NotStored), NotStored);
  EXPECT_EQ(Translated(NoDataHome), NoDataHome);
}

TEST(TranslationTest, UntranslatedAndEmptyTextsAreThemselves) {
  const ScopedLanguage language(nullptr, "en_US.UTF-8");
  constexpr const char16_t* unknown = u"どのカタログにもない文";
  EXPECT_EQ(Translated(unknown), unknown);
  EXPECT_EQ(Translated("in no catalogue"), std::string("in no catalogue"));
  // gettext answers the empty id with the catalogue's header; we answer with the empty text.
  EXPECT_STREQ(Translated(""), "");
  EXPECT_EQ(Translated(u"")[0], u'\0');
}

TEST(TranslationTest, AWideTranslationStaysWhereItWas) {
  const ScopedLanguage language(nullptr, "en_US.UTF-8");
  const char16_t* first = Translated(NotStored);
  EXPECT_EQ(Translated(NotStored), first);
  EXPECT_EQ(Translated(u"件名:%s\n"), std::u16string(u"Subject: %s\n"));
  EXPECT_EQ(ToUtf8(first), "The item could not be stored.");
}

TEST(TranslationTest, TranslatedFormat) {
  struct Case {
    const char* format;
    std::initializer_list<std::string_view> arguments;
    const char* text;
  };
  const Case cases[] = {
      {"%s; nothing was stored", {"bad_alloc"}, "bad_alloc; nothing was stored"},
      {"\"%s\" is not an absolute path: \"%s\"", {"tasks", "a/b"}, "\"tasks\" is not an absolute path: \"a/b\""},
      {"%2$s before %1$s", {"one", "two"}, "two before one"},
      {"100%% of %s", {"it"}, "100% of it"},
      {"%s and %s", {"one"}, "one and "},  // a missing argument is empty
      {"%d %x %", {"unused"}, "%d %x %"},  // other directives stay
      {"%3$s", {"one", "two"}, ""},
      {"%s", {"%s%2$s"}, "%s%2$s"},  // an argument is never read as a format
  };
  for (const Case& c : cases) EXPECT_EQ(TranslatedFormat(c.format, c.arguments), c.text) << c.format;
}

TEST(TranslationTest, ReasonLinesInJapanese) {
  const ScopedLanguage language(nullptr, "ja_JP.UTF-8");
  EXPECT_EQ(TranslatedFormat(UnknownKey, {"colour"}),
            "不明なキー \"colour\" です（使えるキー: calendar, tasks, timezone）");
  EXPECT_EQ(TranslatedFormat("\"%s\" is not an absolute path: \"%s\"", {"tasks", "a/b"}),
            "\"tasks\" が絶対パスではありません: \"a/b\"");
  // The Japanese texts are their own translations.
  EXPECT_EQ(ToUtf8(Translated(NotStored)), ToUtf8(NotStored));
}

}  // namespace
