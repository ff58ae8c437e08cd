// The 100 ms poll, its change events with their by-reference members, and the event
// sinks.
#include <gmock/gmock.h>

#include "player_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PollTest : public PlayerFixture {};

TEST_F(PollTest, ThePollRaisesOnlyWhatChangedEvery100Ms) {
  Player& p = LoadedPlayer(true);
  site->AdvanceBy(200);  // two polls, figures unchanged
  EXPECT_THAT(log.events, IsEmpty());
  EXPECT_EQ(fake::CountCalls("MIDASgetPlayStatus(1)"), 2);

  struct Row {
    int32_t position, pattern, row, loops;  // 0-based, as the engine reports
    std::vector<std::string> events;
  };
  const std::vector<Row> rows = {
      {0, 0, 5, 0, {"RowChange(6)"}},
      {1, 3, 0, 0, {"PositionChange(2)", "PatternChange(4)", "RowChange(1)"}},
      {0, 0, 0, 1, {"PositionChange(1)", "PatternChange(1)", "ModuleRestart"}},
      {0, 0, 0, 0, {"ModuleRestart"}},  // the loop count going down counts too
      {0, 0, 0, 0, {}},
  };
  for (const Row& row : rows) {
    log.Clear();
    fake::SetPlayStatus(row.position, row.pattern, row.row, row.loops);
    site->AdvanceBy(99);
    EXPECT_THAT(log.events, IsEmpty());
    site->AdvanceBy(1);
    EXPECT_EQ(log.events, row.events);
  }
  // StopPlay sets the loop counter to 0 without the event.
  fake::SetPlayStatus(0, 0, 0, 3);
  site->AdvanceBy(100);
  log.Clear();
  p.StopPlay();
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "ModuleRestart"), 0);
  EXPECT_EQ(p.CurrentLoop(), 0);
}

// A new play of the engine (Play after Pause) counts its loops from 0 again: that is
// not the song coming round, so no ModuleRestart; the next real loop still raises it.
TEST_F(PollTest, ResumingASongThatHasLoopedIsNoRestart) {
  Player& p = LoadedPlayer(true);
  fake::SetPlayStatus(2, 0, 0, 2);  // looped twice
  site->AdvanceBy(100);
  ASSERT_EQ(p.CurrentLoop(), 2);
  p.Pause();
  fake::SetPlayStatus(2, 0, 0, 0);  // the new play's own count
  log.Clear();
  p.Play();
  site->AdvanceBy(300);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "ModuleRestart"), 0)
      << ::testing::PrintToString(log.events);
  EXPECT_EQ(p.CurrentLoop(), 0);
  fake::SetPlayStatus(0, 0, 0, 1);
  site->AdvanceBy(100);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "ModuleRestart"), 1);
  EXPECT_EQ(p.CurrentLoop(), 1);
}

TEST_F(PollTest, AValueWrittenByAChangeHandlerIsKept) {
  Player& p = LoadedPlayer(true);
  log.onEvent = [](const std::string& e, int32_t* v) {
    if (e == "PositionChange" && *v == 2) *v = 7;
  };
  fake::SetPlayStatus(1, 0, 0, 0);
  site->AdvanceBy(100);
  EXPECT_EQ(p.CurrentPosition(), 7);
  log.Clear();
  site->AdvanceBy(100);  // the engine is still at 2, not 7
  EXPECT_THAT(log.events, ElementsAre("PositionChange(2)"));
  EXPECT_EQ(p.CurrentPosition(), 7);

  // A stored position above 0 is where Play starts after a pause.
  p.Pause();
  fake::ClearCalls();
  log.onEvent = nullptr;
  p.Play();
  EXPECT_EQ(fake::Calls()[1], "MIDASsetPosition(2,6)");
}

TEST_F(PollTest, AMoveFromAChangeHandlerSkipsTheNestedPollAndTheNextTickReportsIt) {
  Player& p = LoadedPlayer(true);
  bool moved = false;
  log.onEvent = [&](const std::string& e, int32_t*) {
    if (e == "RowChange" && !moved) {
      moved = true;
      p.FastForward(2);
    }
  };
  fake::SetPlayStatus(0, 0, 4, 0);
  site->AdvanceBy(100);
  EXPECT_THAT(log.events, ElementsAre("RowChange(5)"));
  EXPECT_EQ(fake::CountCalls("MIDASsetPosition(1,2)"), 1);
  log.Clear();
  site->AdvanceBy(100);
  EXPECT_THAT(log.events, ElementsAre("PositionChange(3)"));
}

TEST_F(PollTest, AStopFromAChangeHandlerLeavesThePollNothingStaleToReport) {
  // The poll's later comparisons read what the stop left in the binding (all 0), not
  // the figures it read before the handler ran.
  helper->SetFadeoutTime(0);
  Player& p = LoadedPlayer(true);
  log.onEvent = [&](const std::string& e, int32_t* v) {
    if (e == "PositionChange" && *v == 2) p.StopPlay();
  };
  fake::SetPlayStatus(1, 3, 5, 1);
  site->AdvanceBy(100);
  EXPECT_THAT(log.events, ElementsAre("PositionChange(2)", "BeforeStop", "PositionChange(0)",
                                      "PatternChange(0)", "RowChange(0)", "AfterStop"));
  EXPECT_EQ(p.CurrentPattern(), 0);
  EXPECT_EQ(p.CurrentRow(), 0);
  EXPECT_EQ(p.CurrentLoop(), 0);
}

TEST_F(PollTest, AFailingChangeHandlerDoesNotSilenceLaterPolls) {
  LoadedPlayer(true);
  log.onEvent = [](const std::string& e, int32_t*) {
    if (e == "RowChange") throw Error(5, "Host", "handler failed");
  };
  fake::SetPlayStatus(0, 0, 1, 0);
  EXPECT_THROW(site->AdvanceBy(100), Error);  // reaches the loop that ran the tick
  log.onEvent = nullptr;
  log.Clear();
  fake::SetPlayStatus(0, 0, 2, 0);
  site->AdvanceBy(100);
  EXPECT_THAT(log.events, ElementsAre("RowChange(3)"));
}

TEST_F(PollTest, EventsReachEverySinkInConnectionOrder) {
  Player& p = LoadedPlayer(false);
  EventLog second, third;
  p.Connect(&second);
  p.Connect(&third);
  p.Connect(&second);  // already connected: once only
  std::vector<std::string> order;
  log.onEvent = [&](const std::string& e, int32_t*) { order.push_back("first " + e); };
  second.onEvent = [&](const std::string& e, int32_t*) {
    order.push_back("second " + e);
    if (e == "BeforePlay") p.Disconnect(&third);  // third misses this event already
  };
  third.onEvent = [&](const std::string& e, int32_t*) { order.push_back("third " + e); };
  p.Play();
  EXPECT_THAT(order, ElementsAre("first BeforePlay", "second BeforePlay", "first PositionChange",
                                 "second PositionChange", "first PatternChange",
                                 "second PatternChange", "first RowChange", "second RowChange",
                                 "first AfterPlay", "second AfterPlay"));
  // A sink connected during an event gets the next one.
  order.clear();
  log.onEvent = [&](const std::string& e, int32_t*) {
    order.push_back("first " + e);
    p.Connect(&third);
  };
  p.Pause();
  EXPECT_THAT(order, ElementsAre("first BeforePause", "second BeforePause", "first RowChange",
                                 "second RowChange", "third RowChange", "first AfterPause",
                                 "second AfterPause", "third AfterPause"));
  p.Disconnect(&second);
  p.Disconnect(&third);
}

}  // namespace
}  // namespace songvane::testing
