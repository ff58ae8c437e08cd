/*
 * Checks how message texts are filled with values and how text is made printable for a terminal,
 * each with a table of inputs and exact results. The last test covers the recording message
 * service, which keeps a message's raw text and parameters and can also return the filled text.
 */
#include "songvane/message_text.h"

#include <gtest/gtest.h>

#include "companions/recording_message_service.h"

namespace songvane {
namespace {

TEST(FillMessageTextTest, FillsEachPlaceholderOnceLeftToRight) {
  struct Row {
    std::string text;
    ValueList params;
    std::string expected;
  };
  ValueList twelve;
  // Holds "p1" to "p12", so that two-digit placeholders have a value to find.
  for (int i = 1; i <= 12; ++i) twelve.emplace_back("p" + std::to_string(i));
  // Two digits are taken together: "%10" with one parameter stays as it is instead of becoming
  // "a0", and "%123" with twelve becomes "p12" followed by a plain "3". Numbering starts at 1, so
  // "%0" stays too.
  const std::vector<Row> rows = {
      {"Unable to load module '%1'.", {"/m/a.xm"}, "Unable to load module '/m/a.xm'."},
      {"'%1'", {"%1"}, "'%1'"},        // a value is never scanned again
      {"%1 %2", {"%2", "b"}, "%2 b"},  // not even for later placeholders
      {"%2%1%2", {"a", "b"}, "bab"},
      {"%1", {}, "%1"},
      {"%3", {"a"}, "%3"},
      {"%0 %", {"a"}, "%0 %"},
      {"%10", {"a"}, "%10"},
      {"%10!", twelve, "p10!"},
      {"%123", twelve, "p123"},  // at most two digits are read
      {"50%1", {7}, "507"},
      {"%1", {-3}, "-3"},
      {"trailing %", {"a"}, "trailing %"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FillMessageText(row.text, row.params), row.expected);
  }
}

TEST(TerminalTextTest, EscapesControlCharactersAndBytesThatAreNoUtf8) {
  struct Row {
    std::string text, shown;
  };
  // A caret escape shows the byte with bit 0x40 flipped: 0x07 becomes ^G and 0x7f becomes ^?. The
  // length 8 keeps the embedded NUL in the string, and the split literal stops the digit 2 from
  // joining the hex escape.
  const std::vector<Row> rows = {
      {"plain text", "plain text"},
      {"\x1b[31mred", "^[[31mred"},
      {"a\tb\nc\rd\x07\x7f", "a^Ib^Jc^Md^G^?"},
      {std::string("nul\0here", 8), "nul^@here"},
      {"\xc2\x9b"
       "2J and \xc2\x85",
       "\\u009B2J and \\u0085"},  // C1 controls in UTF-8
      {"\x9b\xff\xc3", "???"},    // not UTF-8
      {"Ünïcødé ♫ \xf0\x9f\x8e\xb5", "Ünïcødé ♫ \xf0\x9f\x8e\xb5"},
      {"\xc2\xa0non-breaking", "\xc2\xa0non-breaking"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TerminalText(row.text), row.shown);
  }
}

TEST(RecordingMessageServiceTest, KeepsRawAndFilledTextsAndCanFail) {
  companions::RecordingMessageService service;
  service.ShowMessage("Copy '%1'?", {"/a/%1.xm"});
  service.ShowMessage("Plain", {});
  ASSERT_EQ(service.Messages().size(), 2u);
  EXPECT_EQ(service.Messages()[0].text, "Copy '%1'?");
  EXPECT_EQ(service.Messages()[0].params, (ValueList{"/a/%1.xm"}));
  EXPECT_EQ(service.Texts(), (std::vector<std::string>{"Copy '/a/%1.xm'?", "Plain"}));

  service.FailWith(Error(70, "MessageService", "Permission denied"));
  EXPECT_THROW(service.ShowMessage("x", {}), Error);
  // The failing message is recorded as well, making three.
  EXPECT_EQ(service.Messages().size(), 3u);
  service.FailWith(std::nullopt);
  service.Clear();
  service.ShowMessage("y", {});
  EXPECT_EQ(service.Texts(), (std::vector<std::string>{"y"}));
}

}  // namespace
}  // namespace songvane
