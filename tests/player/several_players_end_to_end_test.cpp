// Several Players on the real engine with silent output: their plays are mixed side by
// side, stopping or destroying one leaves the others playing, a basic option change by
// one keeps them all playing, and Players on two threads (each with its own site) play
// at once. Waits are for conditions with generous limits; no timing is asserted.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "binding/binding.h"
#include "fixtures/module_writer.h"
#include "player_fixture.h"
#include "songvane/sequencer.h"

namespace songvane::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

// One Player with companions of its own (a Helper has one listener).
struct MixedSeat : TestCompanions {
  explicit MixedSeat(std::shared_ptr<HeadlessSite> siteIn) : site(std::move(siteIn)) {
    helper->SetOutputMode(1);  // silent output: no sound device needed
    helper->SetFadeoutTime(100);
    player = std::make_unique<Player>(site, registry);
    player->Connect(&log);
  }
  ~MixedSeat() { player.reset(); }

  // How far the play has come, in rows (loops weigh most).
  int64_t Progress() const {
    return (int64_t{loops} * 1000 + player->CurrentPosition()) * 1000 + player->CurrentRow();
  }
  // Runs the site until this Player's play has gone on from where it is now.
  bool Advances() {
    const int64_t from = Progress();
    return site->RunUntil([&] { return Progress() > from + 2; }, kPatience);
  }

  std::shared_ptr<HeadlessSite> site;
  EventLog log;
  int32_t loops = 0;  // ModuleRestart events seen
  std::unique_ptr<Player> player;
};

class SeveralPlayers : public ::testing::Test {
 public:
  SeveralPlayers() {
    binding::SetEngineLibraryPath("");  // the engine beside the core library
    dir_ = std::filesystem::temp_directory_path() /
           ("songvane-several-players-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  ~SeveralPlayers() override { std::filesystem::remove_all(dir_); }

  // A song of `positions` orders of `rows` rows at `speed` ticks a row, tempo 250.
  std::string Song(const std::string& name, int positions, int rows, int speed) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(fixtures::WriteShortSong(path, positions, rows, speed, 250));
    return path;
  }

  std::unique_ptr<MixedSeat> NewSeat(const std::shared_ptr<HeadlessSite>& site) {
    auto seat = std::make_unique<MixedSeat>(site);
    MixedSeat* s = seat.get();
    s->log.onEvent = [s](const std::string& event, int32_t*) {
      if (event == "ModuleRestart") ++s->loops;
    };
    return seat;
  }

  std::filesystem::path dir_;
  std::shared_ptr<HeadlessSite> site_ = std::make_shared<HeadlessSite>();
};

TEST_F(SeveralPlayers, PlaysAreMixedAndStoppingOrDestroyingOneLeavesTheOtherPlaying) {
  const std::string songA = Song("a.xm", 3, 16, 2), songB = Song("b.xm", 5, 8, 2);
  auto a = NewSeat(site_);
  auto b = NewSeat(site_);
  ASSERT_TRUE(a->player->Load(songA));
  ASSERT_TRUE(b->player->Load(songB));
  ASSERT_TRUE(a->player->IsPlaying());
  ASSERT_TRUE(b->player->IsPlaying());
  EXPECT_EQ(a->player->Length(), 3);
  EXPECT_EQ(b->player->Length(), 5);
  EXPECT_TRUE(a->Advances());
  EXPECT_TRUE(b->Advances());

  a->player->StopPlay();
  EXPECT_EQ(a->player->CurrentPosition(), 0);
  EXPECT_TRUE(b->Advances()) << "the other play goes on";
  EXPECT_EQ(a->player->CurrentPosition(), 0) << "the stopped one stays stopped";
  a->player->Play();
  EXPECT_TRUE(a->Advances());

  a.reset();
  EXPECT_TRUE(b->player->IsPlaying());
  EXPECT_TRUE(b->Advances()) << "destroying one Player leaves the other playing";
  EXPECT_EQ(b->player->Length(), 5);
  EXPECT_THAT(b->log.events, Not(Contains("BeforeStop")));
  b->player->StopPlay();
  EXPECT_FALSE(b->player->IsPlaying());
}

TEST_F(SeveralPlayers, ABasicOptionChangeWhileBothPlayKeepsBothPlaying) {
  const std::string songA = Song("a.xm", 3, 16, 2), songB = Song("b.xm", 5, 8, 2);
  auto a = NewSeat(site_);
  auto b = NewSeat(site_);
  ASSERT_TRUE(a->player->Load(songA));
  ASSERT_TRUE(b->player->Load(songB));
  ASSERT_TRUE(b->Advances());
  const int64_t bBefore = b->Progress();
  b->log.Clear();

  // A's Helper changes the mixing rate: A reloads and plays again on the reopened
  // engine; B's play goes on from where it was, without a stop.
  a->helper->SetMixRate(22050);
  a->helper->RaiseConfigChanged();
  EXPECT_TRUE(a->player->IsPlaying());
  EXPECT_EQ(a->player->Length(), 3);
  EXPECT_TRUE(b->player->IsPlaying());
  EXPECT_TRUE(b->Advances());
  EXPECT_GT(b->Progress(), bBefore);
  EXPECT_TRUE(a->Advances());
  EXPECT_EQ(b->player->Length(), 5);

  // B's Helper follows: the engine already runs with that rate, so B only retunes.
  b->helper->SetMixRate(22050);
  b->helper->RaiseConfigChanged();
  EXPECT_THAT(b->log.events, Not(Contains("BeforeStop")));
  EXPECT_THAT(b->log.events, Not(Contains("BeforeClose")));
  EXPECT_TRUE(a->Advances());
  EXPECT_TRUE(b->Advances());
}

// Each thread hosts its own Player on its own site: both play at once and each follows
// its own song.
TEST_F(SeveralPlayers, PlayersOnTwoThreadsPlayAtOnce) {
  const std::string songs[2] = {Song("t0.xm", 3, 16, 2), Song("t1.xm", 6, 8, 2)};
  std::atomic<int> bothPlaying{0};
  auto host = [&](int index) {
    auto seat = NewSeat(std::make_shared<HeadlessSite>());
    EXPECT_TRUE(seat->player->Load(songs[index]));
    EXPECT_EQ(seat->player->Length(), index == 0 ? 3 : 6);
    bothPlaying.fetch_add(1);
    // Plays on while the other thread starts, plays and stops.
    seat->site->RunUntil([&] { return bothPlaying.load() == 2; }, kPatience);
    EXPECT_TRUE(seat->Advances());
    EXPECT_TRUE(seat->Advances());
    seat->player->StopPlay();
    EXPECT_EQ(seat->player->CurrentPosition(), 0);
    seat->player->CloseModule();
    EXPECT_EQ(seat->player->Length(), 0);
  };
  std::thread first(host, 0), second(host, 1);
  first.join();
  second.join();
}

}  // namespace
}  // namespace songvane::testing

namespace songvane::testing {
namespace {

struct SequencerRecord : SequencerEvents {
  Sequencer* sequencer = nullptr;
  std::vector<int32_t> changed;
  int crossfading = 0;  // songs that came in while the one before still played out
  bool finished = false;
  void SongChanged(int32_t index) override {
    changed.push_back(index);
    if (sequencer->Crossfading()) ++crossfading;
  }
  void Finished() override { finished = true; }
};

// A Sequencer over two Players on the real engine: each song is primed on the other
// Player and heard right after the one before; the list ends after the last one.
TEST_F(SeveralPlayers, ASequencerPlaysTheListGaplesslyToItsEnd) {
  // About 1.3 s a song: the next is primed long before a 200 ms crossfade begins.
  const std::string a = Song("a.xm", 4, 16, 2), b = Song("b.xm", 4, 16, 2);
  for (int32_t crossfade : {0, 200}) {
    SCOPED_TRACE("crossfade " + std::to_string(crossfade));
    auto first = NewSeat(site_), second = NewSeat(site_);
    SequencerOptions options;
    options.crossfadeMs = crossfade;
    Sequencer sequencer(*first->player, second->player.get(), options);
    SequencerRecord record;
    record.sequencer = &sequencer;
    sequencer.SetEvents(&record);
    sequencer.SetEntries({a, b, a});
    ASSERT_TRUE(sequencer.Start());
    EXPECT_EQ(sequencer.QueuedIndex(), 1);
    ASSERT_TRUE(site_->RunUntil([&] { return record.finished; }, kPatience));
    EXPECT_EQ(record.changed, (std::vector<int32_t>{0, 1, 2}));
    // Crossfaded, each next song is the current one from its first frame heard, while
    // the one before plays out its last 200 ms.
    if (crossfade > 0) {
      EXPECT_EQ(record.crossfading, 2);
    }
    EXPECT_FALSE(first->player->IsPlaying());
    EXPECT_FALSE(second->player->IsPlaying());
    EXPECT_EQ(first->loops + second->loops, 3) << "each song ended once";
  }
}

}  // namespace
}  // namespace songvane::testing
