// Pause, resume and seeks as a host reads them, on the real engine with silent output:
// the play state, the time after a resume (Resume and the control's own Play), a seek
// after a resume, a seek while paused that StopPlay drops, and the host's own volume
// and fade-out across loads. Each row is a sequence that once went wrong. Times are
// compared within a tolerance of two rows (120 ms); no timing is asserted tightly.
#include <gmock/gmock.h>

#include <filesystem>

#include "binding/binding.h"
#include "fixtures/module_writer.h"
#include "player_fixture.h"

namespace songvane::testing {
namespace {

// The song: 4 positions of 16 rows, 60 ms a row, so a position lasts 960 ms.
constexpr int64_t kResumeSongRowMs = 60;
constexpr int64_t kResumeSongPositionMs = 16 * kResumeSongRowMs;
constexpr int64_t kResumeToleranceMs = 2 * kResumeSongRowMs;

class PauseResumeTest : public ::testing::Test, public TestCompanions {
 public:
  PauseResumeTest() {
    binding::SetEngineLibraryPath("");  // the engine beside the core library
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-pause-resume-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    helper->SetOutputMode(1);
    helper->SetFadeoutTime(0);
    player = std::make_unique<Player>(site, registry);
    song = (dir / "song.xm").string();
    EXPECT_TRUE(fixtures::WriteFile(song, fixtures::Format::kXm, fixtures::ShortSong(4, 16)));
  }
  ~PauseResumeTest() override {
    player.reset();
    std::filesystem::remove_all(dir);
  }
  bool RunUntil(const std::function<bool()>& done) { return site->RunUntil(done, kPatience); }
  // Plays until the time has passed `ms`, then pauses; returns the time heard last.
  int64_t PauseAfter(int64_t ms) {
    EXPECT_TRUE(RunUntil([&] { return player->ElapsedMs() > ms; }));
    player->Pause();
    EXPECT_EQ(player->State(), PlayState::Paused);
    return player->ElapsedMs();
  }

  std::filesystem::path dir;
  std::string song;
  std::shared_ptr<HeadlessSite> site = std::make_shared<HeadlessSite>();
  std::unique_ptr<Player> player;
};

TEST_F(PauseResumeTest, TheHostApiFollowsEverySequenceOfTheIssue) {
  struct Case {
    const char* name;
    std::function<void(PauseResumeTest&)> run;
  };
  const Case cases[] = {
      {"Resume plays on from the time heard last, and the time runs",
       [](PauseResumeTest& t) {
         Player& p = *t.player;
         const int64_t heard = t.PauseAfter(1300);
         t.site->RunFor(300);  // paused: the time stands
         EXPECT_EQ(p.ElapsedMs(), heard);
         p.Resume();
         EXPECT_EQ(p.State(), PlayState::Playing);
         EXPECT_TRUE(p.IsPaused()) << "the control's flag keeps its meaning";
         // The very time heard last (to within the mixer's chunks), not the row's start.
         EXPECT_NEAR(p.ElapsedMs(), heard, 20) << "no jump back";
         EXPECT_EQ(p.CurrentPosition(), 2);
         EXPECT_TRUE(t.RunUntil([&] { return p.ElapsedMs() > heard + 300; }));
       }},
      {"Play after Pause starts at the paused position, and the time runs from there",
       [](PauseResumeTest& t) {
         Player& p = *t.player;
         t.PauseAfter(1300);
         p.Play();
         EXPECT_EQ(p.State(), PlayState::Playing);
         EXPECT_NEAR(p.ElapsedMs(), kResumeSongPositionMs, kResumeToleranceMs);
         EXPECT_TRUE(t.RunUntil([&] { return p.ElapsedMs() > kResumeSongPositionMs + 300; }));
       }},
      {"a seek after a resume moves the music",
       [](PauseResumeTest& t) {
         Player& p = *t.player;
         t.PauseAfter(300);
         p.Resume();
         p.SeekMs(3000);
         EXPECT_EQ(p.CurrentPosition(), 4);
         EXPECT_NEAR(p.ElapsedMs(), 3000, kResumeToleranceMs);
       }},
      {"a seek while paused is made at the resume",
       [](PauseResumeTest& t) {
         Player& p = *t.player;
         t.PauseAfter(300);
         p.SeekMs(3000);
         EXPECT_EQ(p.ElapsedMs(), 3000);
         EXPECT_EQ(p.CurrentPosition(), 1) << "nothing moves while paused";
         p.Resume();
         EXPECT_EQ(p.CurrentPosition(), 4);
         EXPECT_NEAR(p.ElapsedMs(), 3000, kResumeToleranceMs);
       }},
      {"StopPlay drops a seek made while paused: Play starts at position 1",
       [](PauseResumeTest& t) {
         Player& p = *t.player;
         t.PauseAfter(300);
         p.SeekMs(3000);
         p.StopPlay();
         EXPECT_EQ(p.State(), PlayState::Stopped);
         EXPECT_EQ(p.ElapsedMs(), 0);
         p.Play();
         EXPECT_EQ(p.CurrentPosition(), 1);
         EXPECT_LT(p.ElapsedMs(), kResumeToleranceMs);
       }},
      {"Resume when stopped is Play; when playing, nothing",
       [](PauseResumeTest& t) {
         Player& p = *t.player;
         p.StopPlay();
         p.Resume();
         EXPECT_EQ(p.State(), PlayState::Playing);
         EXPECT_EQ(p.CurrentPosition(), 1);
         p.SeekMs(2000);
         p.Resume();
         EXPECT_EQ(p.CurrentPosition(), 3) << "a resume while playing moves nothing";
       }},
      {"the host's volume and fade-out stay across a load",
       [](PauseResumeTest& t) {
         Player& p = *t.player;
         p.SetMusicVolume(20);
         p.SetFadeoutTimeMs(75);
         ASSERT_TRUE(p.Load(t.song));
         EXPECT_EQ(p.MusicVolume(), 20);
         EXPECT_EQ(p.FadeoutTimeMs(), 75);
         t.helper->SetVolume(50);  // the configuration changes the volume only
         t.helper->RaiseConfigChanged();
         EXPECT_EQ(p.MusicVolume(), 50);
         EXPECT_EQ(p.FadeoutTimeMs(), 75);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player.reset();
    player = std::make_unique<Player>(site, registry);
    ASSERT_TRUE(player->Load(song));
    c.run(*this);
    player->StopPlay();
  }
}

}  // namespace
}  // namespace songvane::testing
