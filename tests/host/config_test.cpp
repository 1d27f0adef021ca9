// The configuration: which file is read, and a table of files to the settings or the one-line
// problem they give.
#include "host/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/calendar_files.h"

namespace {

// QUILLMARK_CONFIG, when non-empty, is taken as given even when relative, and the file is then
// required; otherwise XDG_CONFIG_HOME is used only when absolute, then HOME/.config, and with
// neither the path is "".
TEST(ConfigPathTest, FromTheEnvironment) {
  struct Case {
    const char* named;       // QUILLMARK_CONFIG; null: unset
    const char* configHome;  // XDG_CONFIG_HOME; null: unset
    const char* home;        // HOME; null: unset
    const char* path;
    bool required;
  };
  const Case cases[] = {
      {"/etc/q.toml", "/cfg", "/home/u", "/etc/q.toml", true},
      {"relative.toml", nullptr, nullptr, "relative.toml", true},
      {"", "/cfg", "/home/u", "/cfg/quillmark/config.toml", false},  // an empty name is no name
      {nullptr, "/cfg", "/home/u", "/cfg/quillmark/config.toml", false},
      {nullptr, nullptr, "/home/u", "/home/u/.config/quillmark/config.toml", false},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/quillmark/config.toml", false},
      {nullptr, "", "/home/u", "/home/u/.config/quillmark/config.toml", false},
      {nullptr, nullptr, nullptr, "", false},
      {nullptr, nullptr, "relative", "", false},
  };
  for (const Case& c : cases) {
    ScopedVariable named("QUILLMARK_CONFIG", c.named);
    ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
    ScopedVariable home("HOME", c.home);
    // Starts as the opposite of the expected value, so the check fails unless ConfigPath writes
    // the flag on every path.
    bool required = !c.required;
    EXPECT_EQ(ConfigPath(&required), c.path) << (c.named ? c.named : "-") << " " << (c.configHome ? c.configHome : "-");
    EXPECT_EQ(required, c.required) << c.path;
  }
}

// What a file gives: the settings, shown as one line, or the problem.
struct ConfigCase {
  const char* name;
  const char* content;  // null: no file; "{dir}" stands for the scratch directory
  bool required;
  const char* outcome;  // "calendar=… tasks=… timezone=…", or "error: " and the problem; {file}, {dir}
};

const ConfigCase ConfigCases[] = {
    {"no default file: every key at its default", nullptr, false, "calendar= tasks= timezone=local"},
    {"no file where one was named", nullptr, true, "error: {file}: No such file or directory"},
    {"an empty file", "", false, "calendar= tasks= timezone=local"},
    {"comments only", "# nothing set\n", false, "calendar= tasks= timezone=local"},
    {"every key", "calendar = \"{dir}/cal\"\ntasks = \"{dir}/todo/\"\ntimezone = \"Europe/Berlin\"\n", true,
     "calendar={dir}/cal tasks={dir}/todo timezone=Europe/Berlin"},
    {"~ paths", "calendar = \"~/cal\"\ntasks = \"~\"\n", false, "calendar={dir}/cal tasks={dir} timezone=local"},
    {"floating", "timezone = \"floating\"", false, "calendar= tasks= timezone=floating"},
    {"local", "timezone = \"local\"", false, "calendar= tasks= timezone=local"},
    {"UTC", "timezone = \"UTC\"", false, "calendar= tasks= timezone=UTC"},
    // evolution-data-server's sources: the form only, never whether the source exists.
    {"the desktop's default calendar and task list", "calendar = \"eds:\"\ntasks = \"eds:\"\n", false,
     "calendar=eds: tasks=eds: timezone=local"},
    {"a source by name, mixed with a vdir", "calendar = \"eds:Work calendar\"\ntasks = \"{dir}/todo\"\n", false,
     "calendar=eds:Work calendar tasks={dir}/todo timezone=local"},
    {"a source by UID", "tasks = \"eds:6f1c-4b2a\"", false, "calendar= tasks=eds:6f1c-4b2a timezone=local"},
    {"KDE's default calendar and a collection by name", "calendar = \"akonadi:\"\ntasks = \"akonadi:Tasks\"\n", false,
     "calendar=akonadi: tasks=akonadi:Tasks timezone=local"},
    {"a collection by id", "calendar = \"akonadi:42\"", false, "calendar=akonadi:42 tasks= timezone=local"},
    {"literal strings are strings", "calendar = '{dir}/cal'", false, "calendar={dir}/cal tasks= timezone=local"},
    // Errors: one line with the file, the line and the problem.
    {"unknown key", "calendar = \"{dir}/cal\"\ncolour = \"red\"\n", false,
     "error: {file}:2: unknown key \"colour\" (known: calendar, tasks, timezone)"},
    {"a table is unknown too", "[calendars]\npath = \"{dir}/cal\"\n", false,
     "error: {file}:1: unknown key \"calendars\" (known: calendar, tasks, timezone)"},
    {"wrong type for a path", "\ncalendar = 7\n", false,
     "error: {file}:2: \"calendar\" must be a string: the path of a directory or \"eds:NAME\""},
    {"a path as a table", "[tasks]\n", false,
     "error: {file}:1: \"tasks\" must be a string: the path of a directory or \"eds:NAME\""},
    {"wrong type for the zone", "timezone = true", false,
     "error: {file}:1: \"timezone\" must be a string: \"local\", \"floating\" or a zone name"},
    {"a relative path", "tasks = \"todo\"", false, "error: {file}:1: \"tasks\" is not an absolute path: \"todo\""},
    {"another user's ~", "tasks = \"~root/todo\"", false,
     "error: {file}:1: \"tasks\": \"~root/todo\": only ~ and ~/ (your home) are understood, not ~user/"},
    {"~ and a name", "calendar = \"~cal\"", false,
     "error: {file}:1: \"calendar\": \"~cal\": only ~ and ~/ (your home) are understood, not ~user/"},
    {"an empty path", "calendar = \"\"", false, "error: {file}:1: \"calendar\" is not an absolute path: \"\""},
    {"eds without its colon", "calendar = \"eds\"", false,
     "error: {file}:1: \"calendar\": \"eds\" is neither \"eds:\" with an optional source name nor an absolute path"},
    {"akonadi without its colon", "calendar = \"akonadi\"", false,
     "error: {file}:1: \"calendar\": \"akonadi\" is neither \"akonadi:\" with an optional source name nor an absolute "
     "path"},
    {"another word beginning with eds", "tasks = \"eds-personal\"", false,
     "error: {file}:1: \"tasks\": \"eds-personal\" is neither \"eds:\" with an optional source name nor an "
     "absolute path"},
    {"a missing collection", "calendar = \"{dir}/nowhere\"", false,
     "error: {file}:1: \"calendar\": {dir}/nowhere: No such file or directory"},
    {"a file as collection", "tasks = \"{dir}/file\"", false,
     "error: {file}:1: \"tasks\": {dir}/file: Not a directory"},
    {"an unknown zone", "timezone = \"Mars/Olympus\"", false,
     "error: {file}:1: \"timezone\": \"Mars/Olympus\" is not \"local\", \"floating\" or a zone of the zone database"},
    {"a POSIX rule is no zone name", "timezone = \"JST-9\"", false,
     "error: {file}:1: \"timezone\": \"JST-9\" is not \"local\", \"floating\" or a zone of the zone database"},
    // A NUL in a value passed the check and the path was used cut at it.
    {"a NUL in a path", "calendar = \"{dir}/cal\\u0000x\"", false,
     "error: {file}:1: \"calendar\" holds a NUL character, which no path or name may hold"},
    {"a NUL in a source name", "tasks = \"eds:Work\\u0000\"", false,
     "error: {file}:1: \"tasks\" holds a NUL character, which no path or name may hold"},
    {"a NUL in a zone name", "timezone = \"UTC\\u0000x\"", false,
     "error: {file}:1: \"timezone\" holds a NUL character, which no path or name may hold"},
    // The TOML reader's errors: its detail in a line that names the file, the line and the column.
    {"a syntax error", "calendar = \"{dir}/cal\"\ntasks = \n", false,
     "error: {file}, line 2, column 9: not valid TOML: Error while parsing key-value pair: expected value, saw '\\n'"},
    {"a key twice", "timezone = \"local\"\ntimezone = \"floating\"\n", false,
     "error: {file}, line 2, column 12: not valid TOML: Error while parsing key-value pair: cannot redefine existing "
     "string 'timezone'"},
    // Characters where the reader asks for a blank: toml++ 3.3.0 reached undefined behaviour for
    // most of U+00A1-U+0499, U+2C8E-U+3087 and U+FB26-U+FEFE there (the sanitizers stop on it).
    {"a Latin letter after a value", "timezone = \"UTC\" \u00E9", false,
     "error: {file}, line 1, column 18: not valid TOML: Error while parsing key-value pair: expected a comment or "
     "whitespace, saw '\u00E9'"},
    {"a kana right after a value", "timezone = \"UTC\"\u3041\n", false,
     "error: {file}, line 1, column 17: not valid TOML: Error while parsing key-value pair: expected a comment or "
     "whitespace, saw '\u3041'"},
    {"a presentation form after a number", "timezone = 1\uFC00", false,
     "error: {file}, line 1, column 13: not valid TOML: Error while parsing decimal integer: expected digit, saw "
     "'\uFC00'"},
    {"a Cyrillic letter as a key", "\u0416 = 1", false,
     "error: {file}, line 1, column 1: not valid TOML: Error while parsing root table: expected keys, tables, "
     "whitespace or comments, saw '\u0416'"},
    {"a letter after a line-ending backslash is text", "tasks = \"\"\"\\\n   \u00A7x\"\"\"", false,
     "error: {file}:1: \"tasks\" is not an absolute path: \"\u00A7x\""},
    {"the blanks outside ASCII are no blanks", "timezone = \"UTC\"\u3000", false,
     "error: {file}, line 1, column 17: not valid TOML: Error while parsing key-value pair: expected space or tab, "
     "saw '\\u3000'"},
    {"text outside ASCII in comments and strings is read", "# \u00E9t\u00E9 \u3042\ntasks = \"eds:\u3042\u00E9\uFC00\"",
     false, "calendar= tasks=eds:\u3042\u00E9\uFC00 timezone=local"},
};

// A bad value is quoted cut to 80 octets and "...", never in the middle of a character (before,
// a value of any length was echoed whole).
TEST(ReadConfigTest, ALongBadValueIsCut) {
  // Eighty octets is the longest value quoted whole; a81, one octet over, is quoted as a80
  // followed by "...".
  const std::string a80(80, 'a'), a81(81, 'a');
  std::string wide;  // 27 characters of three octets: 81 octets
  for (int i = 0; i < 27; ++i) wide += "日";
  struct Case {
    std::string content;
    std::string problem;  // after "FILE:1: "
  };
  // A cut at 80 octets would split the 27th three-octet character, so only 26 characters (78
  // octets) remain; "/" or "~" plus a81 keeps its first character and 79 a's.
  const Case cases[] = {
      {"timezone = \"" + a80 + "\"",
       "\"timezone\": \"" + a80 + "\" is not \"local\", \"floating\" or a zone of the zone database"},
      {"timezone = \"" + a81 + "\"",
       "\"timezone\": \"" + a80 + "...\" is not \"local\", \"floating\" or a zone of the zone database"},
      {"timezone = \"" + std::string(50'000, 'z') + "\"",
       "\"timezone\": \"" + std::string(80, 'z') +
           "...\" is not \"local\", \"floating\" or a zone of the zone database"},
      {"tasks = \"" + wide + "\"", "\"tasks\" is not an absolute path: \"" + wide.substr(0, 78) + "...\""},
      {a81 + " = 1", "unknown key \"" + a80 + "...\" (known: calendar, tasks, timezone)"},
      {"calendar = \"/" + a81 + "\"", "\"calendar\": /" + std::string(79, 'a') + "...: No such file or directory"},
      {"calendar = \"~" + a81 + "\"",
       "\"calendar\": \"~" + std::string(79, 'a') + "...\": only ~ and ~/ (your home) are understood, not ~user/"},
  };
  ScopedDataHome scratch;
  const std::string file = scratch.path() + "/config.toml";
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::trunc) << c.content << "\n";
    StoreSettings settings;
    std::string problem;
    EXPECT_FALSE(ReadConfig(file, false, &settings, &problem));
    EXPECT_EQ(problem, file + ":1: " + c.problem) << c.content.substr(0, 100);
  }
}

// Only a regular file of at most 64 KiB is read: a FIFO blocked the run for ever and a device
// such as /dev/zero was read until memory ran out. The null device is an empty configuration.
TEST(ReadConfigTest, OnlyARegularFileOfASaneSizeIsRead) {
  ScopedDataHome scratch;
  const std::string fifo = scratch.path() + "/fifo";
  // A FIFO is not a regular file; before the check, opening it would block without a writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string full = scratch.path() + "/full.toml", over = scratch.path() + "/over.toml";
  // "#", 65,534 spaces and a line feed make exactly 65,536 bytes, the limit, which is accepted;
  // over has one more space and is refused.
  std::ofstream(full) << "#" << std::string(64 * 1024 - 2, ' ') << "\n";
  std::ofstream(over) << "#" << std::string(64 * 1024 - 1, ' ') << "\n";
  struct Case {
    std::string path;
    bool required;
    std::string problem;  // empty: read
  };
  // The FIFO is refused whether or not it is required, while /dev/null passes although it is a
  // character device, and reads as an empty configuration.
  const Case cases[] = {
      {fifo, true, fifo + ": not a regular file"},
      {fifo, false, fifo + ": not a regular file"},
      {"/dev/zero", true, "/dev/zero: not a regular file"},
      {"/dev/null", true, ""},  // the usual way to ask for no configuration
      {full, true, ""},
      {over, true, over + ": longer than 65536 bytes: not a configuration file"},
  };
  for (const Case& c : cases) {
    StoreSettings settings;
    std::string problem;
    // Success is exactly an empty problem, and a successful read must leave problem empty.
    EXPECT_EQ(ReadConfig(c.path, c.required, &settings, &problem), c.problem.empty()) << c.path;
    EXPECT_EQ(problem, c.problem) << c.path;
  }
}

// Replaces every {file}, then every {dir}; 6 and 5 are the placeholders' lengths.
std::string Expand(std::string text, const std::string& file, const std::string& dir) {
  for (size_t at; (at = text.find("{file}")) != std::string::npos;) text.replace(at, 6, file);
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

std::string Show(const StoreSettings& settings) {
  // Indexed by the enum's value, so this order must follow ZoneMode's; a Named zone shows its own
  // name instead.
  const char* modes[] = {"local", "floating", ""};
  return "calendar=" + settings.calendar + " tasks=" + settings.tasks + " timezone=" +
         (settings.zoneMode == ZoneMode::Named ? settings.zoneName : modes[static_cast<int>(settings.zoneMode)]);
}

TEST(ReadConfigTest, Table) {
  for (const ConfigCase& c : ConfigCases) {
    // A fresh scratch directory per row, so no file or directory carries over between rows.
    ScopedDataHome scratch;
    const std::string dir = scratch.path();
    ScopedVariable home("HOME", dir.c_str());
    std::filesystem::create_directories(dir + "/cal");
    std::filesystem::create_directories(dir + "/todo");
    std::ofstream(dir + "/file") << "not a directory";
    const std::string file = dir + "/config.toml";
    if (c.content != nullptr) std::ofstream(file) << Expand(c.content, file, dir);
    StoreSettings settings;
    // A stale value: rows that read must show "calendar=" when the key is absent, so ReadConfig
    // must reset every field, and the failing rows check that the defaults are back too.
    settings.calendar = "left over";
    std::string problem;
    // The path is passed even when no file was written, which exercises the required and optional
    // missing-file rows.
    const bool read = ReadConfig(file, c.required, &settings, &problem);
    const std::string outcome = read ? Show(settings) : "error: " + problem;
    EXPECT_EQ(outcome, Expand(c.outcome, file, dir)) << c.name;
    if (!read) {
      EXPECT_EQ(Show(settings), "calendar= tasks= timezone=local") << c.name << ": no half-read settings";
    }
  }
}

TEST(ReadConfigTest, FilesThatCannotBeRead) {
  ScopedDataHome scratch;
  StoreSettings settings;
  std::string problem;
  // The scratch directory itself, which exists but cannot be read as a file.
  EXPECT_FALSE(ReadConfig(scratch.path(), false, &settings, &problem));
  EXPECT_EQ(problem, scratch.path() + ": Is a directory");
  const std::string file = scratch.path() + "/config.toml";
  // The octet 0xFF inside a string is invalid UTF-8, which the TOML reader reports with its
  // position.
  std::ofstream(file) << "calendar = \"\xff\"\n";
  EXPECT_FALSE(ReadConfig(file, false, &settings, &problem));
  EXPECT_EQ(problem, file + ", line 1, column 12: not valid TOML: Encountered invalid utf-8 sequence");
  ScopedVariable noHome("HOME", nullptr);
  std::ofstream(file) << "tasks = \"~/todo\"\n";
  EXPECT_FALSE(ReadConfig(file, false, &settings, &problem));
  EXPECT_EQ(problem, file + ":1: \"tasks\": ~ needs HOME to be an absolute path");
  // The escaped backslash writes \n into the file, a TOML escape, so the value holds a real line
  // feed and the problem quotes it unchanged.
  std::ofstream(file) << "calendar = \"/tmp\\nx\"\n";
  EXPECT_FALSE(ReadConfig(file, false, &settings, &problem));
  // The value as it is: the line's printer shows its controls (tests/e2e/config_test.sh).
  EXPECT_EQ(problem, file + ":1: \"calendar\": /tmp\nx: No such file or directory");
}

// An empty path reads no file and succeeds with the defaults; the stale tasks value shows that the
// fields are reset anyway.
TEST(ReadConfigTest, NoPathGivesTheDefaults) {
  StoreSettings settings;
  settings.tasks = "left over";
  std::string problem;
  EXPECT_TRUE(ReadConfig("", false, &settings, &problem));
  EXPECT_EQ(Show(settings), "calendar= tasks= timezone=local");
}

}  // namespace
