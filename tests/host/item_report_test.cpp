// The line about a stored or removed item, in the texts as written (no catalogue): each kind and
// shape of item, weekdays against anchor dates, and texts that must not break the line.
#include "host/item_report.h"

#include <gtest/gtest.h>

#include "support/system_time.h"

namespace {

// Builds an entry from the summary alone: the store is vdir, the collection shows through the
// item's shown name, and every other item field stays at its default.
HistoryEntry Item(ItemSummary summary, const std::string& collection = "Quillmark calendar") {
  HistoryEntry entry;
  entry.summary = std::move(summary);
  entry.store = "vdir";
  entry.item.shownName = collection;
  return entry;
}

TEST(ItemReportTest, WeekdaysOfAnchorDates) {
  struct Case {
    CivilTime date;
    const char* weekday;
  };
  // The anchors sit on both sides of 1970-01-01, on 29 February of a year divisible by 400, and on
  // the first and last days of four-digit years. Weekdays are checked both before and after 1970
  // and at each end of the year range.
  const Case cases[] = {
      {CivilTime{1970, 1, 1}, "(木)"},   {CivilTime{1969, 12, 31}, "(水)"}, {CivilTime{2000, 2, 29}, "(火)"},
      {CivilTime{2027, 12, 13}, "(月)"}, {CivilTime{1600, 1, 1}, "(土)"},   {CivilTime{9999, 12, 31}, "(金)"},
      {CivilTime{1, 1, 1}, "(月)"},      {CivilTime{2024, 6, 16}, "(日)"},
  };
  // CivilText of the date tells which row failed.
  for (const Case& row : cases) EXPECT_EQ(WeekdayText(row.date), row.weekday) << CivilText(row.date);
}

TEST(ItemReportTest, TheLineOfEachShape) {
  struct Case {
    const char* name;
    HistoryEntry entry;
    std::string line;
  };
  // The reminder times follow from these rows. A timed start of 14:30 gives 14:15, fifteen minutes
  // earlier, shown without a date. A start of 00:10 gives 23:55 on the day before, so that date is
  // shown. An all-day item on 12/16 gives 23:45 on 12/15, and a task's reminder reads 08:00.
  const Case cases[] = {
      {"timed, with location and reminder",
       Item({false, u"会議", u"第3会議室", false, CivilTime{2027, 12, 13, 14, 30}, CivilTime{2027, 12, 14, 0, 30},
             true}),
       "予定「会議」を登録しました: 場所 第3会議室、2027/12/13 (月) 14:30 〜 2027/12/14 (火) 00:30、リマインダー "
       "14:15、"
       "保存先 Quillmark calendar"},
      {"timed, one day: its date once",
       Item({false, u"会議", u"", false, CivilTime{2026, 12, 15, 10, 0}, CivilTime{2026, 12, 15, 11, 30}, false}),
       "予定「会議」を登録しました: 2026/12/15 (火) 10:00〜11:30、リマインダーなし、保存先 Quillmark calendar"},
      {"timed just after midnight: the reminder rings the day before, with its date",
       Item({false, u"Call", u"", false, CivilTime{2026, 12, 16, 0, 10}, CivilTime{2026, 12, 16, 1, 10}, true}),
       "予定「Call」を登録しました: 2026/12/16 (水) 00:10〜01:10、リマインダー 2026/12/15 (火) 23:55、"
       "保存先 Quillmark calendar"},
      {"all day with a reminder: the day before",
       Item({false, u"X", u"", true, CivilTime{2026, 12, 16}, CivilTime{2026, 12, 16}, true}),
       "予定「X」を登録しました: 終日 2026/12/16 (水)、リマインダー 2026/12/15 (火) 23:45、保存先 Quillmark calendar"},
      {"all day, one day, no location",
       Item({false, u"", u"", true, CivilTime{2027, 12, 13}, CivilTime{2027, 12, 13}, false}),
       "予定「」を登録しました: 終日 2027/12/13 (月)、リマインダーなし、保存先 Quillmark calendar"},
      {"all day, several days",
       Item({false, u"Trip", u"", true, CivilTime{2026, 12, 18}, CivilTime{2027, 4, 1}, false}),
       "予定「Trip」を登録しました: 終日 2026/12/18 (金) 〜 2027/04/01 (木)、リマインダーなし、保存先 Quillmark "
       "calendar"},
      {"task with both dates",
       Item({true, u"Report", u"", true, CivilTime{2026, 12, 15}, CivilTime{2026, 12, 20}, true}, "Quillmark tasks"),
       "仕事「Report」を登録しました: 開始日 2026/12/15 (火)、期限 2026/12/20 (日)、リマインダー 08:00、保存先 "
       "Quillmark tasks"},
      {"task with neither", Item({true, u"Someday", u"", true, {}, {}, false}, "Work"),
       "仕事「Someday」を登録しました: 期限なし、リマインダーなし、保存先 Work"},
      {"controls, line feeds and tabs shown, never passed on",
       Item({false, u"a\tb\nc\x1B[31m\x85", u"x\ry", true, CivilTime{2027, 12, 13}, CivilTime{2027, 12, 13}, false},
            "A\nB"),
       "予定「a\uFFFDb\uFFFDc\uFFFD[31m\uFFFD」を登録しました: 場所 x\uFFFDy、終日 2027/12/13 (月)、リマインダーなし、"
       "保存先 A\uFFFDB"},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(StoredItemLine(row.entry), row.line) << row.name;
    // The whole text is searched again so that no line feed from any field splits the printed
    // line.
    EXPECT_EQ(StoredItemLine(row.entry).find('\n'), std::string::npos) << row.name;
  }
}

// --dry-run's line: the stored line's form, no collection.
TEST(ItemReportTest, WouldStoreLine) {
  // The same fields as the stored line but no collection: a 14:00 start with a reminder gives
  // 13:45.
  EXPECT_EQ(WouldStoreLine({false, u"Review", u"RoomA", false, CivilTime{2026, 12, 15, 14, 0},
                            CivilTime{2026, 12, 15, 15, 30}, true}),
            "予定「Review」を登録します（--dry-run のため保存しません）: 場所 RoomA、2026/12/15 (火) 14:00〜15:30、"
            "リマインダー 13:45");
  // A task with only a due date shows 期限 and no start date.
  EXPECT_EQ(WouldStoreLine({true, u"Report", u"", true, {}, CivilTime{2026, 12, 20}, false}),
            "仕事「Report」を登録します（--dry-run のため保存しません）: 期限 2026/12/20 (日)、リマインダーなし");
}

TEST(ItemReportTest, RemovedAndNothing) {
  // The removed line names the collection by the shown name that Item put in the entry.
  EXPECT_EQ(RemovedItemLine(Item({false, u"会議", u"", true, CivilTime{2027, 12, 13}, CivilTime{2027, 12, 13}, false})),
            "予定「会議」をQuillmark calendarから削除しました。");
  EXPECT_EQ(RemovedItemLine(Item({true, u"Report", u"", true, {}, {}, false}, "Work")),
            "仕事「Report」をWorkから削除しました。");
  EXPECT_EQ(NothingStoredLine(), "何も登録しませんでした。");
}

}  // namespace
