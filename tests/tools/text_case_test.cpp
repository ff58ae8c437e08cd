#include "tools/text_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace songvane::tools {
namespace {

std::string S(const char* text) { return text; }

TEST(UpperCaseTest, UpperCasesEveryLetterAndKeepsWhatIsNoUtf8) {
  struct Row {
    std::string text;
    std::string upper;
  };
  const std::vector<Row> rows = {
      {"/m/music 1/", "/M/MUSIC 1/"},
      {"", ""},
      {"/m/\xC3\xA4rger", "/M/\xC3\x84RGER"},                                    // ä -> Ä
      {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92"},                                  // Greek alpha beta
      {"\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x81\xD0\x9B\xD0\x9A\xD0\x90"},  // ёлка
      {"\xE6\x97\x8B\xE5\xBE\x8B", "\xE6\x97\x8B\xE5\xBE\x8B"},  // no case: unchanged
      {"\xF0\x9F\x8E\xB5 song", "\xF0\x9F\x8E\xB5 SONG"},        // four bytes
      // A byte that starts nothing, a sequence cut short, an overlong form, a surrogate
      // half and a sequence truncated at the end all stand for themselves.
      {S("a\xFF") + "b", S("A\xFF") + "B"},
      {S("\xC3") + "a", S("\xC3") + "A"},
      {S("\xC0\xAF") + "x", S("\xC0\xAF") + "X"},
      {S("\xED\xA0\x80") + "z", S("\xED\xA0\x80") + "Z"},
      {"x\xE2\x82", "X\xE2\x82"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(UpperCase(row.text), row.upper);
  }
}

}  // namespace
}  // namespace songvane::tools
