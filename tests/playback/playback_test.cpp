// Playing on the silent output: positions, loops, moves, handles, suspend and resume.
#include <gtest/gtest.h>

#include "playback/engine_session.h"

namespace songvane::playback::testing {
namespace {

using fixtures::Format;
using fixtures::ShortSong;

class Playback : public EngineSession {};

TEST_F(Playback, PositionsAdvanceThroughTheSong) {
  const int32_t module = LoadSong(ShortSong(3, 8, 2));
  ASSERT_GT(module, 0);
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  PlayStatusRecord s = Status(play);
  EXPECT_EQ(s.position, 0);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.songLoopCount, 0);
  ASSERT_TRUE(WaitFor([&] { return Status(play).row > 0; }));
  ASSERT_TRUE(WaitFor([&] { return Status(play).position == 2; }));
  EXPECT_EQ(Status(play).pattern, 2);
  EXPECT_EQ(MIDASstopModule(play), 1);
  EXPECT_EQ(MIDASfreeModule(module), 1);
}

}  // namespace
}  // namespace songvane::playback::testing
