/*
 * Checks the instrument list by its results: the names joined as text, lookup by position, and
 * clearing. Each test builds its own list, so no state passes between them. Fill appends names in
 * order, which sets their positions.
 */
#include "songvane/instruments.h"

#include <gtest/gtest.h>

#include "songvane/error.h"

namespace songvane {
namespace {

void Fill(Instruments& list, const std::vector<std::string>& names) {
  for (const auto& n : names) list.AddInstrument(n);
}

TEST(InstrumentsTest, AllAsTextJoinsByCrLfWithoutATrailingBreak) {
  struct Row {
    const char* why;
    std::vector<std::string> names;
    std::string text;
  };
  // Breaks stand between names, so three names give two. A single empty name is the exception: it
  // yields a break where an empty list yields nothing, and so reads the same as two empty names.
  const std::vector<Row> rows = {
      {"empty", {}, ""},
      {"one", {"Bass"}, "Bass"},
      {"three", {"Bass", "Lead", "Pad"}, "Bass\r\nLead\r\nPad"},
      {"empty last name", {"Bass", "Lead", ""}, "Bass\r\nLead\r\n"},
      {"single empty name", {""}, "\r\n"},
      {"two empty names", {"", ""}, "\r\n"},
      {"marked", {"<INTERNAL ERROR>", "Hat"}, "<INTERNAL ERROR>\r\nHat"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    Instruments list;
    Fill(list, row.names);
    EXPECT_EQ(list.Count(), static_cast<int32_t>(row.names.size()));
    EXPECT_EQ(list.AllAsText(), row.text);
  }
}

TEST(InstrumentsTest, ItemIsOneBasedAndRefusesOutsideTheList) {
  Instruments list;
  for (int32_t bad : {1, 0}) EXPECT_THROW(list.Item(bad), Error) << bad;
  Fill(list, {"Bass", "Lead"});
  EXPECT_EQ(list.Item(1)->Text(), "Bass");
  EXPECT_EQ(list.Item(2)->Text(), "Lead");
  for (int32_t bad : {0, 3, -1, INT32_MIN}) {
    SCOPED_TRACE(bad);
    try {
      list.Item(bad);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errors::kOutOfRange);
    }
  }
  EXPECT_EQ(list.Count(), 2);
}

TEST(InstrumentsTest, AKeptEntryOutlivesClearingAndRefilling) {
  Instruments list;
  Fill(list, {"Old"});
  // Holding the result of Item must be enough to keep the entry and its text; refilling makes a
  // new entry and does not rename this one.
  const auto kept = list.Item(1);
  list.ClearInstruments();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.AllAsText(), "");
  Fill(list, {"New"});
  EXPECT_EQ(list.Item(1)->Text(), "New");
  EXPECT_EQ(kept->Text(), "Old");
  EXPECT_NE(list.Item(1), kept);
}

TEST(InstrumentsTest, ClearingNeverFailsWhateverTheCount) {
  Instruments list;
  // 40000 is past 32767, so a count held in a signed 16-bit integer would overflow here.
  for (int i = 0; i < 40000; ++i) list.AddInstrument("i");
  EXPECT_NO_THROW(list.ClearInstruments());
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace songvane
