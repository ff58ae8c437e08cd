// The Player on the real engine with silent output, playing short generated songs on
// the real clock. Waits are for conditions with generous time limits; no timing is
// asserted tightly.
#include <gmock/gmock.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>

#include "binding/binding.h"
#include "fixtures/module_writer.h"
#include "player_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class EndToEndTest : public ::testing::Test, public TestCompanions {
 public:
  EndToEndTest() {
    binding::SetEngineLibraryPath("");  // the engine beside the core library
    binding::ResetEngineState();
    dir = std::filesystem::temp_directory_path() /
          ("songvane-player-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    helper->SetOutputMode(1);  // silent output: no sound device needed
    helper->SetFadeoutTime(200);
  }
  ~EndToEndTest() override {
    log.onEvent = nullptr;
    player.reset();
    std::filesystem::remove_all(dir);
  }

  // Writes a song (`positions` orders of `rows` rows at `speed`, tempo 250) and
  // returns its path.
  std::string Song(const std::string& name, int positions, int rows, int speed) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(fixtures::WriteShortSong(path, positions, rows, speed, 250));
    return path;
  }

  Player& NewPlayer() {
    player = std::make_unique<Player>(site, registry);
    player->Connect(&log);
    return *player;
  }

  bool RunUntil(const std::function<bool()>& done) { return site->RunUntil(done, kPatience); }

  bool Saw(const std::string& event) const {
    return std::find(log.events.begin(), log.events.end(), event) != log.events.end();
  }

  std::filesystem::path dir;
  std::shared_ptr<HeadlessSite> site = std::make_shared<HeadlessSite>();
  EventLog log;
  std::unique_ptr<Player> player;
};

TEST_F(EndToEndTest, PlaysASongThroughItsPositionsAndRestartsItWhenItLoops) {
  // 3 positions of 16 rows at 3 ticks a row: 0.48 s a position, 1.44 s a pass.
  const std::string path = Song("loop.xm", 3, 16, 3);
  Player& p = NewPlayer();
  ASSERT_TRUE(p.Load(path)) << (messages->Texts().empty() ? "" : messages->Texts()[0]);
  EXPECT_THAT(messages->Messages(), IsEmpty());
  EXPECT_EQ(p.Length(), 3);
  EXPECT_TRUE(p.IsPlaying());
  ASSERT_GE(log.events.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(log.events.begin(), log.events.begin() + 4),
              ElementsAre("BeforeLoad", "AfterLoad", "BeforePlay", "PositionChange(1)"));
  EXPECT_EQ(log.events.back(), "AfterPlay");

  // What the poll reports until the song starts over: positions going up, then, in
  // the poll that counts the loop, a position back near the start and ModuleRestart.
  std::vector<int32_t> positions;
  log.onEvent = [&](const std::string& e, int32_t* v) {
    if (e == "PositionChange") positions.push_back(*v);
  };
  EXPECT_TRUE(RunUntil([&] { return Saw("ModuleRestart"); }));
  EXPECT_GE(p.CurrentLoop(), 1);
  ASSERT_GE(positions.size(), 2u);
  for (std::size_t i = 1; i + 1 < positions.size(); ++i) EXPECT_GT(positions[i], positions[i - 1]);
  EXPECT_LT(positions.back(), positions[positions.size() - 2]);
  const auto restart = std::find(log.events.begin(), log.events.end(), "ModuleRestart");
  const auto lastMove = std::find(std::make_reverse_iterator(restart), log.events.rend(),
                                  "PositionChange(" + std::to_string(positions.back()) + ")");
  EXPECT_NE(lastMove, log.events.rend());  // the position came before ModuleRestart

  p.StopPlay();
  EXPECT_EQ(p.CurrentPosition(), 0);
  EXPECT_EQ(p.CurrentRow(), 0);
  EXPECT_EQ(log.events.back(), "AfterStop");
  p.CloseModule();
  EXPECT_FALSE(p.EngineOpen());
}

TEST_F(EndToEndTest, PausesAndResumesAtThePausedPosition) {
  // 4 positions of 64 rows at 6 ticks a row: 3.84 s a position.
  const std::string path = Song("pause.xm", 4, 64, 6);
  Player& p = NewPlayer();
  ASSERT_TRUE(p.Load(path));
  p.SetPosition(2);
  ASSERT_TRUE(RunUntil([&] { return p.CurrentPosition() == 2 && p.CurrentRow() > 1; }));
  p.Pause();
  EXPECT_TRUE(p.IsPaused());
  EXPECT_EQ(p.CurrentPosition(), 2);
  EXPECT_EQ(p.CurrentRow(), 0);
  site->RunFor(300);  // nothing moves while paused
  EXPECT_EQ(p.CurrentPosition(), 2);

  log.Clear();
  p.Play();
  EXPECT_TRUE(p.IsPlaying());
  // The song goes on from the start of position 2: never back to position 1 first.
  EXPECT_TRUE(RunUntil([&] { return p.CurrentRow() > 1; }));
  EXPECT_EQ(p.CurrentPosition(), 2);
  EXPECT_FALSE(Saw("PositionChange(1)"));
}

// A basic option that the engine clamps is in force as its clamped value: a later
// change of anything else (the volume here) retunes the open engine without closing it
// and reloading the song; a real change of the option still reloads.
TEST_F(EndToEndTest, AClampedBasicOptionDoesNotReloadTheSongOnEveryChange) {
  struct Row {
    const char* what;
    std::function<void(MemoryHelper&)> clamped;
  };
  const std::vector<Row> rows = {
      {"MixRate 3000", [](MemoryHelper& h) { h.SetMixRate(3000); }},
      {"MixRate 500000", [](MemoryHelper& h) { h.SetMixRate(500000); }},
      {"FilterMode 9", [](MemoryHelper& h) { h.SetFilterMode(9); }},
      {"MixingMode -4", [](MemoryHelper& h) { h.SetMixingMode(-4); }},
  };
  const std::string path = Song("clamped.xm", 8, 64, 6);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    helper = std::make_shared<MemoryHelper>();
    helper->SetOutputMode(1);
    row.clamped(*helper);
    Player& p = NewPlayer();
    ASSERT_TRUE(p.Load(path));
    ASSERT_TRUE(RunUntil([&] { return p.CurrentRow() > 1; }));
    log.Clear();
    helper->SetVolume(20);
    helper->RaiseConfigChanged();
    EXPECT_FALSE(Saw("BeforeClose")) << ::testing::PrintToString(log.events);
    EXPECT_FALSE(Saw("BeforeLoad"));
    EXPECT_TRUE(p.IsPlaying());
    helper->SetMixRate(22050);
    helper->RaiseConfigChanged();
    EXPECT_TRUE(Saw("BeforeLoad")) << "a real change reloads";
    player.reset();
  }
}

TEST_F(EndToEndTest, MovesAndStopsWithAFadeOfAboutNPlusOneSteps) {
  // 6 positions of 64 rows at 6 ticks a row: 3.84 s a position.
  const std::string path = Song("moves.xm", 6, 64, 6);
  Player& p = NewPlayer();
  ASSERT_TRUE(p.Load(path));
  ASSERT_EQ(p.Length(), 6);

  struct Row {
    const char* name;
    std::function<void()> move;
    int32_t expected;
  };
  const std::vector<Row> rows = {
      {"SetPosition(4)", [&] { p.SetPosition(4); }, 4},
      {"FastForward()", [&] { p.FastForward(); }, 5},
      {"Rewind(2)", [&] { p.Rewind(2); }, 3},
      {"SetPosition(100)", [&] { p.SetPosition(100); }, 6},
      {"Rewind(50)", [&] { p.Rewind(50); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.move();
    EXPECT_TRUE(RunUntil([&] { return p.CurrentPosition() == row.expected; }))
        << "at " << p.CurrentPosition();
  }

  // 200 ms of fade: n = 4 steps, five volumes 50 ms apart.
  log.Clear();
  const auto start = std::chrono::steady_clock::now();
  p.StopPlay();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  EXPECT_GE(ms, 250);
  EXPECT_LT(ms, 250 + kPatience);
  EXPECT_THAT(log.events,
              ElementsAre("BeforeStop", "BeforeFadeout", "AfterFadeout", "PositionChange(0)",
                          "PatternChange(0)", "RowChange(0)", "AfterStop"));
  EXPECT_FALSE(p.IsPlaying());
}

TEST_F(EndToEndTest, AFileTheEngineCannotReadIsAFailedLoad) {
  const std::string path = (dir / "junk.xm").string();
  ASSERT_TRUE(fixtures::WriteBytes(path, {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'}));
  Player& p = NewPlayer();
  EXPECT_FALSE(p.Load(path));
  EXPECT_THAT(log.events, ElementsAre("BeforeLoad", "AfterLoad"));
  ASSERT_EQ(messages->Messages().size(), 1u);
  EXPECT_FALSE(p.EngineOpen());
  EXPECT_FALSE(p.IsLoaded());
}

}  // namespace
}  // namespace songvane::testing
