// Opening and configuring the engine, failed starts and their reports, and the
// Helper's events.
#include <gmock/gmock.h>

#include "platform/memory_property_bag.h"
#include "player_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Checks how the player opens, retunes, restarts and closes the engine by comparing the exact
// calls that a fake engine records. Settings sit in the helper and take effect when the engine
// starts or when RaiseConfigChanged tells the player to compare them with the engine's own.
// Failures are set up through the fake's init result, a missing library path or a helper that
// throws, and are then seen in the event log and the message list. The tests clear the recorded
// calls and events before the step they examine, so the order of clearing and acting matters.
class EngineControlTest : public PlayerFixture {};

TEST_F(EngineControlTest, OpeningTheEngineSetsBasicOptionsThenInitStartAndExtendedSettings) {
  NewPlayer();
  helper->SetOutputMode(1);
  helper->SetMixingMode(2);
  helper->SetMixRate(22050);
  helper->SetFilterMode(3);
  helper->SetMixBufLen(250);
  helper->SetAmplification(150);
  helper->SetVolume(40);
  helper->SetFadeoutTime(300);
  std::vector<std::string> traces;
  // Keeps only the traces about volume, since the binding's refusal never shows up among the
  // engine calls.
  binding::SetTraceSink([&](const std::string& c, const std::string& m) {
    if (c.starts_with("SetVolume")) traces.push_back(c + ": " + m);
  });
  // With nothing loaded, turning this off is what opens the engine, so the helper must be fully
  // set before this line.
  player->SetUnloadEngineOnClose(false);
  // The output mode, mixing mode, rate and filter must be set before MIDASinit. Buffer length and
  // amplification follow once the engine runs, between suspend and resume.
  EXPECT_THAT(Calls(),
              ElementsAre("MIDASsetOption(2,1)", "MIDASsetOption(11,2)", "MIDASsetOption(1,22050)",
                          "MIDASsetOption(10,3)", "MIDASinit()", "MIDASstartBackgroundPlay(0)",
                          "MIDASsuspend()", "MIDASsetOption(3,250)", "MIDASsetAmplification(150)",
                          "MIDASresume()"));
  // The volume is handed to the binding between amplification and resume; with
  // nothing playing the binding refuses it.
  EXPECT_THAT(traces, ElementsAre("SetVolume: !! hPlay <=0"));
  EXPECT_EQ(player->MusicVolume(), 40);
  EXPECT_EQ(player->FadeoutTimeMs(), 300);
  EXPECT_TRUE(player->EngineOpen());
  EXPECT_FALSE(player->EngineFailed());
}

TEST_F(EngineControlTest, AFailedStartIsReportedAtOnceAsTheContainerAllows) {
  struct Row {
    const char* name;
    bool userMode, frozen, displayInitFailure;
    std::vector<std::string> events;
    size_t messages;
  };
  // The event depends only on whether events are frozen. The message also needs user mode and
  // DisplayInitFailure, so the design mode row logs one event and shows nothing.
  const std::vector<Row> rows = {
      {"host running", true, false, true, {"InitFailed"}, 1},
      {"design mode: the event only", false, false, true, {"InitFailed"}, 0},
      {"message switched off", true, false, false, {"InitFailed"}, 0},
      {"events frozen: nothing", true, true, true, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewPlayer();
    messages->Clear();
    log.Clear();
    site->SetUserMode(row.userMode);
    site->SetEventsFrozen(row.frozen);
    player->SetDisplayInitFailure(row.displayInitFailure);
    fake::SetInitResult(0);
    EXPECT_FALSE(player->Load("/m/a.xm"));
    // Thawing does not deliver the event that was held back: the frozen row still expects an empty
    // log.
    site->SetEventsFrozen(false);
    EXPECT_THAT(log.events, ElementsAreArray(row.events));
    ASSERT_EQ(messages->Messages().size(), row.messages);
    if (row.messages) {
      EXPECT_EQ(messages->Messages()[0].text, kInitFailureText);
      EXPECT_THAT(messages->Messages()[0].params, IsEmpty());
    }
    // The failure is remembered even in the row where nothing could be reported.
    EXPECT_TRUE(player->EngineFailed());
    EXPECT_FALSE(player->EngineOpen());
    fake::SetInitResult(1);
  }
}

TEST_F(EngineControlTest, AFailingReportFallsBackToTheCodedMessage) {
  NewPlayer();
  // The handler throws while the failure is being reported, which sends the player to its fallback
  // message with the code added.
  log.onEvent = [](const std::string& e, int32_t*) {
    if (e == "InitFailed") throw Error(5, "Host", "handler failed");
  };
  site->SetUserMode(false);  // the fallback shows whatever the user mode
  fake::SetInitResult(0);
  EXPECT_FALSE(player->Load("/m/a.xm"));
  EXPECT_THAT(messages->Texts(), ElementsAre(std::string(kInitFailureText) + " (Code: T2)"));

  // A fallback that fails itself reaches the caller; Load catches it as a load failure.
  messages->Clear();
  // The handler above still throws, so now both the event and the fallback fail and the Error
  // comes out of Load.
  messages->FailWith(Error(7, "Messages", "cannot show"));
  EXPECT_THROW(player->Load("/m/a.xm"), Error);
}

TEST_F(EngineControlTest, ARestoredControlReportsItsFailedStartOnce100MsLater) {
  NewPlayer();
  fake::SetInitResult(0);
  platform::MemoryPropertyBag bag;
  // Restoring this value as 0 makes the restore itself start the engine, which fails because of
  // the init result set above.
  bag.Set("UnloadEngineOnClose", 0);
  site->Restore(*player, bag);
  EXPECT_TRUE(player->EngineFailed());
  EXPECT_THAT(log.events, IsEmpty());  // frozen while restoring
  // 99 ms and then 1 ms pin the delay to 100 ms exactly. The long advance afterwards shows that
  // the timer does not repeat.
  site->AdvanceBy(99);
  EXPECT_THAT(log.events, IsEmpty());
  site->AdvanceBy(1);
  EXPECT_THAT(log.events, ElementsAre("InitFailed"));
  EXPECT_THAT(messages->Texts(), ElementsAre(kInitFailureText));
  site->AdvanceBy(10000);
  EXPECT_THAT(log.events, ElementsAre("InitFailed"));

  // The timer is spent for this instance: a second restore arms it in vain.
  site->Restore(*player, bag);
  site->AdvanceBy(10000);
  EXPECT_THAT(log.events, ElementsAre("InitFailed"));
}

TEST_F(EngineControlTest, TheDeferredReportAlsoComesWhenTheImmediateOneGotThrough) {
  NewPlayer();
  fake::SetInitResult(0);
  platform::MemoryPropertyBag bag;
  bag.Set("UnloadEngineOnClose", 0);
  // Calling ReadProperties directly skips the freezing that site->Restore does, so the failure is
  // reported at once and again by the timer.
  player->ReadProperties(bag);  // a container that does not freeze events
  EXPECT_THAT(log.events, ElementsAre("InitFailed"));
  site->AdvanceBy(100);
  EXPECT_THAT(log.events, ElementsAre("InitFailed", "InitFailed"));
}

TEST_F(EngineControlTest, ARestoreReportsAnEarlierFailedStartUntilAStartSucceeds) {
  struct Row {
    const char* name;
    bool laterStartSucceeds;
    std::vector<std::string> events;  // after the restore
  };
  const std::vector<Row> rows = {
      {"the last start failed: reported 100 ms after restoring", false, {"InitFailed"}},
      {"a later start succeeded: nothing to report", true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new player for each row starts without a remembered failure and with an unused report
    // timer.
    NewPlayer();
    player->SetAutoPlay(false);
    fake::SetInitResult(0);
    EXPECT_FALSE(player->Load("/m/a.xm"));
    // Changing the fake's result does not clear the player's failure; only a start that succeeds
    // does. That is the difference between the two rows.
    fake::SetInitResult(1);
    if (row.laterStartSucceeds) {
      EXPECT_TRUE(player->Load("/m/a.xm"));
    }
    log.Clear();
    platform::MemoryPropertyBag bag;  // UnloadEngineOnClose stays true: no start here
    site->Restore(*player, bag);
    site->AdvanceBy(1000);
    EXPECT_THAT(log.events, ElementsAreArray(row.events));
  }
}

TEST_F(EngineControlTest, WhileTheStartFailedEveryCommandButLoadDoesNothing) {
  NewPlayer();
  fake::SetInitResult(0);
  player->Load("/m/a.xm");
  log.Clear();
  // The failed Load has made engine calls of its own, which would otherwise count against the
  // commands below.
  fake::ClearCalls();
  player->Play();
  player->Pause();
  player->StopPlay();
  player->FastForward();
  // The smallest int32_t has no positive counterpart, which makes it the most extreme step count;
  // it must be ignored like the rest.
  player->Rewind(std::numeric_limits<int32_t>::min());
  player->SetPosition(2);
  player->CloseModule();
  EXPECT_FALSE(player->Delete());
  EXPECT_FALSE(player->Copy());
  EXPECT_THAT(log.events, IsEmpty());
  EXPECT_THAT(Calls(), IsEmpty());
  // The next successful start clears the failure.
  fake::SetInitResult(1);
  EXPECT_TRUE(player->Load("/m/a.xm"));
  EXPECT_FALSE(player->EngineFailed());
  EXPECT_TRUE(player->IsPlaying());
}

TEST_F(EngineControlTest, AMissingEngineLibraryFailsTheLoadWithItsMessage) {
  NewPlayer();
  // This fails earlier than a refused init: there is no InitFailed event, not even BeforeLoad,
  // just a message that carries the file name.
  binding::SetEngineLibraryPath("/nonexistent/libnothing.so");
  EXPECT_FALSE(player->Load("/m/a.xm"));
  EXPECT_THAT(log.events, IsEmpty());
  ASSERT_EQ(messages->Messages().size(), 1u);
  EXPECT_EQ(messages->Messages()[0].params, ValueList{"/m/a.xm"});
  EXPECT_FALSE(player->EngineOpen());
}

// With nothing loaded and no engine open there is nothing to close: closing the
// module (or destroying the control) succeeds even when the engine library is missing.
TEST_F(EngineControlTest, CloseModuleWithNoEngineAndNoEngineLibraryIsNoFailure) {
  NewPlayer();
  binding::SetEngineLibraryPath("/nonexistent/libnothing.so");
  EXPECT_NO_THROW(player->CloseModule());
  // The second call shows that closing with no library leaves no state behind that would make a
  // later close fail.
  EXPECT_NO_THROW(player->CloseModule());
  EXPECT_FALSE(player->EngineOpen());
  EXPECT_THAT(messages->Messages(), IsEmpty());
  EXPECT_NO_THROW(player.reset());
}

TEST_F(EngineControlTest, AFailingSettingDoesNotLeaveTheEngineSuspended) {
  NewPlayer();
  player->SetUnloadEngineOnClose(false);
  fake::ClearCalls();
  // The amplification is read between suspend and resume, so the error strikes while the engine is
  // suspended. It must still reach the caller, but only after MIDASresume has been called.
  helper->FailOn("Amplification", Error(5, "Helper", "broken"));
  EXPECT_THROW(helper->RaiseConfigChanged(), Error);
  const auto calls = Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "MIDASresume()");
  EXPECT_EQ(fake::CountCalls("MIDASsuspend"), fake::CountCalls("MIDASresume"));
}

// The close goes to the engine library even though nothing was opened, and it raises no events
// because no module was loaded.
TEST_F(EngineControlTest, StopEngineOnAClosedEngineStillCallsClose) {
  NewPlayer();
  player->CloseModule();  // nothing loaded, engine never opened
  EXPECT_THAT(Calls(), ElementsAre("MIDASclose()"));
  EXPECT_THAT(log.events, IsEmpty());
}

TEST_F(EngineControlTest, ABasicConfigChangeClosesTheEngineAndReloadsTheModule) {
  struct Row {
    const char* name;
    bool load, playing, autoPlay;
    std::vector<std::string> events;
  };
  // The stop is nested inside the close: a playing song is faded out and its position reset
  // between BeforeClose and AfterClose.
  const std::vector<std::string> stopEvents = {
      "BeforeClose",      "BeforeStop",   "BeforeFadeout", "AfterFadeout", "PositionChange(0)",
      "PatternChange(0)", "RowChange(0)", "AfterStop",     "AfterClose"};
  auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> replay = {"BeforeLoad",        "AfterLoad",        "BeforePlay",
                                           "PositionChange(1)", "PatternChange(1)", "RowChange(1)",
                                           "AfterPlay"};
  // Whether the song plays after the reload depends on either having played before or AutoPlay.
  // With both off it is only loaded again.
  const std::vector<Row> rows = {
      {"playing, AutoPlay off: plays again", true, true, false, concat(stopEvents, replay)},
      {"stopped, AutoPlay off: reloads only",
       true,
       false,
       false,
       {"BeforeClose", "AfterClose", "BeforeLoad", "AfterLoad"}},
      {"stopped, AutoPlay on: plays", true, false, true,
       concat({"BeforeClose", "AfterClose"}, replay)},
      {"nothing loaded: engine closed only", false, false, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewPlayer();
    player->SetUnloadEngineOnClose(false);  // the engine stays open with nothing loaded
    // AutoPlay serves here to bring the player into the wanted state during Load. The value under
    // test is set afterwards and must not start or stop anything by itself.
    player->SetAutoPlay(row.playing);
    if (row.load) {
      ASSERT_TRUE(player->Load("/m/a.xm"));
    }
    player->SetAutoPlay(row.autoPlay);
    ASSERT_EQ(player->IsPlaying(), row.playing);
    log.Clear();
    fake::ClearCalls();
    site->ClearPropertyChanges();

    helper->SetMixRate(48000);
    helper->RaiseConfigChanged();

    EXPECT_THAT(log.events, ElementsAreArray(row.events));
    // The first row plays again although AutoPlay is off, so the replay must not leave the
    // property changed or announce a change.
    EXPECT_EQ(player->AutoPlay(), row.autoPlay);
    EXPECT_THAT(site->PropertyChanges(), IsEmpty());
    const auto calls = Calls();
    // The engine is closed, then opened again by the reload with the new rate.
    auto close = std::find(calls.begin(), calls.end(), "MIDASclose()");
    ASSERT_NE(close, calls.end());
    if (row.load) {
      // The search begins at the close, so an option set before it cannot satisfy the check.
      EXPECT_NE(std::find(close, calls.end(), "MIDASsetOption(1,48000)"), calls.end());
      EXPECT_TRUE(player->EngineOpen());
      EXPECT_EQ(player->FileName(), "/m/a.xm");
    } else {
      EXPECT_FALSE(player->EngineOpen());
    }
    // The helper outlives the row. Left at 48000, the next row would open the engine at that rate
    // and its change would make no difference.
    helper->SetMixRate(44100);
  }
}

TEST_F(EngineControlTest, TheConfigComparisonStopsAtTheFirstBasicOptionThatDiffers) {
  struct Row {
    const char* name;
    std::function<void(MemoryHelper&)> change;
    std::vector<std::string> asked;
    bool restarted;
  };
  // The options are compared in the order 2, 11, 1, 10. A new mixing rate is found at the third
  // question, so option 10 is not asked for. The buffer length is not a basic option, so the last
  // row asks all four and restarts nothing.
  const std::vector<Row> rows = {
      {"output mode", [](MemoryHelper& h) { h.SetOutputMode(1); }, {"MIDASgetOption(2)"}, true},
      {"mixing mode",
       [](MemoryHelper& h) { h.SetMixingMode(1); },
       {"MIDASgetOption(2)", "MIDASgetOption(11)"},
       true},
      {"mixing rate",
       [](MemoryHelper& h) { h.SetMixRate(22050); },
       {"MIDASgetOption(2)", "MIDASgetOption(11)", "MIDASgetOption(1)"},
       true},
      {"filter mode",
       [](MemoryHelper& h) { h.SetFilterMode(2); },
       {"MIDASgetOption(2)", "MIDASgetOption(11)", "MIDASgetOption(1)", "MIDASgetOption(10)"},
       true},
      {"nothing basic",
       [](MemoryHelper& h) { h.SetMixBufLen(300); },
       {"MIDASgetOption(2)", "MIDASgetOption(11)", "MIDASgetOption(1)", "MIDASgetOption(10)"},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh helper drops the change made by the previous row, which would otherwise be found
    // first and shorten the list.
    helper = std::make_shared<MemoryHelper>();
    NewPlayer();
    player->SetUnloadEngineOnClose(false);
    ASSERT_TRUE(player->Load("/m/a.xm"));
    fake::ClearCalls();
    row.change(*helper);
    helper->RaiseConfigChanged();
    std::vector<std::string> asked;
    for (const auto& call : Calls())
      if (call.starts_with("MIDASgetOption")) asked.push_back(call);
    EXPECT_THAT(asked, ElementsAreArray(row.asked));
    // The calls were cleared after Load, so an init counted here can only come from a restart.
    EXPECT_EQ(fake::CountCalls("MIDASinit"), row.restarted ? 1 : 0);
    EXPECT_TRUE(player->IsPlaying());
  }
}

TEST_F(EngineControlTest, AnExtendedConfigChangeRetunesWithoutStopping) {
  Player& p = LoadedPlayer(true);
  helper->SetVolume(30);
  helper->SetFadeoutTime(200);
  helper->RaiseConfigChanged();
  EXPECT_THAT(log.events, IsEmpty());
  EXPECT_TRUE(p.IsPlaying());
  // The four questions find no difference, so the new values go in between suspend and resume. The
  // volume is sent to the running song, handle 1, which is why nothing has to stop.
  EXPECT_THAT(Calls(), ElementsAre("MIDASgetOption(2)", "MIDASgetOption(11)", "MIDASgetOption(1)",
                                   "MIDASgetOption(10)", "MIDASsuspend()", "MIDASsetOption(3,100)",
                                   "MIDASsetAmplification(100)", "MIDASsetMusicVolume(1,30)",
                                   "MIDASresume()"));
  EXPECT_EQ(p.FadeoutTimeMs(), 200);

  // With the engine closed it only waits for the next start.
  p.CloseModule();
  fake::ClearCalls();
  helper->SetVolume(20);
  helper->RaiseConfigChanged();
  EXPECT_EQ(fake::CountCalls("MIDASsuspend"), 0);
  // Still 30: the helper's 20 is not taken over while the engine is closed.
  EXPECT_EQ(p.MusicVolume(), 30);
}

// A changed rate would normally reload the song. In design mode the player does not even ask the
// engine for its options, so the call list stays empty.
TEST_F(EngineControlTest, AConfigChangeInDesignModeDoesNothing) {
  LoadedPlayer(true);
  site->SetUserMode(false);
  helper->SetMixRate(8000);
  helper->RaiseConfigChanged();
  EXPECT_THAT(Calls(), IsEmpty());
  EXPECT_THAT(log.events, IsEmpty());
}

TEST_F(EngineControlTest, ALoadRequestLoadsTheRequestedModule) {
  NewPlayer();
  helper->SetRequestedModule("/m/requested.it");
  // The request names no file itself; the player fetches the path from the helper, so it must be
  // set first.
  helper->RaiseLoadModuleRequest();
  EXPECT_EQ(player->FileName(), "/m/requested.it");
  EXPECT_TRUE(player->IsPlaying());
}

}  // namespace
}  // namespace songvane::testing
