// Hosts call back into the control from its events. A seeded sink issues random
// commands from random events, nested up to a bound; after every step the control
// must be in a consistent state, the engine must never have been called with a handle
// that was already given up (or have a module forgotten while it still held it), and
// afterwards every command must still work.
#include <gmock/gmock.h>

#include <random>

#include "player_fixture.h"
#include "support/handle_audit.h"

namespace songvane::testing {
namespace {

using support::HandleAudit;

using ::testing::ElementsAre;

// Drives one Player with random commands from two sides, a test loop and the Player's own event
// sink, against the fake engine. The command table and the sink draw from one generator, so a seed
// settles the draws of a run. After each outer command CheckConsistent compares the public state
// with the handles in the binding and gives the recorded engine calls to the audit. The second
// test replaces chance with a table of particular callbacks, each run on a new Player.
constexpr const char* kBadFile = "/m/corrupt.xm";

class ReentrancyTest : public PlayerFixture {
 public:
  using Command = std::function<void()>;

  // The entries hold a reference to the current Player, so the table must be built again after
  // NewPlayer and not used past that Player's end. Play stands twice among the 19 entries, which
  // doubles its chance to 2 in 19.
  std::vector<std::pair<std::string, Command>> Commands() {
    Player& p = *player;
    // Draws when the command runs, not when the table is built, so one entry gets new arguments
    // each time. Both ends count: SetPosition takes -1 to 12 on a module of length 10, so values
    // outside the song come up too.
    auto pick = [this](int32_t lo, int32_t hi) {
      return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    return {
        {"Load a", [&p] { p.Load("/m/a.xm"); }},
        {"Load b", [&p] { p.Load("/m/b.it"); }},
        {"Load corrupt", [&p] { p.Load(kBadFile); }},
        {"CloseModule", [&p] { p.CloseModule(); }},
        {"Play", [&p] { p.Play(); }},
        {"Play", [&p] { p.Play(); }},
        {"StopPlay", [&p] { p.StopPlay(); }},
        {"Pause", [&p] { p.Pause(); }},
        {"FastForward", [&p, pick] { p.FastForward(pick(-3, 5)); }},
        {"Rewind", [&p, pick] { p.Rewind(pick(-3, 5)); }},
        {"SetPosition", [&p, pick] { p.SetPosition(pick(-1, 12)); }},
        {"UnloadEngineOnClose", [&p, pick] { p.SetUnloadEngineOnClose(pick(0, 1) == 1); }},
        {"AutoPlay", [&p, pick] { p.SetAutoPlay(pick(0, 3) != 0); }},
        {"basic config change",
         [this] {
           helper->SetMixRate(helper->MixRate() == 44100 ? 48000 : 44100);
           helper->RaiseConfigChanged();
         }},
        {"extended config change",
         [this, pick] {
           helper->SetFadeoutTime(pick(0, 3) * 100);
           helper->RaiseConfigChanged();
         }},
        {"load request", [this] { helper->RaiseLoadModuleRequest(); }},
        {"engine refuses to start", [pick] { fake::SetInitResult(pick(0, 3) == 0 ? 0 : 1); }},
        {"ticks", [this, pick] { site->AdvanceBy(pick(1, 3) * 100); }},
        {"the engine moves on",
         [pick] { fake::SetPlayStatus(pick(0, 9), pick(0, 4), pick(0, 63), pick(0, 2)); }},
    };
  }

  // Checks a chain of conditions (playing needs a loaded module, a loaded module needs an open
  // engine), then ties the flags to the binding's handles. It looks only at what an outer command
  // leaves, not at the states in between that nested commands see.
  void CheckConsistent(const std::string& step) {
    SCOPED_TRACE(step);
    Player& p = *player;
    const auto& binding = BindingOf(*player);
    if (p.IsPlaying()) {
      EXPECT_TRUE(p.IsLoaded());
    }
    if (p.IsLoaded()) {
      EXPECT_TRUE(p.EngineOpen());
    }
    if (p.EngineFailed()) {
      EXPECT_FALSE(p.EngineOpen());
    }
    EXPECT_EQ(p.IsLoaded(), binding.hModule > 0);
    EXPECT_EQ(p.IsPlaying(), binding.hPlay > 0);
    EXPECT_EQ(p.FileName().empty(), !p.IsLoaded());
    if (!p.IsLoaded()) {
      EXPECT_EQ(p.Instruments()->Count(), 0);
    }
    audit.Replay(fake::Calls());
    EXPECT_THAT(audit.Faults(), ::testing::IsEmpty());
  }

  std::mt19937 rng;
  HandleAudit audit{{kBadFile}};
  int depth = 0;
  // Commands the sink may still issue during the current outer command; together with depth it
  // keeps events that raise events from recursing without end.
  int nestedBudget = 0;
};

TEST_F(ReentrancyTest, RandomCommandsFromRandomEventsLeaveAWorkingControl) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    rng.seed(seed);
    // The old Player goes first, so that its teardown runs before the fake engine is reset and not
    // in the middle of the new run.
    player.reset();
    fake::Reset();
    fake::SetLoadResult(kBadFile, 0);
    fake::SetModule(fake::Module{.length = 10});
    audit = HandleAudit({kBadFile});
    helper->SetFadeoutTime(100);
    helper->SetRequestedModule("/m/c.s3m");
    NewPlayer();
    audit.Replay(fake::Calls());
    const auto commands = Commands();
    std::vector<std::string> trail;

    log.onEvent = [&](const std::string& event, int32_t* value) {
      // Events without a by-reference member pass null. For the others, one time in ten the sink
      // writes -2 to 12 over the value, even where the limits below forbid a nested command.
      if (value && std::uniform_int_distribution<int>(0, 9)(rng) == 0)
        *value = std::uniform_int_distribution<int32_t>(-2, 12)(rng);
      if (depth >= 3 || nestedBudget <= 0) return;
      if (std::uniform_int_distribution<int>(0, 2)(rng) != 0) return;
      const auto& [name, command] =
          commands[std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(rng)];
      // Both counters change before the command runs, so that events raised inside it already see
      // the new limits.
      --nestedBudget;
      ++depth;
      trail.push_back(std::string(depth, ' ') + event + " -> " + name + " @" +
                      std::to_string(fake::CountCalls("")));
      command();
      --depth;
    };

    for (int step = 0; step < 300; ++step) {
      const auto& [name, command] =
          commands[std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(rng)];
      trail.push_back(name + " @" + std::to_string(fake::CountCalls("")));
      nestedBudget = 12;
      ASSERT_NO_THROW(command()) << name;
      CheckConsistent(name);
      if (HasFailure()) {
        std::string recent;
        // The comparison before the subtraction keeps the unsigned index from wrapping: 55 entries
        // start at 15, 10 entries at 0.
        for (std::size_t i = trail.size() > 40 ? trail.size() - 40 : 0; i < trail.size(); ++i)
          recent += trail[i] + "\n";
        const auto calls = fake::Calls();
        std::string engineCalls;
        for (std::size_t i = calls.size() > 60 ? calls.size() - 60 : 0; i < calls.size(); ++i)
          engineCalls += std::to_string(i) + " " + calls[i] + "\n";
        ADD_FAILURE() << "last commands:\n" << recent << "last engine calls:\n" << engineCalls;
        return;
      }
    }

    // Afterwards the control works as new.
    log.onEvent = nullptr;
    // Takes back what random commands may have left behind: an engine that refuses to start,
    // AutoPlay off, an engine kept open on close.
    fake::SetInitResult(1);
    player->SetAutoPlay(true);
    player->SetUnloadEngineOnClose(true);
    helper->SetFadeoutTime(1000);
    log.Clear();
    EXPECT_TRUE(player->Load("/m/final.xm"));
    EXPECT_TRUE(player->IsPlaying());
    player->Pause();
    EXPECT_TRUE(player->IsPaused());
    player->Play();
    EXPECT_TRUE(player->IsPlaying());
    player->FastForward();
    player->StopPlay();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->CurrentPosition(), 0);
    log.Clear();
    player->CloseModule();
    // StopPlay came first, so the close raises no stop events.
    EXPECT_THAT(log.events, ElementsAre("BeforeClose", "AfterClose"));
    EXPECT_FALSE(player->EngineOpen());
    CheckConsistent("final");
  }
}

}  // namespace
}  // namespace songvane::testing

namespace songvane::testing {
namespace {

using support::HandleAudit;

using ::testing::IsEmpty;

// Each row: a handler that, once, calls back at a moment where the engine would be
// left with a module it must not keep.
TEST_F(ReentrancyTest, ModulesLoadedByHandlersWhileTheControlClosesOneAreNeverLost) {
  struct Row {
    const char* name;
    const char* trigger;
    std::function<void(Player&)> handler;
    std::function<void(Player&)> command;
    bool loadedAfter;
  };
  const std::vector<Row> rows = {
      {"a stop handler restarts playback inside CloseModule", "AfterStop",
       [](Player& p) { p.Play(); }, [](Player& p) { p.CloseModule(); }, false},
      {"an AfterClose handler loads another module", "AfterClose",
       [](Player& p) { p.Load("/m/other.xm"); }, [](Player& p) { p.CloseModule(); }, true},
      {"a BeforeLoad handler loads another module", "BeforeLoad",
       [](Player& p) { p.Load("/m/other.xm"); }, [](Player& p) { p.Load("/m/b.xm"); }, true},
      {"a handler loads during a basic configuration change", "AfterClose",
       [](Player& p) { p.Load("/m/other.xm"); },
       [this](Player&) {
         helper->SetMixRate(8000);
         helper->RaiseConfigChanged();
         // The rows share one helper, so the rate is put back.
         helper->SetMixRate(44100);
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    player.reset();
    fake::Reset();
    // Hides the fixture's member: each row starts with an audit of its own, and no file here is
    // set to fail loading.
    HandleAudit audit;
    NewPlayer();
    ASSERT_TRUE(player->Load("/m/a.xm"));
    bool fired = false;
    log.onEvent = FireOnce(
        row.trigger, [&](int32_t*) { row.handler(*player); }, &fired);
    row.command(*player);
    log.onEvent = nullptr;
    // Without this a row whose trigger never came would pass untested.
    EXPECT_TRUE(fired);
    audit.Replay(fake::Calls());
    EXPECT_THAT(audit.Faults(), IsEmpty());
    EXPECT_EQ(player->IsLoaded(), row.loadedAfter);
    EXPECT_EQ(player->IsLoaded(), BindingOf(*player).hModule > 0);
    EXPECT_EQ(player->IsPlaying(), BindingOf(*player).hPlay > 0);
    if (player->IsLoaded()) {
      EXPECT_TRUE(player->EngineOpen());
    }
  }
}

}  // namespace
}  // namespace songvane::testing
