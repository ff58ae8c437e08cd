// The keys of `play` as terminals send them, and the status line's width.
#include <gtest/gtest.h>

#include "key_input.h"
#include "status_line.h"

namespace songvane::cli {
namespace {

TEST(KeyDecoder, DecodesKeysAndSequencesEvenWhenSplitAcrossReads) {
  struct Row {
    std::vector<std::string> reads;
    std::vector<Key> keys;
  };
  const std::vector<Row> rows = {
      {{" npr+-=q"},
       {Key::kPauseResume, Key::kNext, Key::kPrevious, Key::kRandom, Key::kVolumeUp,
        Key::kVolumeDown, Key::kVolumeUp, Key::kQuit}},
      {{"\x1b[C\x1b[D\x1b[H"}, {Key::kForward, Key::kRewind, Key::kHome}},
      {{"\x1bOC\x1b[1~\x1bOH\x1b[7~"}, {Key::kForward, Key::kHome, Key::kHome, Key::kHome}},
      {{"\x1b", "[", "C"}, {Key::kForward}},
      {{"\x1b[", "D", "n"}, {Key::kRewind, Key::kNext}},
      {{"\x1b[1", "~"}, {Key::kHome}},
      // Unknown keys and sequences (F5, up arrow, a lone Esc) are dropped whole.
      {{"\x1b[15~n"}, {Key::kNext}},
      {{"\x1b[Aq"}, {Key::kQuit}},
      {{"\x1b", "q"}, {Key::kQuit}},
      {{"xyz\x03"}, {Key::kInterrupt}},
      {{".,><h?H"},
       {Key::kSeekForward, Key::kSeekBack, Key::kSeekForward, Key::kSeekBack, Key::kHelp,
        Key::kHelp, Key::kHelp}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.reads));
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const auto& read : row.reads) {
      auto more = decoder.Feed(read);
      keys.insert(keys.end(), more.begin(), more.end());
    }
    EXPECT_EQ(keys, row.keys);
  }
}

TEST(StatusLine, FitsTheTerminalCuttingTheTitleFirstAndNeverInsideACharacter) {
  PlayStatus status;
  status.title = "Ünïcødé ♫ title that is rather long for a narrow terminal";
  status.elapsedMs = 83'000;
  status.position = 3;
  status.length = 12;
  status.pattern = 4;
  status.row = 17;
  status.volume = 64;
  status.index = 2;
  status.count = 5;
  for (int columns : {200, 80, 60, 40, 20, 5, 1}) {
    SCOPED_TRACE(columns);
    std::string line = FormatStatusLine(status, columns, false);
    EXPECT_LE(CharacterCount(line), static_cast<size_t>(columns - 1 < 0 ? 0 : columns - 1));
    // Every character whole: no UTF-8 lead byte at the end without its continuation.
    EXPECT_EQ(CutToWidth(line, CharacterCount(line)), line);
    if (columns >= 80) {
      EXPECT_NE(line.find("1:23  pos 3/12  pat 4  row 17"), std::string::npos) << line;
    }
  }
  EXPECT_NE(FormatStatusLine(status, 200, false).find(status.title), std::string::npos);
}

// A title is outside text: its control characters are shown escaped, in the status
// line as in the line per position, and the colour the line itself adds stays.
TEST(StatusLine, ATitlesControlCharactersAreEscaped) {
  PlayStatus status;
  status.title = "\x1b[31mred\x07\xc2\x9b";
  status.length = 4;
  status.count = 1;
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour);
    const std::string line = FormatStatusLine(status, 200, colour);
    EXPECT_NE(line.find("^[[31mred^G\\u009B"), std::string::npos) << line;
    EXPECT_EQ(line.find("\x07"), std::string::npos);
    EXPECT_EQ(line.find("\x1b[31m"), std::string::npos);
  }
  EXPECT_NE(FormatPositionLine(status).find("^[[31mred^G\\u009B"), std::string::npos);
}

TEST(StatusLine, ClockReadsMinutesAndHours) {
  EXPECT_EQ(FormatClock(0), "0:00");
  EXPECT_EQ(FormatClock(59'999), "0:59");
  EXPECT_EQ(FormatClock(61'000), "1:01");
  EXPECT_EQ(FormatClock(3'725'000), "1:02:05");
  EXPECT_EQ(FormatClock(-5), "0:00");
}

}  // namespace
}  // namespace songvane::cli
