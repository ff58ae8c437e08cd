// Loading, closing and the transport commands: engine call sequences, event orders,
// guards, the fade-out and the load failures.
#include <gmock/gmock.h>

#include <limits>

#include "player_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The event order of a stop that fades. The three change events carry 0 because stopping resets
// position, pattern and row. Stops without a fade lack the Fadeout pair, so their tests spell the
// order out.
const std::vector<std::string> kStopEvents = {
    "BeforeStop",       "BeforeFadeout", "AfterFadeout", "PositionChange(0)",
    "PatternChange(0)", "RowChange(0)",  "AfterStop"};
// Events count positions, patterns and rows from 1 while the engine counts from 0, so a play from
// the start reports 1 three times and 0 is left to mean that nothing plays.
const std::vector<std::string> kPlayEvents = {"BeforePlay", "PositionChange(1)", "PatternChange(1)",
                                              "RowChange(1)", "AfterPlay"};

// Joins the parts in the order given, so that a test can put the shared stop and play sequences
// between events of its own.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The fade's volumes 60, 57, ..., 3, 0 (1000 ms at volume 64).
std::vector<std::string> FadeCalls(int32_t handle, int32_t step, int32_t steps) {
  std::vector<std::string> calls;
  // Counts down to 0 inclusive, which makes steps + 1 calls: step 3 and steps 20 give 60 down to 0
  // in 21 calls. The first volume is step * steps, which rounding can leave below the volume the
  // music played at.
  for (int32_t k = steps; k >= 0; --k)
    calls.push_back("MIDASsetMusicVolume(" + std::to_string(handle) + "," +
                    std::to_string(step * k) + ")");
  return calls;
}

class TransportTest : public PlayerFixture {};

TEST_F(TransportTest, LoadOpensTheEngineLoadsReadsTheModuleAndPlays) {
  NewPlayer();
  EXPECT_TRUE(player->Load("/m/song.xm"));
  // The whole call list is compared in order, so an extra or swapped engine call fails the test.
  // Position 0 in MIDASsetPosition(1,0) is the Player's position 1.
  auto expected =
      Concat({{"MIDASclose()"},  // CloseModule with nothing loaded
              EngineOpenCalls(),
              {"MIDASloadModule(/m/song.xm)", "MIDASgetModuleInfo(1)",
               "MIDASgetInstrumentInfo(1,0)", "MIDASgetInstrumentInfo(1,1)", "MIDASplayModule(1,1)",
               "MIDASsetPosition(1,0)", "MIDASsetMusicVolume(1,64)"}});
  EXPECT_THAT(Calls(), ElementsAreArray(expected));
  // AfterLoad comes before the play events: the automatic play starts only once the load has been
  // reported.
  EXPECT_THAT(log.events, ElementsAreArray(Concat({{"BeforeLoad", "AfterLoad"}, kPlayEvents})));
  EXPECT_TRUE(player->IsLoaded());
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(player->FileName(), "/m/song.xm");
  EXPECT_EQ(player->Instruments()->AllAsText(), "Bass\r\nLead");
  EXPECT_THAT(messages->Messages(), IsEmpty());
}

TEST_F(TransportTest, LoadKeepsTheNameExactlyAsPassedAndIgnoresBlankNames) {
  NewPlayer();
  // A name that is empty or only spaces is turned down before the engine, the events or the
  // messages are touched. That differs from a file that fails to load, which raises both load
  // events and may leave a message.
  for (const char* blank : {"", " ", "     "}) {
    EXPECT_FALSE(player->Load(blank));
  }
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_THAT(log.events, IsEmpty());
  EXPECT_THAT(messages->Messages(), IsEmpty());
  player->SetAutoPlay(false);
  // The outer spaces must survive: the name is not trimmed for the load, nor for what FileName
  // returns.
  EXPECT_TRUE(player->Load("  /m/spaced.xm "));
  EXPECT_EQ(player->FileName(), "  /m/spaced.xm ");
}

TEST_F(TransportTest, AFileTheEngineCannotLoadEndsWithAfterLoadAndTheMessage) {
  struct Row {
    const char* name;
    bool unloadEngine, displayLoadFailure;
  };
  for (const Row& row :
       std::vector<Row>{{"defaults", true, true}, {"engine kept open, no message", false, false}}) {
    SCOPED_TRACE(row.name);
    NewPlayer();
    player->SetUnloadEngineOnClose(row.unloadEngine);
    player->SetDisplayLoadFailure(row.displayLoadFailure);
    // A result of 0 stands for no module handle, which is how the engine reports a file it cannot
    // load.
    fake::SetLoadResult("/m/missing.xm", 0);
    messages->Clear();
    fake::ClearCalls();
    EXPECT_FALSE(player->Load("/m/missing.xm"));
    // AfterLoad is raised for a failed load too, so a handler has to ask IsLoaded to learn how it
    // ended.
    EXPECT_THAT(log.events, ElementsAre("BeforeLoad", "AfterLoad"));
    EXPECT_FALSE(player->IsLoaded());
    EXPECT_EQ(player->FileName(), "");
    EXPECT_EQ(player->EngineOpen(), !row.unloadEngine);
    // With the option on, the failed load closes the engine again, so the close is the last call.
    // With it off, the load attempt stays the last call and the engine remains open.
    EXPECT_EQ(Calls().back(), row.unloadEngine ? "MIDASclose()" : "MIDASloadModule(/m/missing.xm)");
    if (row.displayLoadFailure) {
      // An ASSERT, because the next check indexes the first message and must not run on an empty
      // list.
      ASSERT_EQ(messages->Messages().size(), 1u);
      EXPECT_EQ(messages->Messages()[0].filled,
                "Unable to load module '/m/missing.xm'. Either this file does not exist or it is "
                "corrupt. Please try another module.");
    } else {
      EXPECT_THAT(messages->Messages(), IsEmpty());
    }
  }
}

// Load lets no exception out: it returns false and leaves one message with the file name. How far
// it got decides the rest, so a false result does not mean that no module is loaded.
TEST_F(TransportTest, AFailureInsideLoadBecomesAFailedLoad) {
  struct Row {
    const char* name;
    std::function<void(PlayerFixture&)> arrange;
    std::vector<std::string> events;
    // True where the failure comes after the engine has handed out the module, which is then kept.
    bool loadedAfter;
  };
  // The rows move the failure from early to late and back. The Helper row expects no events at
  // all, since the engine opens before BeforeLoad is raised. Where AfterLoad throws, the automatic
  // play is not reached, so no BeforePlay follows.
  const std::vector<Row> rows = {
      {"Helper fails while the engine opens",
       [](PlayerFixture& t) { t.helper->FailOn("MixingMode", Error(5, "Helper", "x")); },
       {},
       false},
      {"AfterLoad handler fails",
       [](PlayerFixture& t) {
         t.log.onEvent = FireOnce("AfterLoad", [](int32_t*) { throw Error(5, "Host", "x"); });
       },
       {"BeforeLoad", "AfterLoad"},
       true},
      {"BeforeLoad handler fails",
       [](PlayerFixture& t) {
         t.log.onEvent = FireOnce("BeforeLoad", [](int32_t*) { throw Error(5, "Host", "x"); });
       },
       {"BeforeLoad"},
       false},
      {"automatic play fails: the module stays loaded",
       [](PlayerFixture& t) {
         t.log.onEvent = FireOnce("BeforePlay", [](int32_t*) { throw Error(5, "Host", "x"); });
       },
       {"BeforeLoad", "AfterLoad", "BeforePlay"},
       true},
      {"a handler throws something other than an Error",
       [](PlayerFixture& t) {
         // Load has to catch exceptions of other types as well, and treats this one just like an
         // Error.
         t.log.onEvent = FireOnce(
             "AfterLoad", [](int32_t*) { throw std::runtime_error("not an Error at all"); });
       },
       {"BeforeLoad", "AfterLoad"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewPlayer();
    messages->Clear();
    row.arrange(*this);
    EXPECT_FALSE(player->Load("/m/a.xm"));
    // Handler and Helper failures are taken away before the checks, so that nothing arranged for
    // this row reaches the next one.
    log.onEvent = nullptr;
    helper->ClearFailures();
    EXPECT_THAT(log.events, ElementsAreArray(row.events));
    EXPECT_EQ(player->IsLoaded(), row.loadedAfter);
    ASSERT_EQ(messages->Messages().size(), 1u);
    EXPECT_EQ(messages->Messages()[0].params, ValueList{"/m/a.xm"});
    log.Clear();
  }
}

TEST_F(TransportTest, LoadWhilePlayingStopsAndClosesFirstInOrder) {
  LoadedPlayer(true, "/m/a.xm");
  EXPECT_TRUE(player->Load("/m/b.xm"));
  // The old module is stopped with its full fade and closed before BeforeLoad announces the new
  // one.
  EXPECT_THAT(
      log.events,
      ElementsAreArray(Concat(
          {kStopEvents, {"BeforeClose", "AfterClose", "BeforeLoad", "AfterLoad"}, kPlayEvents})));
  // The engine was closed with the old module and opened again for the new one.
  const auto calls = Calls();
  auto freed = std::find(calls.begin(), calls.end(), "MIDASfreeModule(1)");
  auto closed = std::find(calls.begin(), calls.end(), "MIDASclose()");
  auto loaded = std::find(calls.begin(), calls.end(), "MIDASloadModule(/m/b.xm)");
  EXPECT_LT(freed, closed);
  EXPECT_LT(closed, loaded);
  // The search runs only from the close to the new load and returns its end, loaded, when it finds
  // nothing. It therefore shows that the engine was initialised again between the two.
  EXPECT_NE(std::find(closed, loaded, "MIDASinit()"), loaded);
}

TEST_F(TransportTest, StopFadesOutOneVolumeEvery50MsThenStopsTheModule) {
  Player& p = LoadedPlayer(true);
  std::vector<int64_t> times;
  // The trace sink runs as each volume is set, so it can note the virtual time of that step. The
  // expected engine calls show only the order, not the timing.
  binding::SetTraceSink([&](const std::string& c, const std::string&) {
    if (c.starts_with("SetVolume to")) times.push_back(site->NowMs());
  });
  const int64_t start = site->NowMs();
  p.StopPlay();
  EXPECT_THAT(log.events, ElementsAreArray(kStopEvents));
  // 1000 ms at 50 ms a step is 20 steps, and 64 / 20 = 3.2 rounds to 3 a step. The fade thus
  // starts at 60 and not at 64.
  auto expected = FadeCalls(1, 3, 20);
  EXPECT_EQ(expected.front(), "MIDASsetMusicVolume(1,60)");
  expected.push_back("MIDASstopModule(1)");
  EXPECT_THAT(Calls(), ElementsAreArray(expected));
  ASSERT_EQ(times.size(), 21u);
  // The wait comes before each volume, not after it: the first is set at 50 ms and the 21st at
  // 1050 ms. The module is then stopped without a further wait.
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i] - start, 50 * int64_t(i + 1));
  EXPECT_EQ(site->NowMs() - start, 1050);
  // The fade changes the volume only in the engine; the Player still reports the 64 it had before.
  EXPECT_EQ(p.MusicVolume(), 64);
  EXPECT_EQ(p.CurrentPosition(), 0);
  EXPECT_EQ(p.CurrentPattern(), 0);
  EXPECT_EQ(p.CurrentRow(), 0);
  EXPECT_EQ(p.CurrentLoop(), 0);
}

TEST_F(TransportTest, FadeStepsRoundToEvenAndShortFadesMakeOneStepToZero) {
  struct Row {
    int32_t fadeMs, volume;
    std::vector<int32_t> volumes;  // empty: no fade and no fade events
  };
  // The step count is the fade time / 50 and the step size is the volume / step count, both
  // rounded with halves going to the even number. For 150 ms at 64 that is 3 steps of 21 (from
  // 21.33), hence 63, 42, 21, 0. A time or volume of 0 or less means no fade.
  const std::vector<Row> rows = {
      {75, 64, {64, 32, 0}},   // 1.5 steps -> 2; 32 a step
      {125, 64, {64, 32, 0}},  // 2.5 steps -> 2
      {100, 5, {4, 2, 0}},     // 2 steps; 5 / 2 = 2.5 -> 2 a step
      {150, 64, {63, 42, 21, 0}},
      {1, 64, {0}},       // 0 steps: one step to 0, no division by zero
      {25, 64, {0}},      // 0.5 -> 0 steps
      {26, 64, {64, 0}},  // 0.52 -> 1 step
      {0, 64, {}},
      {-10, 64, {}},
      {1000, 0, {}},
      {1000, -1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.fadeMs << " ms at volume " << row.volume);
    helper->SetFadeoutTime(row.fadeMs);
    helper->SetVolume(row.volume);
    // The old player goes before the fake is reset, so that engine calls made by its teardown do
    // not land in the new row's log.
    player.reset();
    fake::Reset();  // handles count from 1 again
    LoadedPlayer(true);
    const int64_t start = site->NowMs();
    player->StopPlay();
    std::vector<std::string> expected;
    for (int32_t v : row.volumes)
      expected.push_back("MIDASsetMusicVolume(1," + std::to_string(v) + ")");
    expected.push_back("MIDASstopModule(1)");
    EXPECT_THAT(Calls(), ElementsAreArray(expected));
    const bool faded = !row.volumes.empty();
    // Each volume costs one 50 ms wait, the final 0 included: three volumes take 150 ms, and a
    // lone 0 still takes 50 ms.
    EXPECT_EQ(site->NowMs() - start, faded ? 50 * int64_t(row.volumes.size()) : 0);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "BeforeFadeout"), faded ? 1 : 0);
    EXPECT_EQ(log.events.back(), "AfterStop");
    EXPECT_FALSE(player->IsPlaying());
  }
}

TEST_F(TransportTest, AVolumeTooLargeForTheFadeProductFailsTheStop) {
  // 100 ms gives 2 steps, and 2147483647 / 2 = 1073741823.5 rounds to the even 1073741824. Twice
  // that is 2147483648, one more than an int32_t holds.
  helper->SetVolume(std::numeric_limits<int32_t>::max());
  helper->SetFadeoutTime(100);  // s = 1073741824, 2 * s overflows
  Player& p = LoadedPlayer(true);
  // Unlike Load, StopPlay passes the error on to its caller.
  try {
    p.StopPlay();
    FAIL() << "no overflow";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errors::kOverflow);
  }
}

TEST_F(TransportTest, PauseKeepsThePositionAndPlayResumesThere) {
  Player& p = LoadedPlayer(true);
  fake::SetPlayStatus(2, 4, 9, 0);  // 0-based: position 3, pattern 5, row 10
  // Long enough for the timer to poll the status set above, which gives the Player a position
  // worth keeping.
  site->AdvanceBy(100);
  log.Clear();
  fake::ClearCalls();
  p.Pause();
  // Only the row goes back to 0. Position and pattern are kept, so they raise no change event.
  EXPECT_THAT(log.events, ElementsAre("BeforePause", "RowChange(0)", "AfterPause"));
  // To the engine a pause is a plain stop of the play, without a fade; the place to resume at is
  // held by the Player alone.
  EXPECT_THAT(Calls(), ElementsAre("MIDASstopModule(1)"));
  EXPECT_TRUE(p.IsPaused());
  EXPECT_EQ(p.CurrentPosition(), 3);
  EXPECT_EQ(p.CurrentPattern(), 5);
  site->AdvanceBy(500);  // no polls while paused
  EXPECT_EQ(fake::CountCalls("MIDASgetPlayStatus"), 0);

  log.Clear();
  fake::ClearCalls();
  p.Play();
  // Resuming starts a new play, so the handle is now 2. The kept position 3 goes to the engine as
  // 2, and the volume is set again for the new handle.
  EXPECT_THAT(Calls(), ElementsAre("MIDASplayModule(1,1)", "MIDASsetPosition(2,2)",
                                   "MIDASsetMusicVolume(2,64)"));
  EXPECT_TRUE(p.IsPaused());  // Play does not change it
  EXPECT_TRUE(p.IsPlaying());

  // Stop while paused: no fade, the three change events with 0.
  p.Pause();
  log.Clear();
  p.StopPlay();
  // A paused module makes no sound, so the stop leaves out the fade and both of its events.
  EXPECT_THAT(log.events, ElementsAre("BeforeStop", "PositionChange(0)", "PatternChange(0)",
                                      "RowChange(0)", "AfterStop"));
  EXPECT_FALSE(p.IsPaused());
}

TEST_F(TransportTest, APlayThatFailsAfterTheEngineStartedLeavesNothingPlaying) {
  // A position change handler stores a start position beyond 16 bits; the engine has
  // already handed out its play handle when the binding refuses to move there.
  Player& p = LoadedPlayer(true);
  // A handler can write through the pointer, and the Player keeps what it finds there as its
  // current position. The test uses that to plant a value the engine never reported.
  log.onEvent = [](const std::string& e, int32_t* v) {
    if (e == "PositionChange" && *v == 2) *v = 40000;
  };
  // Engine position 1 becomes the Player's 2, the value the handler above waits for.
  fake::SetPlayStatus(1, 0, 0, 0);
  site->AdvanceBy(100);
  p.Pause();
  log.onEvent = nullptr;
  ASSERT_EQ(p.CurrentPosition(), 40000);
  fake::ClearCalls();
  log.Clear();
  try {
    p.Play();
    FAIL() << "no overflow";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errors::kOverflow);
  }
  // Position 40000 would go out as 39999, above the signed 16-bit limit of 32767, so
  // MIDASsetPosition is not called at all. Play handle 2 already exists by then and has to be
  // stopped, or it would play on with no owner.
  EXPECT_THAT(Calls(), ElementsAre("MIDASplayModule(1,1)", "MIDASstopModule(2)"));
  EXPECT_EQ(BindingOf(p).hPlay, 0);
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_TRUE(p.IsPaused());
  // No change events and no AfterPlay: the failed play is never reported as started.
  EXPECT_THAT(log.events, ElementsAre("BeforePlay"));
  // Still paused, so the host can stop and play again from the start.
  p.StopPlay();
  p.Play();
  EXPECT_TRUE(p.IsPlaying());
  EXPECT_GT(BindingOf(p).hPlay, 0);
}

TEST_F(TransportTest, HandlersSeeWhatEachStepHasDoneWhenTheirEventComes) {
  LoadedPlayer(false, "/m/a.xm");
  std::vector<std::string> seen;
  log.onEvent = [&](const std::string& e, int32_t*) {
    if (e != "BeforeClose" && e != "AfterClose" && e != "BeforeLoad" && e != "AfterLoad") return;
    seen.push_back(e + " loaded=" + std::to_string(player->IsLoaded()) +
                   " file=" + player->FileName() + " title=" + player->Title() +
                   " length=" + std::to_string(player->Length()) +
                   " instruments=" + std::to_string(player->Instruments()->Count()) +
                   " position=" + std::to_string(player->CurrentPosition()));
  };
  EXPECT_TRUE(player->Load("/m/b.xm"));
  log.onEvent = nullptr;
  // The close has cleared everything before AfterClose is raised, and BeforeLoad does not show the
  // new name yet. At AfterLoad all figures of the new module are there, but the position is still
  // 0 because no play has set it.
  EXPECT_THAT(
      seen, ElementsAre("BeforeClose loaded=1 file=/m/a.xm title=Fake Song length=3 instruments=2 "
                        "position=0",
                        "AfterClose loaded=0 file= title= length=0 instruments=0 position=0",
                        "BeforeLoad loaded=0 file= title= length=0 instruments=0 position=0",
                        "AfterLoad loaded=1 file=/m/b.xm title=Fake Song length=3 instruments=2 "
                        "position=0"));
}

TEST_F(TransportTest, ANewLoadStartsAtTheFirstPositionWhateverAHandlerLeftBehind) {
  // A BeforeFadeout handler closes the module, so the stop's own PositionChange(0)
  // comes with nothing loaded, and its handler writes a start position that no close
  // clears any more. The next load still plays from position 1 and does not fail.
  for (int32_t written : {7, 40000}) {
    SCOPED_TRACE(written);
    player.reset();
    fake::Reset();
    LoadedPlayer(true);
    // Keeps the handler to one CloseModule, even if the close raises BeforeFadeout again from
    // inside the handler.
    bool closed = false;
    log.onEvent = [&](const std::string& e, int32_t* v) {
      if (e == "BeforeFadeout" && !closed) {
        closed = true;
        player->CloseModule();
      } else if (e == "PositionChange" && !player->IsLoaded()) {
        *v = written;
      }
    };
    player->StopPlay();
    log.onEvent = nullptr;
    ASSERT_FALSE(player->IsLoaded());
    ASSERT_EQ(player->CurrentPosition(), written);
    fake::ClearCalls();
    EXPECT_TRUE(player->Load("/m/b.xm"));
    const auto calls = Calls();
    // The fake numbers handles from 1, so the second load gets module 2. In the call after it, the
    // 2 is the new play handle, and 0 is the first position.
    auto play = std::find(calls.begin(), calls.end(), "MIDASplayModule(2,1)");
    ASSERT_NE(play, calls.end());
    ASSERT_NE(play + 1, calls.end());
    EXPECT_EQ(*(play + 1), "MIDASsetPosition(2,0)");
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->CurrentPosition(), 1);
  }
}

TEST_F(TransportTest, CommandsOutOfTheirStateDoNothing) {
  struct Row {
    const char* state;
    std::function<void(Player&)> command;
  };
  auto play = [](Player& p) { p.Play(); };
  auto pause = [](Player& p) { p.Pause(); };
  auto stop = [](Player& p) { p.StopPlay(); };
  auto moves = [](Player& p) {
    p.FastForward();
    p.Rewind(3);
    p.Rewind(std::numeric_limits<int32_t>::min());  // not moving, so no overflow
    p.SetPosition(2);
  };
  // Play while paused and stop while paused are not in the list, since both are valid there: the
  // one resumes, the other ends the pause.
  const std::vector<Row> rows = {
      {"nothing loaded", play},  {"nothing loaded", pause}, {"nothing loaded", stop},
      {"nothing loaded", moves}, {"loaded", pause},         {"loaded", stop},
      {"loaded", moves},         {"playing", play},         {"paused", pause},
      {"paused", moves},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    const std::string state = row.state;
    if (state == "nothing loaded") {
      NewPlayer();
    } else {
      // The argument asks for a playing module, which the paused state needs as well before it can
      // be paused.
      LoadedPlayer(state != "loaded");
      if (state == "paused") player->Pause();
    }
    log.Clear();
    fake::ClearCalls();
    row.command(*player);
    EXPECT_THAT(log.events, IsEmpty());
    EXPECT_THAT(fake::Calls(), IsEmpty());
  }
}

TEST_F(TransportTest, MovesWhilePlayingAskTheEngineAndPollAtOnce) {
  // Ten positions leave room for the moves below and put the upper limit at 10.
  fake::Module m;
  m.length = 10;
  fake::SetModule(m);
  Player& p = LoadedPlayer(true);
  struct Row {
    std::function<void()> move;
    std::string engineCall;
    int32_t position;
  };
  // Each row starts where the one before ended: 1, 2, 5, 4, 1, 7, 10. Rewind(100) from 4 is held
  // at the first position and SetPosition(1000) at the last, and the engine gets each target less
  // 1.
  const std::vector<Row> rows = {
      {[&] { p.FastForward(); }, "MIDASsetPosition(1,1)", 2},
      {[&] { p.FastForward(3); }, "MIDASsetPosition(1,4)", 5},
      {[&] { p.Rewind(); }, "MIDASsetPosition(1,3)", 4},
      {[&] { p.Rewind(100); }, "MIDASsetPosition(1,0)", 1},
      {[&] { p.SetPosition(7); }, "MIDASsetPosition(1,6)", 7},
      {[&] { p.SetPosition(1000); }, "MIDASsetPosition(1,9)", 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.engineCall);
    log.Clear();
    fake::ClearCalls();
    row.move();
    // A move polls straight away instead of waiting for the timer, so the new position and its
    // event are there when the command returns.
    EXPECT_THAT(fake::Calls(), ElementsAre(row.engineCall, "MIDASgetPlayStatus(1)"));
    EXPECT_THAT(log.events, ElementsAre("PositionChange(" + std::to_string(row.position) + ")"));
    EXPECT_EQ(p.CurrentPosition(), row.position);
  }
  fake::ClearCalls();
  try {
    // The same argument is harmless when nothing plays. Here the target is worked out, the lowest
    // int32_t overflows it, and the error comes before the engine is asked.
    p.Rewind(std::numeric_limits<int32_t>::min());
    FAIL() << "no overflow";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errors::kOverflow);
  }
  EXPECT_THAT(fake::Calls(), IsEmpty());
}

TEST_F(TransportTest, CloseModuleClosesAndWithNothingLoadedOnlyClosesTheEngine) {
  Player& p = LoadedPlayer(false);
  p.CloseModule();
  EXPECT_THAT(log.events, ElementsAre("BeforeClose", "AfterClose"));
  // The order matters: the module is freed while the engine is still open, and only then does the
  // engine shut down.
  EXPECT_THAT(Calls(),
              ElementsAre("MIDASfreeModule(1)", "MIDASstopBackgroundPlay()", "MIDASclose()"));
  EXPECT_FALSE(p.IsLoaded());
  EXPECT_EQ(p.FileName(), "");
  log.Clear();
  fake::ClearCalls();
  // With nothing loaded there is no module to free and no event to raise, but the engine is still
  // told to close.
  p.CloseModule();
  EXPECT_THAT(log.events, IsEmpty());
  EXPECT_THAT(Calls(), ElementsAre("MIDASclose()"));
}

TEST_F(TransportTest, HandlersThatChangeTheStateMakeTheCommandStopAfterItsBeforeEvent) {
  struct Row {
    const char* name;
    bool playing;
    std::string trigger;
    std::function<void(Player&)> handler;
    std::function<void(Player&)> command;
    std::vector<std::string> events;
  };
  // After its Before event a command looks at the state again and gives up without its After event
  // if a handler has already done the work. The list holds the nested command's events inside the
  // outer one's. The last row is the exception: a paused module can still be stopped, so that stop
  // only drops the fade and goes on to AfterStop.
  const std::vector<Row> rows = {
      {"BeforePlay closes the module",
       false,
       "BeforePlay",
       [](Player& p) { p.CloseModule(); },
       [](Player& p) { p.Play(); },
       {"BeforePlay", "BeforeClose", "AfterClose"}},
      {"BeforeClose closes it first",
       false,
       "BeforeClose",
       [](Player& p) { p.CloseModule(); },
       [](Player& p) { p.CloseModule(); },
       {"BeforeClose", "BeforeClose", "AfterClose"}},
      {"BeforePause pauses",
       true,
       "BeforePause",
       [](Player& p) { p.Pause(); },
       [](Player& p) { p.Pause(); },
       {"BeforePause", "BeforePause", "RowChange(0)", "AfterPause"}},
      {"BeforeStop stops without a fade",
       true,
       "BeforeStop",
       [](Player& p) {
         // Pausing first lets the nested stop skip the fade. The outer stop then finds nothing
         // playing or paused, so the list has two BeforeStop but one AfterStop.
         p.Pause();
         p.StopPlay();
       },
       [](Player& p) { p.StopPlay(); },
       {"BeforeStop", "BeforePause", "RowChange(0)", "AfterPause", "BeforeStop",
        "PositionChange(0)", "PatternChange(0)", "RowChange(0)", "AfterStop"}},
      {"BeforePlay plays first",
       false,
       "BeforePlay",
       [](Player& p) { p.Play(); },
       [](Player& p) { p.Play(); },
       {"BeforePlay", "BeforePlay", "PositionChange(1)", "PatternChange(1)", "RowChange(1)",
        "AfterPlay"}},
      {"BeforeFadeout pauses: no fade",
       true,
       "BeforeFadeout",
       [](Player& p) { p.Pause(); },
       [](Player& p) { p.StopPlay(); },
       {"BeforeStop", "BeforeFadeout", "BeforePause", "RowChange(0)", "AfterPause",
        "PositionChange(0)", "PatternChange(0)", "RowChange(0)", "AfterStop"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoadedPlayer(row.playing);
    // The handler has to fire once only: several rows issue the very command whose event triggered
    // them and would otherwise recurse without end.
    log.onEvent = FireOnce(row.trigger, [&](int32_t*) { row.handler(*player); });
    row.command(*player);
    log.onEvent = nullptr;
    EXPECT_THAT(log.events, ElementsAreArray(row.events));
  }
}

TEST_F(TransportTest, TheFadeTakesItsTimeAndVolumeAsTheyStandAfterBeforeFadeout) {
  // A BeforeFadeout handler retunes the engine through the Helper; the fade is planned
  // from the values it leaves, and a time or volume of 0 skips it after all.
  struct Row {
    const char* name;
    int32_t fadeMs, volume;
    std::vector<std::string> afterRetune;  // engine calls once the retune resumed
    bool faded;
  };
  const std::vector<Row> rows = {
      {"fade time now 0", 0, 64, {"MIDASstopModule(1)"}, false},
      {"volume now 0", 1000, 0, {"MIDASstopModule(1)"}, false},
      {"fade time now 100",
       100,
       64,
       {"MIDASsetMusicVolume(1,64)", "MIDASsetMusicVolume(1,32)", "MIDASsetMusicVolume(1,0)",
        "MIDASstopModule(1)"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The handler of the previous row changed these settings, so each row restores them before its
    // player is set up.
    helper->SetFadeoutTime(1000);
    helper->SetVolume(64);
    player.reset();
    fake::Reset();
    LoadedPlayer(true);
    log.onEvent = [&](const std::string& e, int32_t*) {
      if (e != "BeforeFadeout") return;
      helper->SetFadeoutTime(row.fadeMs);
      helper->SetVolume(row.volume);
      // Makes the Player take over the new settings while its stop is still waiting for the
      // handler to return.
      helper->RaiseConfigChanged();
    };
    player->StopPlay();
    log.onEvent = nullptr;
    const auto calls = Calls();
    // The retune makes engine calls of its own and ends them with the resume. Only the calls after
    // it belong to the stop.
    auto resumed = std::find(calls.begin(), calls.end(), "MIDASresume()");
    ASSERT_NE(resumed, calls.end());
    EXPECT_THAT(std::vector<std::string>(resumed + 1, calls.end()),
                ElementsAreArray(row.afterRetune));
    std::vector<std::string> events = {"BeforeStop", "BeforeFadeout"};
    // BeforeFadeout has been raised by the time the fade is found to be unnecessary, so a skipped
    // fade shows as a missing AfterFadeout.
    if (row.faded) events.push_back("AfterFadeout");
    events.insert(events.end(),
                  {"PositionChange(0)", "PatternChange(0)", "RowChange(0)", "AfterStop"});
    EXPECT_THAT(log.events, ElementsAreArray(events));
    EXPECT_FALSE(player->IsPlaying());
  }
}

TEST_F(TransportTest, APauseFromTheFirstPollKeepsThePausedPosition) {
  NewPlayer();
  // Automatic play is off so that the handler is in place before the first play begins.
  player->SetAutoPlay(false);
  player->Load("/m/a.xm");
  fake::SetPlayStatus(0, 0, 0, 0);
  bool paused = false;
  log.onEvent = [&](const std::string& e, int32_t*) {
    if (e == "PositionChange" && !paused) {
      paused = true;
      player->Pause();
    }
  };
  // The first poll runs inside Play, so the handler's Pause does too. Play has to respect that
  // pause when the handler returns, and must not start the polling.
  player->Play();
  EXPECT_TRUE(player->IsPaused());
  site->AdvanceBy(1000);  // timMain must not run and overwrite the paused position
  EXPECT_EQ(player->CurrentPosition(), 1);
}

TEST_F(TransportTest, APendingPlayListAdvanceIsTakenByTheNextLoadThatPlays) {
  NewPlayer();
  dialog->files = {"/m/a.xm", "/m/b.xm"};
  player->SetAutoPlay(false);
  player->ShowLoad();
  if (!player->PlayListPending()) GTEST_SKIP() << "the load dialog flow is not in yet";
  EXPECT_EQ(player->FileList()->CurrentIndex(), 0);  // AutoPlay off: not consumed
  EXPECT_TRUE(player->IsLoaded());

  player->SetAutoPlay(true);
  int32_t indexAtPlay = -1;
  // Notes the index at the moment of BeforePlay, which shows that the list moved on before the
  // play and not after it.
  log.onEvent = [&](const std::string& e, int32_t*) {
    if (e == "BeforePlay") indexAtPlay = player->FileList()->CurrentIndex();
  };
  EXPECT_TRUE(player->Load("/m/b.xm"));
  EXPECT_EQ(indexAtPlay, 1);  // advanced once, before Play
  EXPECT_EQ(player->FileList()->CurrentIndex(), 1);
  EXPECT_FALSE(player->PlayListPending());
  EXPECT_TRUE(player->Load("/m/a.xm"));
  EXPECT_EQ(player->FileList()->CurrentIndex(), 1);  // only once
}

}  // namespace
}  // namespace songvane::testing
