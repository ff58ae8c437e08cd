// The sound device vanishing while a song plays: a private sound server is killed
// mid-song. The control keeps answering, stops cleanly, the next load reports the
// failed engine start as a failed start, and a load after the device is back plays.
// Skipped where pulseaudio cannot run.
#include <string>
#include <vector>

#include "robustness/robustness_fixture.h"
#include "robustness/sound_server.h"

namespace songvane::robustness {
namespace {

TEST(SoundDeviceFaults, DeviceVanishingMidSongLeavesTheControlWorking) {
  std::string whyNot;
  auto server = SoundServer::Start(whyNot);
  if (!server) GTEST_SKIP() << whyNot;
  server->UseInThisProcess();

  ScopedEngineLibrary engine("");
  TempFolder folder;
  const std::string path = folder.File("song.xm");
  ASSERT_TRUE(fixtures::WriteShortSong(path, 16, 8));

  PlayerHarness harness(HeadlessSite::Clock::kReal);
  harness.helper->SetOutputMode(0);  // the default device: the server's null sink
  harness.helper->SetMixBufLen(50);
  Player& p = harness.NewPlayer();
  ASSERT_TRUE(p.Load(path)) << "the engine did not open the sound server's device";
  ASSERT_TRUE(harness.site->RunUntil([&] { return p.CurrentPosition() >= 2; }, 10000))
      << "the song does not advance on the sound server";

  server->Kill();
  harness.site->RunFor(1000);  // the poll runs on against a lost device

  EXPECT_TRUE(p.IsPlaying());
  p.SetPosition(3);
  p.Pause();
  p.Play();
  harness.events.events.clear();
  p.StopPlay();
  EXPECT_EQ(harness.events.Count("BeforeStop"), 1);
  EXPECT_EQ(harness.events.Count("AfterStop"), 1);
  EXPECT_EQ(p.CurrentPosition(), 0);
  EXPECT_TRUE(harness.messages->Texts().empty());

  // No device now: the engine cannot open, which is a failed start, not a failed load.
  harness.events.events.clear();
  EXPECT_FALSE(p.Load(path));
  EXPECT_EQ(harness.events.Count("InitFailed"), 1);
  EXPECT_EQ(harness.events.Count("BeforeLoad"), 0);
  EXPECT_EQ(harness.messages->Texts(), std::vector<std::string>{kInitFailureText});
  EXPECT_TRUE(p.EngineFailed());

  // The device comes back: the next load opens the engine and plays.
  auto again = SoundServer::Start(whyNot);
  ASSERT_TRUE(again) << whyNot;
  again->UseInThisProcess();
  ASSERT_TRUE(p.Load(path));
  EXPECT_FALSE(p.EngineFailed());
  EXPECT_TRUE(harness.site->RunUntil([&] { return p.CurrentPosition() >= 2; }, 10000));
  harness.player.reset();
}

}  // namespace
}  // namespace songvane::robustness
