// The Player's transport as one table of steps run over both engines: the recording
// fake (virtual clock) and the real engine on the silent output (real clock). Each step
// is a command; after it the play state, the command events it raised (the position
// events, which only the real engine's moving song raises, left out) and the stopped
// figures must be the same on both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/module_writer.h"
#include "player_fixture.h"

namespace songvane::testing {
namespace {

// The name becomes the test's suffix in the output, and the flag picks the branch in SetUp.
struct EngineKind {
  const char* name;
  bool real;
};

// Runs the same test body once for each engine, so a difference between the fake and the real one
// shows up as a failure under that engine's name.
class TransportOnEveryEngine : public ::testing::TestWithParam<EngineKind>, public TestCompanions {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("songvane-transport-engines-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    song_ = (dir_ / "song.xm").string();
    missing_ = (dir_ / "missing.xm").string();
    // At speed 3 and tempo 125 a row lasts 3 * 2500 / 125 = 60 ms, so the 4 positions of 16 rows
    // take 3.84 s.
    ASSERT_TRUE(fixtures::WriteShortSong(song_, 4, 16, 3, 125));
    // The fade-out must not be 0, or a stop while playing would raise no fade events.
    helper->SetFadeoutTime(100);
    if (GetParam().real) {
      binding::SetEngineLibraryPath("");  // the engine beside the core library
      binding::ResetEngineState();
      helper->SetOutputMode(1);  // silent output
      site_ = std::make_shared<HeadlessSite>();
    } else {
      // The fake has to be in place before the Player is made below. It is told to refuse the
      // missing path, so that both engines fail that load.
      fake_ = std::make_unique<fake::ScopedFakeEngine>();
      fake::SetLoadResult(missing_, 0);
      site_ = std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
    }
    player_ = std::make_unique<Player>(site_, registry);
    player_->Connect(&log_);
  }
  void TearDown() override {
    // The Player goes first, while its engine is still there; the binding's state is reset next,
    // and only then is the fake removed. In the real run fake_ is empty and its reset does
    // nothing.
    player_.reset();
    binding::ResetEngineState();
    fake_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The command events since the last call.
  std::vector<std::string> CommandEvents() {
    std::vector<std::string> out;
    for (const std::string& e : log_.events) {
      // The position events carry their value, as in "RowChange(3)", so they are matched by
      // prefix; ModuleRestart has none and is compared whole.
      if (e.rfind("PositionChange", 0) == 0 || e.rfind("PatternChange", 0) == 0 ||
          e.rfind("RowChange", 0) == 0 || e == "ModuleRestart")
        continue;
      out.push_back(e);
    }
    // Clearing here gives each step only the events it raised itself.
    log_.Clear();
    return out;
  }

  std::filesystem::path dir_;
  std::string song_, missing_;
  std::unique_ptr<fake::ScopedFakeEngine> fake_;
  std::shared_ptr<HeadlessSite> site_;
  EventLog log_;
  std::unique_ptr<Player> player_;
};

TEST_P(TransportOnEveryEngine, EveryCommandRaisesTheSameEventsAndLeavesTheSameState) {
  Player& p = *player_;
  // One row of the table: the command, then the state, the loaded flag and the exact event
  // sequence expected after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    PlayState state;
    bool loaded;
    std::vector<std::string> events;
  };
  const std::vector<std::string> fadedStop = {"BeforeStop", "BeforeFadeout", "AfterFadeout",
                                              "AfterStop"};
  // Closing a playing song stops it first, so the whole faded stop is nested between BeforeClose
  // and AfterClose.
  std::vector<std::string> closeWhilePlaying = {"BeforeClose"};
  closeWhilePlaying.insert(closeWhilePlaying.end(), fadedStop.begin(), fadedStop.end());
  closeWhilePlaying.push_back("AfterClose");
  // The steps share one Player and each starts from the state the one before left, so their order
  // matters: inserting or moving a step changes what the later ones must expect. A stop from pause
  // has no fade events, as nothing sounds then.
  const std::vector<Step> steps = {
      {"a load plays at once",
       [&] { EXPECT_TRUE(p.Load(song_)); },
       PlayState::Playing,
       true,
       {"BeforeLoad", "AfterLoad", "BeforePlay", "AfterPlay"}},
      {"pause", [&] { p.Pause(); }, PlayState::Paused, true, {"BeforePause", "AfterPause"}},
      {"pause while paused does nothing", [&] { p.Pause(); }, PlayState::Paused, true, {}},
      {"resume", [&] { p.Resume(); }, PlayState::Playing, true, {"BeforePlay", "AfterPlay"}},
      {"play while playing does nothing", [&] { p.Play(); }, PlayState::Playing, true, {}},
      {"stop fades out", [&] { p.StopPlay(); }, PlayState::Stopped, true, fadedStop},
      {"stop while stopped does nothing", [&] { p.StopPlay(); }, PlayState::Stopped, true, {}},
      {"play from the start",
       [&] { p.Play(); },
       PlayState::Playing,
       true,
       {"BeforePlay", "AfterPlay"}},
      {"pause, then stop: no fade",
       [&] { p.Pause(); },
       PlayState::Paused,
       true,
       {"BeforePause", "AfterPause"}},
      {"the stop", [&] { p.StopPlay(); }, PlayState::Stopped, true, {"BeforeStop", "AfterStop"}},
      {"play again", [&] { p.Play(); }, PlayState::Playing, true, {"BeforePlay", "AfterPlay"}},
      {"close while playing", [&] { p.CloseModule(); }, PlayState::Stopped, false,
       closeWhilePlaying},
      {"a file that is not there",
       [&] { EXPECT_FALSE(p.Load(missing_)); },
       PlayState::Stopped,
       false,
       {"BeforeLoad", "AfterLoad"}},
      {"resume with nothing loaded does nothing",
       [&] { p.Resume(); },
       PlayState::Stopped,
       false,
       {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(p.State(), s.state);
    // Checked apart from the state, because Stopped covers both a loaded song at rest and no song
    // at all.
    EXPECT_EQ(p.IsLoaded(), s.loaded);
    EXPECT_EQ(CommandEvents(), s.events);
    // The figures are compared only when stopped, where they must be 0; during a play they depend
    // on how far the engine's clock has run.
    if (s.state == PlayState::Stopped) {
      EXPECT_EQ(p.CurrentPosition(), 0);
      EXPECT_EQ(p.CurrentRow(), 0);
      EXPECT_EQ(p.ElapsedMs(), 0);
    }
  }
}

// The generator names the two runs "fake" and "real" in place of gtest's default indexes; such
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BothEngines, TransportOnEveryEngine,
                         ::testing::Values(EngineKind{"fake", false}, EngineKind{"real", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace songvane::testing
