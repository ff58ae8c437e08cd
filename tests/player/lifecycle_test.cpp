// Creation, options, restore and save, size, destruction and the Helper commands.
#include <gmock/gmock.h>

#include "platform/memory_property_bag.h"
#include "player_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing to the shared fixture but the suite name. GoogleTest builds a new fixture object
// for each TEST_F, so the helper's attach and detach counts start afresh in every test, and the
// tests below can compare them with absolute numbers.
class LifecycleTest : public PlayerFixture {};

TEST_F(LifecycleTest, NewInstanceHasDefaultsAndLeavesTheEngineClosed) {
  // Builds the Player directly instead of through NewPlayer, which clears the call log after
  // construction and would wipe the MIDASstartup() entry checked here.
  fake::ClearCalls();
  player = std::make_unique<Player>(site, registry);
  EXPECT_EQ(helper->AttachCount(), 1);
  EXPECT_THAT(fake::Calls(), ElementsAre("MIDASstartup()"));
  EXPECT_TRUE(player->DisplayInitFailure());
  EXPECT_TRUE(player->DisplayLoadFailure());
  EXPECT_TRUE(player->UnloadEngineOnClose());
  EXPECT_TRUE(player->AutoPlay());
  EXPECT_FALSE(player->AllowMultiOpen());
  EXPECT_FALSE(player->EngineOpen());
  EXPECT_EQ(player->FileName(), "");
  EXPECT_EQ(player->CurrentPosition(), 0);
  EXPECT_EQ(player->Title(), "");
  EXPECT_EQ(player->Length(), 0);
  EXPECT_EQ(player->Instruments()->Count(), 0);
  EXPECT_EQ(player->FileList()->Count(), 0);
  // A second InitProperties from the container changes nothing.
  player->SetAllowMultiOpen(true);
  player->InitProperties();
  EXPECT_TRUE(player->AllowMultiOpen());
  // The single entry comes from SetAllowMultiOpen; the repeated InitProperties neither resets the
  // option to false nor announces a change.
  EXPECT_THAT(site->PropertyChanges(), ElementsAre("AllowMultiOpen"));
}

TEST_F(LifecycleTest, CreationFailsWhenACompanionIsMissingAndDetachesTheHelper) {
  for (const char* missing :
       {class_names::kMessageService, class_names::kFileDialog, class_names::kShellFunc}) {
    SCOPED_TRACE(missing);
    // Each pass unregisters from its own copy, so the fixture's registry stays complete for the
    // next one. The copied Helper factory still hands out the fixture's helper, which is why its
    // counters can be read below.
    ComponentRegistry partial = registry;
    partial.Unregister(missing);
    // All passes share one helper, so the detach is measured as a difference rather than as a
    // total.
    const int detachesBefore = helper->DetachCount();
    try {
      Player p(site, partial);
      FAIL() << "created without " << missing;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errors::kClassNotRegistered);
    }
    // A constructor that throws leaves no finished Player to destroy later, so the detach has to
    // have happened by the time the exception reaches the handler.
    EXPECT_EQ(helper->DetachCount(), detachesBefore + 1);
    EXPECT_EQ(helper->Listener(), nullptr);
  }
  // Without a Helper there is nothing to detach from, so only the throw is checked.
  ComponentRegistry noHelper = registry;
  noHelper.Unregister(class_names::kHelper);
  EXPECT_THROW(Player(site, noHelper), Error);
}

TEST_F(LifecycleTest, ModuleFiguresAreReadFromTheBindingAsTheyStand) {
  fake::Module m;
  // The blanks on both sides show that Title trims the name: "  Tune  " is read back as "Tune".
  m.songName = fake::Name("  Tune  ");
  m.length = 7;
  m.patterns = 5;
  m.channels = 8;
  fake::SetModule(m);
  Player& p = LoadedPlayer(false);
  EXPECT_EQ(p.Title(), "Tune");
  EXPECT_EQ(p.Length(), 7);
  EXPECT_EQ(p.Patterns(), 5);
  EXPECT_EQ(p.Channels(), 8);
  // The test sets no instruments, so these two come from the defaults of fake::Module. Item counts
  // from 1, which makes Item(2) the last entry.
  EXPECT_EQ(p.Instruments()->Count(), 2);
  EXPECT_EQ(p.Instruments()->Item(2)->Text(), "Lead");
  p.CloseModule();
  EXPECT_EQ(p.Title(), "");
  EXPECT_EQ(p.Length(), 0);
  EXPECT_EQ(p.Patterns(), 0);
  EXPECT_EQ(p.Channels(), 0);
  EXPECT_EQ(p.Instruments()->Count(), 0);
}

TEST_F(LifecycleTest, TheListsAreTheSameObjectsForLifeAndRefillWithEachLoad) {
  fake::Module first;
  first.instrumentNames = {fake::Name("Kick"), fake::Name("Snare")};
  fake::SetModule("/m/a.xm", first);
  fake::Module second;
  second.instruments = 3;
  second.instrumentNames = {fake::Name("Pad"), fake::Name(""), fake::Name("Bell")};
  fake::SetModule("/m/b.xm", second);

  Player& p = LoadedPlayer(false, "/m/a.xm");
  const auto instruments = p.Instruments();
  const auto files = p.FileList();
  // Taken before the second load, so that the checks below can tell an entry already handed out
  // from the list that is refilled around it.
  const auto kept = instruments->Item(2);
  ASSERT_TRUE(p.Load("/m/b.xm"));
  EXPECT_EQ(p.Instruments(), instruments);
  EXPECT_EQ(p.FileList(), files);
  // The unnamed middle instrument still takes up a line, hence two line breaks in a row between
  // "Pad" and "Bell".
  EXPECT_EQ(instruments->AllAsText(), "Pad\r\n\r\nBell");
  EXPECT_EQ(kept->Text(), "Snare");  // a kept entry keeps its text
  p.CloseModule();
  EXPECT_EQ(instruments->Count(), 0);
  EXPECT_EQ(kept->Text(), "Snare");
}

TEST_F(LifecycleTest, RestoreReadsTheFiveKeysAndOpensTheEngineWhenItStaysLoaded) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, int32_t>> saved;
    // The expected options, in the order the keys are read. The engine opens only in the row that
    // restores UnloadEngineOnClose as false; the other two leave it at true and the engine closed.
    bool displayInit, displayLoad, multi, unload, autoPlay;
    bool engineOpened;
  };
  const std::vector<Row> rows = {
      {"empty bag gives the defaults", {}, true, true, false, true, true, false},
      {"all flipped",
       {{"DisplayInitFailure", 0},
        {"DisplayLoadFailure", 0},
        {"AllowMultiOpen", -1},
        {"UnloadEngineOnClose", 0},
        {"AutoPlay", 0}},
       false,
       false,
       true,
       false,
       false,
       true},
      {"any non-zero reads true",
       {{"AllowMultiOpen", 1}, {"AutoPlay", 7}},
       true,
       true,
       true,
       true,
       true,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewPlayer();
    platform::MemoryPropertyBag bag;
    for (const auto& [k, v] : row.saved) bag.Set(k, v);
    site->Restore(*player, bag);
    // All five keys are read in this order even when the bag is empty; a missing key yields its
    // default.
    EXPECT_THAT(bag.Reads(), ElementsAre("DisplayInitFailure", "DisplayLoadFailure",
                                         "AllowMultiOpen", "UnloadEngineOnClose", "AutoPlay"));
    EXPECT_EQ(player->DisplayInitFailure(), row.displayInit);
    EXPECT_EQ(player->DisplayLoadFailure(), row.displayLoad);
    EXPECT_EQ(player->AllowMultiOpen(), row.multi);
    EXPECT_EQ(player->UnloadEngineOnClose(), row.unload);
    EXPECT_EQ(player->AutoPlay(), row.autoPlay);
    EXPECT_EQ(player->EngineOpen(), row.engineOpened);
    EXPECT_EQ(fake::CountCalls("MIDASinit"), row.engineOpened ? 1 : 0);
    EXPECT_FALSE(site->EventsFrozen());
  }
}

TEST_F(LifecycleTest, AFailingBagLeavesTheDefaultsAndDoesNotOpenTheEngine) {
  // AutoPlay is the last key read. When it fails, the stored 0 for DisplayLoadFailure has already
  // been read, yet the option must still be true: restored values count all together or not at
  // all.
  for (const char* failingKey : {"", "AutoPlay"}) {
    SCOPED_TRACE(failingKey);
    NewPlayer();
    platform::MemoryPropertyBag bag;
    bag.Set("DisplayLoadFailure", 0);
    bag.Set("UnloadEngineOnClose", 0);
    bag.FailReads(true, failingKey);
    site->Restore(*player, bag);
    EXPECT_TRUE(player->DisplayLoadFailure());
    EXPECT_TRUE(player->UnloadEngineOnClose());
    EXPECT_FALSE(player->EngineOpen());
    EXPECT_EQ(fake::CountCalls("MIDASinit"), 0);
  }
}

TEST_F(LifecycleTest, AFailingEngineStartDuringRestoreLeavesTheDefaults) {
  NewPlayer();
  // The stored UnloadEngineOnClose of 0 makes the restore open the engine, and opening it asks the
  // helper for MixRate. The error therefore strikes after the bag was read successfully, and the
  // defaults must come back even then.
  helper->FailOn("MixRate", Error(5, "Helper", "broken"));
  platform::MemoryPropertyBag bag;
  bag.Set("UnloadEngineOnClose", 0);
  site->Restore(*player, bag);
  EXPECT_TRUE(player->UnloadEngineOnClose());
  EXPECT_FALSE(player->EngineOpen());
  // Moves the virtual clock on by a second, so that a timer left running by the failed start would
  // have a chance to raise an event.
  site->AdvanceBy(1000);
  EXPECT_THAT(log.events, IsEmpty());
}

TEST_F(LifecycleTest, SaveWritesTheFiveKeysWithTheirValuesAndDefaults) {
  NewPlayer();
  player->SetAllowMultiOpen(true);
  player->SetAutoPlay(false);
  platform::MemoryPropertyBag bag;
  player->WriteProperties(bag);
  using W = platform::MemoryPropertyBag::Write;
  // Each write holds the key, the value and the default, with true stored as -1. AllowMultiOpen,
  // switched on, gives -1 against 0, and AutoPlay, switched off, gives 0 against -1. Options still
  // at their default are written too.
  EXPECT_THAT(bag.Writes(), ElementsAre(W{"DisplayInitFailure", -1, -1},
                                        W{"DisplayLoadFailure", -1, -1}, W{"AllowMultiOpen", -1, 0},
                                        W{"UnloadEngineOnClose", -1, -1}, W{"AutoPlay", 0, -1}));
  platform::MemoryPropertyBag broken;
  broken.FailWrites(true);
  // A failed save reaches the caller, whereas a failed restore is absorbed and falls back to the
  // defaults.
  EXPECT_THROW(player->WriteProperties(broken), Error);
}

TEST_F(LifecycleTest, EveryOptionWriteNotifiesTheContainerEvenWithTheSameValue) {
  NewPlayer();
  player->SetDisplayInitFailure(true);
  player->SetDisplayLoadFailure(false);
  player->SetAllowMultiOpen(false);
  player->SetAutoPlay(true);
  player->SetUnloadEngineOnClose(true);
  EXPECT_THAT(site->PropertyChanges(),
              ElementsAre("DisplayInitFailure", "DisplayLoadFailure", "AllowMultiOpen", "AutoPlay",
                          "UnloadEngineOnClose"));
  EXPECT_FALSE(player->DisplayLoadFailure());
}

TEST_F(LifecycleTest, WritingUnloadEngineOnCloseOpensOrClosesTheEngineOnlyWithNothingLoaded) {
  NewPlayer();
  player->SetUnloadEngineOnClose(false);
  EXPECT_TRUE(player->EngineOpen());
  EXPECT_EQ(Calls(), EngineOpenCalls());
  fake::ClearCalls();
  player->SetUnloadEngineOnClose(false);  // already open: nothing
  EXPECT_THAT(Calls(), IsEmpty());
  player->SetUnloadEngineOnClose(true);
  EXPECT_FALSE(player->EngineOpen());
  EXPECT_THAT(Calls(), ElementsAre("MIDASstopBackgroundPlay()", "MIDASclose()"));

  // With a module loaded only the value changes; CloseModule acts on it later.
  LoadedPlayer(false);
  // LoadedPlayer starts with the option true, so the two writes end where they began. Had either
  // acted at once, the call log would not be empty.
  player->SetUnloadEngineOnClose(false);
  player->SetUnloadEngineOnClose(true);
  EXPECT_TRUE(player->EngineOpen());
  EXPECT_THAT(Calls(), IsEmpty());
  player->CloseModule();
  EXPECT_FALSE(player->EngineOpen());
}

TEST_F(LifecycleTest, AnyResizeLeavesTheControlAt585By615Twips) {
  NewPlayer();
  for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {10000, 20}, {-5, 615}}) {
    player->Resize(w, h);
    EXPECT_EQ(site->WidthTwips(), 585);
    EXPECT_EQ(site->HeightTwips(), 615);
  }
}

TEST_F(LifecycleTest, DestructionStopsClosesAndDetaches) {
  LoadedPlayer(true);
  helper->FailOn("Detach", Error(5, "Helper", "gone"));
  player.reset();
  // The events nest: the stop runs inside the close and the fadeout inside the stop. The three
  // figures are reported as 0 before AfterStop.
  EXPECT_THAT(log.events, ElementsAre("BeforeClose", "BeforeStop", "BeforeFadeout", "AfterFadeout",
                                      "PositionChange(0)", "PatternChange(0)", "RowChange(0)",
                                      "AfterStop", "AfterClose"));
  // CloseModule closes the engine (UnloadEngineOnClose), then destruction closes it
  // once more; the failing Detach is ignored.
  const auto calls = Calls();
  // Stepping back four entries from the end is undefined on a shorter vector, so the test stops
  // here if there are fewer.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_THAT(std::vector<std::string>(calls.end() - 4, calls.end()),
              ElementsAre("MIDASfreeModule(1)", "MIDASstopBackgroundPlay()", "MIDASclose()",
                          "MIDASclose()"));
  EXPECT_EQ(helper->Listener(), nullptr);
}

TEST_F(LifecycleTest, DestructionAfterAFailedStartSkipsCloseModuleButClosesTheEngine) {
  NewPlayer();
  // An init result of 0 makes the engine start fail, so Load returns false and no module is there
  // to close. The destructor then raises no events and sends MIDASclose() alone, without stopping
  // background play first.
  fake::SetInitResult(0);
  EXPECT_FALSE(player->Load("/m/a.xm"));
  log.Clear();
  fake::ClearCalls();
  player.reset();
  EXPECT_THAT(log.events, IsEmpty());
  EXPECT_THAT(Calls(), ElementsAre("MIDASclose()"));
  EXPECT_EQ(helper->DetachCount(), 1);
}

TEST_F(LifecycleTest, DestructionSurvivesAFailingEngine) {
  LoadedPlayer(false);
  // From here on the binding is pointed at a library that does not exist. Destructors are noexcept
  // by default, so an escaping error would end the whole test program; the detach count shows that
  // cleanup carries on to the helper.
  binding::SetEngineLibraryPath("/nonexistent/libnothing.so");
  player.reset();  // must not throw out of the destructor
  EXPECT_EQ(helper->DetachCount(), 1);
}

TEST_F(LifecycleTest, HelperCommandsPassTheirArgumentAndAboutIgnoresFailures) {
  NewPlayer();
  player->ShowConfig(sovaConfigFadeout);
  int32_t help = sovaHelpUsing;
  player->ShowHelp(help);
  player->About();
  // The helper receives the constants' numeric values unchanged, 64 for sovaConfigFadeout and 8
  // for sovaHelpUsing.
  EXPECT_THAT(helper->ConfigDialogCalls(), ElementsAre(64));
  EXPECT_THAT(helper->HelpTopicCalls(), ElementsAre(8));
  EXPECT_EQ(helper->AboutCount(), 1);

  helper->FailOn("ShowAbout", Error(5, "Helper", "no about"));
  helper->FailOn("ShowConfigDialog", Error(5, "Helper", "no config"));
  helper->FailOn("ShowHelpTopic", Error(5, "Helper", "no help"));
  EXPECT_NO_THROW(player->About());
  EXPECT_THROW(player->ShowConfig(0), Error);
  EXPECT_THROW(player->ShowHelp(2), Error);
}

}  // namespace
}  // namespace songvane::testing

namespace songvane::testing {
namespace {

TEST_F(LifecycleTest, FileCommandsActOnTheLoadedFileAndKeepFileNameUpToDate) {
  // A real file is needed because the stub shell function removes the path from disk.
  const std::string path = ::testing::TempDir() + "player_delete_me.xm";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  Player& p = LoadedPlayer(false, path);
  ASSERT_TRUE(p.Delete());
  EXPECT_EQ(p.FileName(), "");
  // Deleting the file does not unload the module; only its name is dropped.
  EXPECT_TRUE(p.IsLoaded());
  ASSERT_EQ(helper->FileChanges().size(), 1u);
  // The helper is told of the change as old path and new path, and an empty new path stands for a
  // deletion.
  EXPECT_EQ(helper->FileChanges()[0], std::make_pair(path, std::string()));
  // With FileName empty every file command refuses.
  EXPECT_FALSE(p.Delete());
  EXPECT_FALSE(p.Copy());
  EXPECT_FALSE(p.Move());
  EXPECT_FALSE(p.Rename());
}

}  // namespace
}  // namespace songvane::testing
