// The user's language: every text a user sees, looked up in the message catalogues (gettext).
//
// A text is its own message id: the Japanese of the messages, the question and the entry window,
// the English of --help and of the reason lines. StartTranslation chooses the language once, at
// the start of the run, as gettext chooses it (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG; LANGUAGE
// only counts when the locale is not C), and binds the catalogues of the directory the entry found
// beside the binary (CatalogueDirectory, host/program_files.h). Until then, and for a language
// without a catalogue (C, C.UTF-8, POSIX), every text is its id, unchanged and without any
// lookup. Catalogues are read as UTF-8 whatever the locale's codeset. Of the C library this
// calls the locale's and gettext's functions only.
//
// Texts are marked where they are defined: CatalogueText where they are kept in a table (it
// translates nothing), Translated or TranslatedFormat where they are used directly. xgettext
// collects the texts of all three (scripts/update-pot.sh).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The text unchanged; marks it for the catalogue.
constexpr const char16_t* CatalogueText(const char16_t* text) { return text; }
constexpr const char* CatalogueText(const char* text) { return text; }

// The text in the user's language: the catalogue's translation, or the text itself. The result
// lives as long as the process; so must the text.
const char* Translated(const char* text);
const char16_t* Translated(const char16_t* text);

// Translated(format) with each "%s" replaced by the next argument, "%N$s" by the Nth (so that a
// translation may reorder them) and "%%" by "%". Other directives are kept as they are.
std::string TranslatedFormat(const char* format, std::initializer_list<std::string_view> arguments);

// The message domain, which names the catalogue files: <dir>/<lang>/LC_MESSAGES/quillmark.mo.
constexpr char TextDomain[] = "quillmark";

// Sets the locale's messages and character type from the environment and binds the catalogues
// in localeDirectory (<dir>/<lang>/LC_MESSAGES/quillmark.mo). Called once, before the first text
// is shown; an empty localeDirectory (no catalogues found) changes nothing.
void StartTranslation(const std::string& localeDirectory);

// Back to the texts themselves, as before StartTranslation (tests).
void StopTranslation();
