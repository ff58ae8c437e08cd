/*
 * Tests AfxFormatString, which replaces %1, %2 and so on in a text by the values of a list, and
 * FormatParams, which builds that list from its arguments. Tables of rows fix the order of
 * replacement, and further tests fix the two limits: 99 values, and positions within 16 bits.
 */
#include "tools/format.h"

#include <gtest/gtest.h>

#include "songvane/error.h"

namespace songvane::tools {
namespace {

// Gives "v1", "v2" up to the count, so a result shows which value was used.
ValueList Numbered(int count) {
  ValueList values;
  for (int i = 1; i <= count; ++i) values.emplace_back("v" + std::to_string(i));
  return values;
}

TEST(AfxFormatStringTest, FillsPlaceholdersInTheOrderOfTheValues) {
  struct Row {
    std::string text;
    ValueList values;
    std::string expected;
  };
  ValueList ten = Numbered(10);
  // The tenth value holds a placeholder of its own. Since %1 has had its turn before %10 is
  // filled, the inserted "[%1]" has to survive.
  ten[9] = Value("[%1]");
  const std::vector<Row> rows = {
      {"SetOption (%1, %2)", {2, 1}, "SetOption (2, 1)"},
      {"%1-%1", {"x"}, "x-x"},
      {"%2 %1", {"a", "b"}, "b a"},
      {"%10", {"a"}, "%10"},
      {"%10", ten, "[%1]"},  // the tenth value's %1 is not the first's
      {"%1 %10 %1", ten, "v1 [%1] v1"},
      {"%1", {}, "%1"},
      {"no placeholders", {"a"}, "no placeholders"},
      {"%1", {"%1"}, "%1"},           // a value holding its own placeholder
      {"%1|%2", {"%2", "b"}, "b|b"},  // later placeholders are taken in earlier values
      {"%1%1%1", {"ab"}, "ababab"},
      {"%3 stays", {"a", "b"}, "%3 stays"},
      {"%1", {-42}, "-42"},
      {"%1", {INT32_MIN}, "-2147483648"},
      {"%1%", {"%"}, "%%"},
      {"%%1", {"z"}, "%z"},
      {"%12", Numbered(12), "v12"},
      {"%12", Numbered(11), "%12"},
      {"", {"a"}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(AfxFormatString(row.text, row.values), row.expected);
  }
}

TEST(AfxFormatStringTest, AcceptsNinetyNineValuesAndRefusesAHundred) {
  EXPECT_EQ(AfxFormatString("%99", Numbered(99)), "v99");
  try {
    // The text uses just one value, so the error must come from the length of the list.
    AfxFormatString("%1", Numbered(100));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), static_cast<int32_t>(0x80040200));
    // The same number as a signed decimal: 0x80040200 is 2147746304, less 4294967296.
    EXPECT_EQ(e.Number(), -2147220992);
    EXPECT_EQ(e.Source(), "AfxFormatString");
    EXPECT_EQ(e.Description(), "Too many items (>99).");
  }
}

TEST(AfxFormatStringTest, PlaceholdersPastTheSixteenBitRangeOverflow) {
  struct Row {
    std::size_t before;  // characters in front of the placeholder
    const char* placeholder;
    bool overflows;
  };
  // The rows fit a limit of 32767 on the one-based start plus the placeholder's length. After
  // 32764 characters "%1" starts at 32765, and 32765 + 2 = 32767 passes; one character more gives
  // 32768 and overflows.
  const std::vector<Row> rows = {
      {32764, "%1", false}, {32765, "%1", true}, {32763, "%10", false}, {32764, "%10", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.before << " " << row.placeholder);
    const std::string text = std::string(row.before, 'x') + row.placeholder;
    try {
      const std::string filled = AfxFormatString(text, Numbered(10));
      EXPECT_FALSE(row.overflows);
      // The third character is NUL in "%1" and '0' in "%10", which tells the length of the value:
      // "v1" has 2 characters, "v10" has 3.
      EXPECT_EQ(filled.size(), row.before + (row.placeholder[2] ? 3 : 2));
    } catch (const Error& e) {
      EXPECT_TRUE(row.overflows);
      EXPECT_EQ(e.Number(), errors::kOverflow);
    }
  }
  // Positions count characters as the automation string holds them (UTF-16 units), not
  // bytes: "\xC3\xA9" is one, a character beyond the basic plane ("\xF0\x9F\x8E\xB5")
  // two.
  struct Wide {
    std::string unit;
    std::size_t count;  // units in front of "%1"
    bool overflows;
  };
  // 20000 two-byte characters are 40000 bytes but 20000 units, so they pass. 16382 surrogate pairs
  // make 32764 units, the last count that fits; 16383 make 32766.
  const std::vector<Wide> wide = {{"\xC3\xA9", 20000, false},
                                  {"\xC3\xA9", 32764, false},
                                  {"\xC3\xA9", 32765, true},
                                  {"\xF0\x9F\x8E\xB5", 16382, false},
                                  {"\xF0\x9F\x8E\xB5", 16383, true}};
  for (const auto& row : wide) {
    SCOPED_TRACE(testing::Message() << row.count << " x " << row.unit.size() << " bytes");
    std::string text;
    for (std::size_t i = 0; i < row.count; ++i) text += row.unit;
    text += "%1";
    try {
      // Sizes here are in bytes: "%1" takes two and "v" one.
      EXPECT_EQ(AfxFormatString(text, {"v"}).size(), text.size() - 1);
      EXPECT_FALSE(row.overflows);
    } catch (const Error& e) {
      EXPECT_TRUE(row.overflows);
      EXPECT_EQ(e.Number(), errors::kOverflow);
    }
  }
  // A long text without placeholders is no problem.
  EXPECT_EQ(AfxFormatString(std::string(40000, 'y'), {"a"}).size(), 40000u);
}

// Integers, strings and literals may be mixed, and without arguments a placeholder stays as it is.
TEST(FormatParamsTest, PassesItsArgumentsAsAList) {
  EXPECT_EQ(FormatParams("GetOption(%1)", 2), "GetOption(2)");
  EXPECT_EQ(FormatParams("%1 to %2", std::string("/a"), "/b"), "/a to /b");
  EXPECT_EQ(FormatParams("none %1"), "none %1");
}

}  // namespace
}  // namespace songvane::tools
