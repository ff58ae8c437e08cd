/*
 * Tests a play list whose entries count from 1, with a cursor that is 0 before the first move and
 * results of 0 where there is no entry. Most cases are tables of rows, run on a fresh list per row
 * so that no cursor position carries over. Fill names entries after their own index, and Histogram
 * replaces the random source with an evenly spaced sequence, so the weights of picks come out as
 * exact counts.
 */
#include "songvane/file_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "songvane/error.h"

namespace songvane {
namespace {

void Fill(FileList& list, int count) {
  for (int i = 1; i <= count; ++i) list.AddFile("/m/" + std::to_string(i) + ".xm");
}

TEST(FileListTest, CursorWalksAndStopsAtBothEnds) {
  struct Step {
    char call;  // n = GetNext, p = GetPrevious
    int32_t result;
    int32_t cursor;
  };
  struct Row {
    const char* why;
    int entries;
    std::vector<Step> steps;
  };
  // A blocked GetNext returns 0 and leaves the cursor on the last entry, so the next GetPrevious
  // gives 2 of 3. A blocked GetPrevious leaves it at 1, even from 0 or on an empty list, which is
  // why the last row's GetNext gives 2 and not 1.
  const std::vector<Row> rows = {
      {"empty, next", 0, {{'n', 0, 0}, {'n', 0, 0}}},
      {"empty, previous then next", 0, {{'p', 0, 1}, {'n', 0, 0}}},
      {"three entries",
       3,
       {{'n', 1, 1},
        {'n', 2, 2},
        {'n', 3, 3},
        {'n', 0, 3},
        {'n', 0, 3},
        {'p', 2, 2},
        {'p', 1, 1},
        {'p', 0, 1},
        {'n', 2, 2}}},
      {"previous from the start", 2, {{'p', 0, 1}, {'p', 0, 1}, {'n', 2, 2}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    FileList list;
    Fill(list, row.entries);
    int stepNo = 0;
    for (const auto& step : row.steps) {
      SCOPED_TRACE(++stepNo);
      EXPECT_EQ(step.call == 'n' ? list.GetNext() : list.GetPrevious(), step.result);
      EXPECT_EQ(list.CurrentIndex(), step.cursor);
    }
  }
}

TEST(FileListTest, FirstLastAndItemDoNotMoveTheCursor) {
  FileList list;
  EXPECT_EQ(list.GetFirst(), 0);
  EXPECT_EQ(list.GetLast(), 0);
  EXPECT_EQ(list.GetRandom(), 0);
  list.AddFile("/m/a.xm");
  list.AddFile("/m/b.it");
  list.AddFile("/m/a.xm");  // duplicates stand
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetFirst(), 1);
  EXPECT_EQ(list.GetLast(), 3);
  EXPECT_EQ(list.Item(2), "/m/b.it");
  EXPECT_EQ(list.Item(3), "/m/a.xm");
  EXPECT_EQ(list.CurrentIndex(), 0);
}

TEST(FileListTest, RemoveShiftsTheCursorWhenAtOrBeforeIt) {
  struct Row {
    int32_t cursor;
    int32_t remove;
    int32_t after;
  };
  // With the cursor at 2, removing 1 or 2 leaves it at 1, so the next step reaches what was entry
  // 3. Removing 3 lies past the cursor and leaves it alone, and a cursor of 0 has nothing to
  // shift.
  const std::vector<Row> rows = {{2, 1, 1}, {2, 2, 1}, {2, 3, 2}, {0, 1, 0}, {3, 3, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "cursor " << row.cursor << " remove " << row.remove);
    FileList list;
    Fill(list, 3);
    for (int i = 0; i < row.cursor; ++i) list.GetNext();
    list.Remove(row.remove);
    EXPECT_EQ(list.CurrentIndex(), row.after);
    EXPECT_EQ(list.Count(), 2);
  }
  FileList list;
  Fill(list, 3);
  list.Remove(2);
  EXPECT_EQ(list.Item(2), "/m/3.xm");
}

TEST(FileListTest, OutOfRangeIndexChangesNothing) {
  FileList list;
  Fill(list, 2);
  list.GetNext();
  for (int32_t bad : {0, 3, -1}) {
    SCOPED_TRACE(bad);
    for (bool remove : {false, true}) {
      try {
        // The cast gives both arms of the conditional the type void, as the operator needs.
        remove ? list.Remove(bad) : static_cast<void>(list.Item(bad));
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errors::kOutOfRange);
      }
    }
  }
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.CurrentIndex(), 1);
}

TEST(FileListTest, ClearEmptiesAnyListAndResetsTheCursor) {
  for (int entries : {0, 3, 40000}) {
    SCOPED_TRACE(entries);
    FileList list;
    Fill(list, entries);
    list.GetNext();
    list.GetNext();
    EXPECT_NO_THROW(list.Clear());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CurrentIndex(), 0);
  }
}

// Draws spread evenly over [0, 1): the share of each result is the share of r that
// gives it.
std::map<int32_t, int> Histogram(FileList& list, int draws) {
  // Each draw is the middle of its slot: for 1000 draws 0.0005, 0.0015 up to 0.9995. No value
  // falls on a border such as 0.25, so the counts are exact. The source refers to this local, so
  // the list may draw from it only until the function returns.
  int i = 0;
  list.SetRandomSource(
      [&] { return (static_cast<float>(i++) + 0.5f) / static_cast<float>(draws); });
  std::map<int32_t, int> counts;
  for (int d = 0; d < draws; ++d) ++counts[list.GetRandom()];
  return counts;
}

TEST(FileListTest, RandomPickGivesTheEndsHalfTheWeightOfTheMiddle) {
  struct Row {
    int entries;
    std::map<int32_t, int> counts;  // of 1000 evenly spread draws
  };
  // The counts fit rounding 1 + r * (entries - 1). For three entries that is 1 + 2r: r below 0.25
  // gives 1, up to 0.75 gives 2, the rest 3, hence 250, 500 and 250.
  const std::vector<Row> rows = {
      {1, {{1, 1000}}},
      {2, {{1, 500}, {2, 500}}},
      {3, {{1, 250}, {2, 500}, {3, 250}}},
      {5, {{1, 125}, {2, 250}, {3, 250}, {4, 250}, {5, 125}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entries);
    FileList list;
    Fill(list, row.entries);
    EXPECT_EQ(Histogram(list, 1000), row.counts);
    EXPECT_EQ(list.CurrentIndex(), 0);
  }
}

TEST(FileListTest, RandomBetweenRoundsHalvesToEven) {
  struct Row {
    float r;
    int32_t low, high;
    int32_t expected;
  };
  // The row with 0.49999997 needs arithmetic wider than float: in float, 1 + r would become 1.5
  // and round to 2. The last row is 1073741823.5, a tie that goes up to the even number.
  const std::vector<Row> rows = {
      {0.0f, 1, 3, 1},
      {0.25f, 1, 3, 2},  // 1.5 -> 2
      {0.75f, 1, 3, 2},  // 2.5 -> 2
      {0.5f, 1, 2, 2},   // 1.5 -> 2
      {0.49999997f, 1, 2, 1},
      {0.25f, 2, 4, 2},    // 2.5 -> 2
      {0.75f, 2, 4, 4},    // 3.5 -> 4
      {0.5f, -3, -2, -2},  // -2.5 -> -2
      {0.99999994f, 1, 3, 3},
      {0.5f, 5, 1, 3},  // a reversed range still lies between
      {0.5f, 0, INT32_MAX, 1073741824},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.r << " in " << row.low << ".." << row.high);
    FileList list;
    list.SetRandomSource([&] { return row.r; });
    EXPECT_EQ(list.RandomBetween(row.low, row.high), row.expected);
  }
}

TEST(FileListTest, RandomBetweenOverflowsWhenTheSpanDoesNotFitThirtyTwoBits) {
  FileList list;
  try {
    // The span is INT32_MAX + 1, one more than the 0..INT32_MAX range that still works above.
    list.RandomBetween(-1, INT32_MAX);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errors::kOverflow);
  }
}

TEST(FileListTest, TheClockSeededDrawStaysInRange) {
  FileList list;
  Fill(list, 3);
  list.SetRandomSource(nullptr);
  for (int i = 0; i < 200; ++i) {
    const int32_t pick = list.GetRandom();
    ASSERT_GE(pick, 1);
    ASSERT_LE(pick, 3);
  }
}

}  // namespace
}  // namespace songvane
