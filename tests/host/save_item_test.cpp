// An item handed to its store: stored and recorded for the run's end with its summary, or a
// failure with the store's reason and nothing recorded.
#include "host/save_item.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/calendar_files.h"

namespace {

// The rows run in order against one collection, so the refusal in the second row depends on the
// file the first row stored still being there.
TEST(SaveItemTest, StoredAndRecordedOrFailedWithTheReason) {
  const ScopedDataHome home;
  const std::string collection = home.path() + "/work";
  std::filesystem::create_directory(collection);
  const Instant stamp = UtcInstant(CivilTime{2024, 6, 10, 5, 6, 7});
  const TodoRecord todo{
      "00000000-0000-4000-8000-000000000001", stamp, u"Report", std::nullopt, CivilTime{2024, 6, 15}, std::nullopt};
  const ItemSummary summary{.task = true,
                            .subject = u"Report",
                            .location = {},
                            .allDay = true,
                            .start = {},
                            .end = CivilTime{2024, 6, 15},
                            .reminder = false};
  struct Row {
    const char* name;
    std::string collection;
    StoreOutcome outcome;
    std::string failure;
    bool recorded;
  };
  const Row rows[] = {
      {"stored", collection, StoreOutcome::Stored, "", true},
      {"the same UID again: refused", collection, StoreOutcome::Failed,
       collection + "/00000000-0000-4000-8000-000000000001.ics: File exists", false},
      {"a store that cannot be had", "eds:", StoreOutcome::Failed, "eds: a store not linked into the tests", false},
  };
  for (const Row& row : rows) {
    // Cleared before each row, so a failing row cannot see the record the stored row left.
    ClearSavedItem();
    const SaveResult result = SaveItem(todo, summary, row.collection);
    EXPECT_EQ(result.outcome, row.outcome) << row.name;
    EXPECT_EQ(result.failure, row.failure) << row.name;
    const HistoryEntry* saved = SavedItem();
    ASSERT_EQ(saved != nullptr, row.recorded) << row.name;
    if (!row.recorded) continue;
    EXPECT_EQ(saved->store, "vdir");
    EXPECT_FALSE(saved->unknown);
    EXPECT_EQ(saved->summary.subject, u"Report");
    EXPECT_EQ(saved->item.file, result.stored.file);
    EXPECT_EQ(saved->item.file, collection + "/00000000-0000-4000-8000-000000000001.ics");
  }
  // Cleared at the end, so the recorded item does not stay for tests run after this one.
  ClearSavedItem();
}

}  // namespace
