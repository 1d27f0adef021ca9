// iCalendar text of one item: the whole file for each kind of record, text that needs escaping
// or replacing, records that valid iCalendar cannot express, and line folding of long UTF-8
// values (libical 3.0 alone splits some line ends).
#include "modules/ical_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/calendar_files.h"
#include "support/system_time.h"

namespace {

// Fixed instant used for DTSTAMP, CREATED and LAST-MODIFIED in the table rows; as UTC it is
// written 20240610T050607Z, so each expected text can spell those three lines literally.
const Instant Stamp = UtcInstant(CivilTime{2024, 6, 10, 5, 6, 7});

// Ends every line with CRLF, the last included, so an expected text ends in "END:VCALENDAR\r\n"
// just as EventText's output must; an empty list gives "".
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// One table row: a label streamed on failure, the record handed to EventText, and the exact whole
// text it must return.
struct EventCase {
  const char* name;
  EventRecord event;
  std::string text;  // "" when the record cannot be written
};

// Record fields in order: UID, stamp, summary, location, all-day flag, start, end and alarm
// minutes before the start. Minus one writes no VALARM, 0 writes TRIGGER:PT0S and 15 writes
// -PT15M. Timed times carry neither Z nor TZID, and all-day ones use VALUE=DATE. The u-5 row shows
// that comma, semicolon and backslash gain a backslash while the tab stays. The \x01, \x7F and
// newline each become the same three-octet sequence. The empty-summary row shows that the alarm
// DESCRIPTION falls back to a fixed name.
const EventCase EventCases[] = {
    {"timed, location, no alarm",
     {"u-1", Stamp, u"Meeting", u"Room3", false, CivilTime{2024, 6, 12, 14, 30}, CivilTime{2024, 6, 12, 16, 0}, -1},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VEVENT",
            "UID:u-1", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:Meeting", "LOCATION:Room3", "DTSTART:20240612T143000", "DTEND:20240612T160000", "END:VEVENT",
            "END:VCALENDAR"})},
    {"all day, no location, alarm 15 minutes before",
     {"u-2", Stamp, u"休暇", u"", true, CivilTime{2024, 12, 28}, CivilTime{2025, 1, 1}, 15},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VEVENT",
            "UID:u-2", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:休暇", "DTSTART;VALUE=DATE:20241228", "DTEND;VALUE=DATE:20250101", "BEGIN:VALARM",
            "ACTION:DISPLAY", "DESCRIPTION:休暇", "TRIGGER:-PT15M", "END:VALARM", "END:VEVENT", "END:VCALENDAR"})},
    {"end equal to the start: no DTEND",
     {"u-3", Stamp, u"Call", u"", false, CivilTime{2024, 6, 12, 9, 0}, CivilTime{2024, 6, 12, 9, 0}, -1},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VEVENT",
            "UID:u-3", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:Call", "DTSTART:20240612T090000", "END:VEVENT", "END:VCALENDAR"})},
    {"empty summary left out (libical reads an empty one as an error), the alarm still described",
     {"u-4", Stamp, u"", u"", true, CivilTime{2024, 6, 12}, CivilTime{2024, 6, 13}, 0},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VEVENT",
            "UID:u-4", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "DTSTART;VALUE=DATE:20240612", "DTEND;VALUE=DATE:20240613", "BEGIN:VALARM", "ACTION:DISPLAY",
            "DESCRIPTION:Quillmark", "TRIGGER:PT0S", "END:VALARM", "END:VEVENT", "END:VCALENDAR"})},
    {"special characters escaped, controls replaced",
     {"u-5", Stamp,
      u"a,b;c\\d\te\x01"
      u"f\x7Fg\nh",
      u"Room 3@東京", false, CivilTime{2024, 6, 12, 14, 30}, CivilTime{2024, 6, 12, 15, 0}, -1},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VEVENT",
            "UID:u-5", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:a\\,b\\;c\\\\d\te\xEF\xBF\xBD"
            "f\xEF\xBF\xBDg\xEF\xBF\xBDh",
            "LOCATION:Room 3@東京", "DTSTART:20240612T143000", "DTEND:20240612T150000", "END:VEVENT",
            "END:VCALENDAR"})},
    {"C1 controls replaced (U+0085 split a reader's line), bidirectional controls kept",
     {"u-8", Stamp,
      u"A\x85"
      u"B\x9B"
      u"C\x80",
      u"\u202E"
      u"3 mooR\u202C",
      true, CivilTime{2024, 6, 12}, CivilTime{2024, 6, 13}, -1},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VEVENT",
            "UID:u-8", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:A\xEF\xBF\xBD"
            "B\xEF\xBF\xBD"
            "C\xEF\xBF\xBD",
            "LOCATION:\u202E"
            "3 mooR\u202C",
            "DTSTART;VALUE=DATE:20240612", "DTEND;VALUE=DATE:20240613", "END:VEVENT", "END:VCALENDAR"})},
    {"end before the start cannot be written",
     {"u-6", Stamp, u"Back", u"", false, CivilTime{2024, 6, 12, 14, 30}, CivilTime{2024, 6, 12, 14, 29}, -1},
     ""},
    {"all-day end before the start cannot be written",
     {"u-7", Stamp, u"Back", u"", true, CivilTime{2024, 6, 12}, CivilTime{2024, 6, 11, 23, 0}, -1},
     ""},
};

// EXPECT rather than ASSERT lets every row run even after one fails; the streamed name tells which
// row it was.
TEST(EventTextTest, Table) {
  for (const EventCase& c : EventCases) EXPECT_EQ(EventText(c.event), c.text) << c.name;
}

struct TodoCase {
  const char* name;
  TodoRecord todo;
  std::string text;
};

const TodoCase TodoCases[] = {
    {"start, due and alarm",
     {"t-1", Stamp, u"Report", CivilTime{2024, 6, 15}, CivilTime{2024, 7, 10},
      UtcInstant(CivilTime{2024, 7, 9, 23, 0})},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VTODO",
            "UID:t-1", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:Report", "STATUS:NEEDS-ACTION", "DTSTART;VALUE=DATE:20240615", "DUE;VALUE=DATE:20240710",
            "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Report", "TRIGGER;VALUE=DATE-TIME:20240709T230000Z",
            "END:VALARM", "END:VTODO", "END:VCALENDAR"})},
    {"no dates",
     {"t-2", Stamp, u"Report", std::nullopt, std::nullopt, std::nullopt},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VTODO",
            "UID:t-2", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:Report", "STATUS:NEEDS-ACTION", "END:VTODO", "END:VCALENDAR"})},
    {"start only",
     {"t-3", Stamp, u"Report", CivilTime{2024, 6, 15}, std::nullopt, std::nullopt},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VTODO",
            "UID:t-3", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:Report", "STATUS:NEEDS-ACTION", "DTSTART;VALUE=DATE:20240615", "END:VTODO", "END:VCALENDAR"})},
    {"start on the due day: no DTSTART",
     {"t-4", Stamp, u"Report", CivilTime{2024, 6, 20}, CivilTime{2024, 6, 20}, std::nullopt},
     Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VTODO",
            "UID:t-4", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
            "SUMMARY:Report", "STATUS:NEEDS-ACTION", "DUE;VALUE=DATE:20240620", "END:VTODO", "END:VCALENDAR"})},
    {"due before the start cannot be written",
     {"t-5", Stamp, u"Report", CivilTime{2024, 6, 21}, CivilTime{2024, 6, 20}, std::nullopt},
     ""},
};

// Same loop as the event table: every row is checked and labelled.
TEST(TodoTextTest, Table) {
  for (const TodoCase& c : TodoCases) EXPECT_EQ(TodoText(c.todo), c.text) << c.name;
}

// libical's own time constructors write any year after 3000 as 00000000T000000: every date the
// tool accepts (years up to 9999) must be written as given and read back so by libical's parser.
TEST(DateRangeTest, EveryDatePropertyIsWrittenAsGivenUpToTheYear9999) {
  // The years straddle 3000, the point past which libical's constructors zero the value, and reach
  // the low end and 9999, the last four-digit year.
  const int years[] = {1300, 2024, 2999, 3000, 3001, 5000, 9998, 9999};
  for (int year : years) {
    const std::string y = std::to_string(year);
    // The last second of the year puts the year under test into DTSTAMP, CREATED and LAST-MODIFIED
    // as well; for 3001 that gives 30011231T235958Z.
    const Instant stamp = UtcInstant(CivilTime{year, 12, 31, 23, 59, 58});
    // Each entry pairs one written text with lines it must contain. The zoned entry keeps the
    // global Stamp, since only its TZID start and end are checked.
    const struct {
      std::string text;
      std::vector<std::string> lines;
    } items[] = {
        {EventText({"e", stamp, u"s", u"", false, CivilTime{year, 6, 12, 14, 30}, CivilTime{year, 12, 31, 23, 59}, 15}),
         {"DTSTAMP:" + y + "1231T235958Z", "CREATED:" + y + "1231T235958Z", "LAST-MODIFIED:" + y + "1231T235958Z",
          "DTSTART:" + y + "0612T143000", "DTEND:" + y + "1231T235900"}},
        {EventText({"e", Stamp, u"s", u"", false, CivilTime{year, 6, 12, 14, 30}, CivilTime{year, 12, 31, 23, 59}, -1},
                   "Asia/Tokyo"),
         {"DTSTART;TZID=Asia/Tokyo:" + y + "0612T143000", "DTEND;TZID=Asia/Tokyo:" + y + "1231T235900"}},
        {EventText({"e", Stamp, u"s", u"", true, CivilTime{year, 1, 1}, CivilTime{year, 12, 31}, -1}),
         {"DTSTART;VALUE=DATE:" + y + "0101", "DTEND;VALUE=DATE:" + y + "1231"}},
        {TodoText({"t", stamp, u"s", CivilTime{year, 1, 1}, CivilTime{year, 12, 31},
                   UtcInstant(CivilTime{year, 12, 30, 23, 0})}),
         {"DTSTAMP:" + y + "1231T235958Z", "DTSTART;VALUE=DATE:" + y + "0101", "DUE;VALUE=DATE:" + y + "1231",
          "TRIGGER;VALUE=DATE-TIME:" + y + "1230T230000Z"}},
    };
    // Framing each line with CRLF on both sides demands the whole physical line, so a prefix match
    // or a folded line fails.
    for (const auto& item : items) {
      for (const std::string& line : item.lines)
        EXPECT_NE(item.text.find("\r\n" + line + "\r\n"), std::string::npos) << line << " in\n" << item.text;
      // The text read back through the parser shows whether libical took each value as written.
      const std::string dump = DumpCalendar(item.text);
      // A run of zeros is how a zeroed date-time would show in the read-back text.
      EXPECT_EQ(dump.find("0000000"), std::string::npos) << dump;
      // libical adds X-LIC-ERROR properties for what it failed to parse, so none may appear.
      EXPECT_EQ(dump.find("X-LIC-ERROR"), std::string::npos) << dump;
    }
  }
}

// A date with no four-digit year makes the whole item unwritable, never a file with another date.
TEST(DateRangeTest, AYearPast9999WritesNothing) {
  // Year 10000 needs five digits, so it cannot appear in any date property.
  const CivilTime past{10000, 1, 1};
  const Instant pastStamp = UtcInstant(past);
  // Each call puts the bad year into one property only; the streamed label names which one blocks
  // the write.
  EXPECT_EQ(EventText({"e", Stamp, u"s", u"", true, CivilTime{9999, 12, 31}, past, -1}), "") << "DTEND";
  EXPECT_EQ(EventText({"e", Stamp, u"s", u"", true, past, past, -1}), "") << "DTSTART";
  EXPECT_EQ(EventText({"e", pastStamp, u"s", u"", true, CivilTime{2024, 6, 12}, CivilTime{2024, 6, 13}, -1}), "")
      << "DTSTAMP";
  EXPECT_EQ(TodoText({"t", Stamp, u"s", CivilTime{9999, 12, 31}, past, std::nullopt}), "") << "DUE";
  EXPECT_EQ(
      TodoText({"t", Stamp, u"s", std::nullopt, CivilTime{9999, 12, 31}, UtcInstant(CivilTime{10000, 1, 1, 1, 0})}), "")
      << "TRIGGER";
  EXPECT_EQ(TodoText({"t", pastStamp, u"s", std::nullopt, std::nullopt, std::nullopt}), "") << "DTSTAMP";
}

// Every physical line: at most 75 octets, CRLF at its end and nowhere else, and a continuation
// never starting inside a UTF-8 sequence. Returns the first fault found, or "".
std::string LineFault(const std::string& text) {
  // Walks the text line by line; start is the offset of the current physical line.
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    // Text that does not end in CRLF leaves a final line with no ending.
    if (end == std::string::npos) return "no CRLF at the end";
    const std::string line = text.substr(start, end - start);
    if (line.size() > 75) return "line longer than 75 octets: " + line;
    // Once the text is split on CRLF, any CR or LF left inside a line is bare. libical 3.0's CR CR
    // LF SP LF leaves "\r" at one line's end and "\n" after the next line's space.
    if (line.find_first_of("\r\n") != std::string::npos) return "bare CR or LF in: " + line;
    // A continuation line begins with a space. An octet after it of the form 10xxxxxx is a UTF-8
    // continuation octet, so the fold split a character. For é (C3 A9), folding between the two
    // octets leaves " \xA9", and 0xA9 & 0xC0 equals 0x80.
    if (line.size() >= 2 && line[0] == ' ' && (static_cast<unsigned char>(line[1]) & 0xC0) == 0x80)
      return "continuation inside a UTF-8 sequence: " + line;
    // Skips the two CRLF octets.
    start = end + 2;
  }
  // Empty text passes as well, since the loop never runs.
  return "";
}

// Summaries of every length up to a few lines, of one-, two-, three- and four-octet characters
// behind ASCII prefixes of every phase: each fold lands in every position of a sequence, and at
// the line's end, where libical 3.0 writes CR CR LF SP LF.
TEST(FoldingTest, LongUtf8ValuesFoldBetweenCharacters) {
  // The pieces are one, two, three and four octets long in UTF-8. 😀 is a surrogate pair here. The
  // mixed 3+2 piece shifts where characters start from one repeat to the next.
  const std::u16string pieces[] = {u"a", u"é", u"会", u"😀", u"会é"};
  // 5 pieces × 4 prefixes × 89 counts makes 1780 cases. The final check fails if the loops ever
  // run far fewer than that.
  int checked = 0;
  for (const std::u16string& piece : pieces)
    for (size_t prefix = 0; prefix < 4; ++prefix)
      for (size_t count = 1; count < 90; ++count) {
        // Zero to three leading x's shift every character's octet offset against the fold points.
        std::u16string summary(prefix, u'x');
        for (size_t i = 0; i < count; ++i) summary += piece;
        // All-day with a 15-minute alarm, so the summary is written twice, as SUMMARY and as the
        // alarm's DESCRIPTION, and both long lines get folded.
        const std::string text =
            EventText({"f", Stamp, summary, u"", true, CivilTime{2024, 6, 12}, CivilTime{2024, 6, 13}, 15});
        const std::string fault = LineFault(text);
        // ASSERT stops at the first bad case instead of reporting hundreds of follow-on failures.
        ASSERT_EQ(fault, "") << "prefix " << prefix << ", " << count << " pieces";
        const std::string dump = DumpCalendar(text);
        // The read-back SUMMARY still starting with the prefix shows the folded property was
        // parsed as one value.
        ASSERT_NE(dump.find("SUMMARY:" + std::string(prefix, 'x')), std::string::npos) << dump;
        ASSERT_EQ(dump.find("X-LIC-ERROR"), std::string::npos) << dump;
        ++checked;
      }
  EXPECT_GT(checked, 1000);
}

TEST(FoldingTest, ALongJapaneseSubjectReadsBackUnchanged) {
  std::u16string summary;
  // The full-width 、 and ； are not iCalendar separators and need no escape; only the backslash is
  // escaped. Forty repeats make a value of well over a thousand octets, so escapes meet fold
  // points too.
  for (int i = 0; i < 40; ++i) summary += u"会議室の予約、確認；\\";
  const std::string text =
      EventText({"f", Stamp, summary, u"東京本社", false, CivilTime{2024, 6, 12, 9}, CivilTime{2024, 6, 12, 10}, -1});
  EXPECT_EQ(LineFault(text), "");
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "会議室の予約、確認；\\";
  const std::string dump = DumpCalendar(text);
  // The read-back value is unescaped and unfolded, so the whole summary must appear in one piece,
  // up to a newline.
  EXPECT_NE(dump.find("SUMMARY:" + expected + "\n"), std::string::npos) << dump;
}

// A timed event in a zone: start and end carry its plain name as TZID (libical's own names carry
// a prefix) and the calendar defines it; dates belong to no zone.
TEST(EventTextTest, TimedTimesCarryTheirZone) {
  // One timed record is written in three zones below.
  const EventRecord timed{
      "z-1", Stamp, u"Meeting", u"", false, CivilTime{2024, 6, 12, 14, 30}, CivilTime{2024, 6, 12, 16, 0}, -1};
  const std::string text = EventText(timed, "Asia/Tokyo");
  // The VTIMEZONE's TZID must be the plain zone name, framed by CRLF so no other spelling matches.
  const size_t zone = text.find("\r\nBEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\n");
  const size_t event = text.find("\r\nBEGIN:VEVENT\r\n");
  EXPECT_NE(zone, std::string::npos) << text;
  EXPECT_LT(zone, event) << "the zone is defined before it is used";
  EXPECT_NE(text.find("\r\nDTSTART;TZID=Asia/Tokyo:20240612T143000\r\nDTEND;TZID=Asia/Tokyo:20240612T160000\r\n"),
            std::string::npos)
      << text;
  // The prefixed form of libical's built-in names must appear nowhere in the text.
  EXPECT_EQ(text.find("freeassociation"), std::string::npos) << text;
  EXPECT_EQ(LineFault(text), "");
  EXPECT_EQ(DumpCalendar(text).find("X-LIC-ERROR"), std::string::npos);

  const EventRecord allDay{"z-2", Stamp, u"Trip", u"", true, CivilTime{2024, 6, 12}, CivilTime{2024, 6, 14}, -1};
  // An all-day event ignores the zone: its text is identical to the one written without a zone.
  EXPECT_EQ(EventText(allDay, "Asia/Tokyo"), EventText(allDay)) << "dates stay dates";
  // An unknown zone name makes the event unwritable rather than leaving its times floating.
  EXPECT_EQ(EventText(timed, "Nowhere/Atlantis"), "");
}

// A zone that is UTC at all times writes UTC date-times: a TZID beside the UTC marker is invalid,
// and evolution-data-server made exactly that of a TZID=Etc/UTC item on its way to a server.
TEST(EventTextTest, TimesInAUtcZoneAreUtc) {
  const EventRecord timed{
      "z-3", Stamp, u"Call", u"", false, CivilTime{2024, 6, 12, 14, 30}, CivilTime{2024, 6, 12, 15, 0}, 15};
  const std::string utc =
      Lines({"BEGIN:VCALENDAR", "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN", "VERSION:2.0", "BEGIN:VEVENT",
             "UID:z-3", "DTSTAMP:20240610T050607Z", "CREATED:20240610T050607Z", "LAST-MODIFIED:20240610T050607Z",
             "SUMMARY:Call", "DTSTART:20240612T143000Z", "DTEND:20240612T150000Z", "BEGIN:VALARM", "ACTION:DISPLAY",
             "DESCRIPTION:Call", "TRIGGER:-PT15M", "END:VALARM", "END:VEVENT", "END:VCALENDAR"});
  // Each alias of constant UTC must give exactly the expected text: times ending in Z, no TZID and
  // no VTIMEZONE.
  for (const char* zone : {"UTC", "Etc/UTC", "Etc/UCT", "Zulu", "Universal", "GMT"})
    EXPECT_EQ(EventText(timed, zone), utc) << zone;
  // GMT for only part of the time is a zone like any other.
  for (const char* zone : {"Europe/London", "Africa/Abidjan"}) {
    // A zone only partly at UTC keeps its TZID and its definition.
    const std::string text = EventText(timed, zone);
    EXPECT_NE(text.find(std::string("\r\nDTSTART;TZID=") + zone + ":20240612T143000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BEGIN:VTIMEZONE"), std::string::npos) << text;
  }
}

}  // namespace
