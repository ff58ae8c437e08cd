// Times as the command line reads and prints them.
#include <gtest/gtest.h>

#include "time_text.h"

namespace songvane::cli {
namespace {

// Each row goes through one ParseTime call, and nullopt stands for a refused text.
TEST(TimeText, ReadsSecondsAndMinutesAndRefusesTheRest) {
  struct Row {
    const char* text;
    std::optional<int64_t> ms;
  };
  // The leading field may pass 59, so "120:00" is 120 * 60 * 1000 = 7'200'000 ms, but a later one
  // may not, as "1:60" shows. A fraction is read in the last field ("1:30.25" is 90'250) and
  // refused before a colon.
  const std::vector<Row> rows = {
      {"0", 0},
      {"90", 90'000},
      {"2.5", 2'500},
      {"1:30", 90'000},
      {"1:30.25", 90'250},
      {"0:07", 7'000},
      {"1:02:03", 3'723'000},
      {"120:00", 7'200'000},
      {"00:19.199", 19'199},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1:60", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"abc", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.5:00", std::nullopt},
      {":30", std::nullopt},
      {"1:", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e3", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseTime(row.text), row.ms);
  }
}

// 3'723'004 splits into 3'600'000 + 2 * 60'000 + 3'000 + 4, giving "1:02:03.004"; a negative
// duration prints as zero.
TEST(TimeText, PrintsMinutesSecondsAndMilliseconds) {
  EXPECT_EQ(FormatDuration(0), "0:00.000");
  EXPECT_EQ(FormatDuration(960), "0:00.960");
  EXPECT_EQ(FormatDuration(187'250), "3:07.250");
  EXPECT_EQ(FormatDuration(3'723'004), "1:02:03.004");
  EXPECT_EQ(FormatDuration(-5), "0:00.000");
}

}  // namespace
}  // namespace songvane::cli
