// The device output against a real sound server: a private pulseaudio daemon with
// only a null sink, started for these tests. Skipped where pulseaudio cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "playback/click_track.h"
#include "playback/engine_session.h"

namespace songvane::playback::testing {
namespace {

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    if (!server_.Start(whyNot)) GTEST_SKIP() << whyNot;
  }

  void TearDown() override { MIDASclose(); }

  void StopServer() { server_.Stop(); }

  int32_t OpenDeviceAndPlay(int32_t bufferMs) {
    MIDASstartup();
    MIDASsetOption(engine_options::kOutputMode, 0);
    MIDASsetOption(engine_options::kMixRate, 0);
    MIDASsetOption(engine_options::kMixBufLen, bufferMs);
    if (MIDASinit() != 1) return 0;
    EXPECT_EQ(MIDASstartBackgroundPlay(0), 1);
    const std::string path = dir_.File("song.xm");
    EXPECT_TRUE(fixtures::WriteShortSong(path, 3, 8, 1, 255));
    module_ = MIDASloadModule(path.c_str());
    return MIDASplayModule(module_, 1);
  }

  NullSinkServer server_;
  TempDir dir_;
  int32_t module_ = 0;
};

TEST_F(SoundServer, PlaysMovesAndRetunesOnTheDevice) {
  const int32_t play = OpenDeviceAndPlay(50);
  ASSERT_GT(play, 0) << "the device did not open";
  ASSERT_TRUE(WaitFor([&] { return Status(play).position == 2; }));
  ASSERT_TRUE(WaitFor([&] { return Status(play).songLoopCount >= 1; }));
  ASSERT_EQ(MIDASsetPosition(play, 1), 1);
  EXPECT_EQ(Status(play).position, 1);
  // A new buffer length reopens the device on resume; playback goes on.
  ASSERT_EQ(MIDASsuspend(), 1);
  ASSERT_EQ(MIDASsetOption(engine_options::kMixBufLen, 200), 1);
  ASSERT_EQ(MIDASresume(), 1);
  const int32_t loops = Status(play).songLoopCount;
  ASSERT_TRUE(WaitFor([&] { return Status(play).songLoopCount > loops; }));
  EXPECT_EQ(MIDASstopModule(play), 1);
  EXPECT_EQ(MIDASfreeModule(module_), 1);
  EXPECT_EQ(MIDASstopBackgroundPlay(), 1);
  EXPECT_EQ(MIDASclose(), 1);
}

TEST_F(SoundServer, ServerKilledMidSongLeavesTheEngineUsable) {
  const int32_t play = OpenDeviceAndPlay(50);
  ASSERT_GT(play, 0) << "the device did not open";
  ASSERT_TRUE(WaitFor([&] { return Status(play).position >= 1; }));
  StopServer();
  // The play goes on silently: its status keeps moving through the song.
  const PlayStatusRecord atLoss = Status(play);
  EXPECT_TRUE(WaitFor([&] {
    const PlayStatusRecord now = Status(play);
    return now.row != atLoss.row || now.position != atLoss.position;
  }));
  // Every command still returns; nothing hangs or crashes.
  PlayStatusRecord s{};
  EXPECT_EQ(MIDASgetPlayStatus(play, &s), 1);
  EXPECT_EQ(MIDASsetPosition(play, 0), 1);
  EXPECT_EQ(MIDASsuspend(), 1);
  EXPECT_EQ(MIDASresume(), 1);
  EXPECT_EQ(MIDASstopModule(play), 1);
  EXPECT_EQ(MIDASfreeModule(module_), 1);
  EXPECT_EQ(MIDASstopBackgroundPlay(), 1);
  EXPECT_EQ(MIDASclose(), 1);
  // And without a server the device cannot open again.
  MIDASsetOption(engine_options::kOutputMode, 0);
  EXPECT_EQ(MIDASinit(), 0);
  EXPECT_EQ(MIDASclose(), 1);
}

// Right after a start the server may answer before our first blocks reach it; that is
// no nonsense latency, and the user is not told of one.
TEST_F(SoundServer, PlaysStartWithoutANoteAboutTheServersLatency) {
  const std::string errors = dir_.File("stderr.txt");
  fflush(stderr);
  const int saved = dup(2);
  const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  close(file);
  bool opened = true;
  for (int run = 0; run < 4 && opened; ++run) {
    const int32_t play = OpenDeviceAndPlay(40);
    opened = play > 0;
    if (opened) WaitFor([&] { return Status(play).row >= 2; });
    MIDASclose();
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  ASSERT_TRUE(opened) << "the device did not open";
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("latency"), std::string::npos) << text;
}

}  // namespace
}  // namespace songvane::playback::testing
