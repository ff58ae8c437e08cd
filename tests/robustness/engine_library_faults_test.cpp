// The engine library missing, or missing one entry point: the control takes no harm,
// loads end on the load failure path, every other command fails with the binding's
// error at most, destruction never throws, and once the library is whole again the
// same control loads, plays and polls.
#include <string>
#include <vector>

#include "platform/memory_property_bag.h"
#include "robustness/robustness_fixture.h"

namespace songvane::robustness {
namespace {

std::string StubWithout(const std::string& entryPoint) {
  return std::string(SONGVANE_STUB_ENGINE_DIR) + "/libstub_engine_without_" + entryPoint + ".so";
}
std::string WholeStub() {
  return std::string(SONGVANE_STUB_ENGINE_DIR) + "/libstub_engine_whole.so";
}

class EngineLibraryFaults : public ::testing::Test {
 protected:
  EngineLibraryFaults() { fixtures::WriteShortSong(song, 4, 4); }

  // Every command a host may call after the fault; each may fail only with the
  // binding's "library" or "entry point" errors.
  void DriveEveryCommand(Player& p) {
    const std::initializer_list<int32_t> bindingErrors = {errors::kLibraryNotLoaded,
                                                          errors::kEntryPointMissing};
    FailsOnlyWith(
        "Play", [&] { p.Play(); }, bindingErrors);
    FailsOnlyWith(
        "SetPosition", [&] { p.SetPosition(2); }, bindingErrors);
    FailsOnlyWith(
        "FastForward", [&] { p.FastForward(); }, bindingErrors);
    FailsOnlyWith(
        "Rewind", [&] { p.Rewind(); }, bindingErrors);
    FailsOnlyWith(
        "poll ticks", [&] { harness.site->AdvanceBy(350); }, bindingErrors);
    FailsOnlyWith(
        "Pause", [&] { p.Pause(); }, bindingErrors);
    FailsOnlyWith(
        "Play after Pause", [&] { p.Play(); }, bindingErrors);
    FailsOnlyWith(
        "StopPlay", [&] { p.StopPlay(); }, bindingErrors);
    FailsOnlyWith(
        "ConfigChanged", [&] { harness.helper->RaiseConfigChanged(); }, bindingErrors);
    FailsOnlyWith(
        "CloseModule", [&] { p.CloseModule(); }, bindingErrors);
    FailsOnlyWith(
        "keep the engine open", [&] { p.SetUnloadEngineOnClose(false); }, bindingErrors);
    FailsOnlyWith(
        "let it close", [&] { p.SetUnloadEngineOnClose(true); }, bindingErrors);
    FailsOnlyWith("Load again", [&] { p.Load(song); }, {});
  }

  // With the whole library back, the same control loads, plays and follows the song.
  void ExpectWorksAgain(Player& p) {
    libraryPath.Use(WholeStub());
    harness.messages->Clear();
    ASSERT_TRUE(p.Load(song));
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_EQ(p.Title(), "stub song");
    const int before = harness.events.Count("PositionChange");
    harness.site->AdvanceBy(500);
    EXPECT_GE(harness.events.Count("PositionChange") - before, 2) << "the poll stopped for good";
    EXPECT_TRUE(harness.messages->Texts().empty());
  }

  TempFolder folder;
  std::string song = folder.File("song.xm");
  ScopedEngineLibrary libraryPath{WholeStub()};
  PlayerHarness harness;
};

TEST_F(EngineLibraryFaults, MissingLibraryGivesTheLoadFailureAndTheControlRecovers) {
  libraryPath.Use(folder.File("no-such-dir/libsongvane-engine.so"));
  Player& p = harness.NewPlayer();  // Startup ignores the missing library

  EXPECT_FALSE(p.Load(song));
  EXPECT_FALSE(p.IsLoaded());
  EXPECT_EQ(harness.messages->Texts(), std::vector<std::string>{LoadFailureText(song)});
  EXPECT_EQ(harness.events.Count("InitFailed"), 0);

  DriveEveryCommand(p);

  // Restoring a control that keeps its engine open: the start fails inside, the
  // restore keeps the defaults and raises nothing.
  platform::MemoryPropertyBag bag;
  bag.Set("UnloadEngineOnClose", 0);
  bag.Set("AutoPlay", 0);
  Player& restored = harness.NewPlayer();
  harness.site->Restore(restored, bag);
  EXPECT_TRUE(restored.UnloadEngineOnClose());
  EXPECT_TRUE(restored.AutoPlay());
  EXPECT_FALSE(restored.EngineOpen());

  ExpectWorksAgain(restored);

  // Destroyed while the library is missing again: closing fails inside, quietly.
  libraryPath.Use(folder.File("no-such-dir/libsongvane-engine.so"));
  harness.player.reset();
}

struct MissingEntryRow {
  const char* entryPoint;
  bool loadSucceeds;     // Load's result
  bool loadedAfterLoad;  // IsLoaded afterwards (a failed automatic Play keeps the module)
};

// From the order of engine calls of a first Load with AutoPlay: close (the engine is
// closed first), options 2/11/1/10, init, background play, suspend, option 3,
// amplification, resume, load, module info, instrument names, play, start position,
// volume, play status.
const std::vector<MissingEntryRow> kMissingEntryRows = {
    {"MIDASstartup", true, true},
    {"MIDASclose", false, false},
    {"MIDASsetOption", false, false},
    {"MIDASinit", false, false},
    {"MIDASstartBackgroundPlay", false, false},
    {"MIDASsuspend", false, false},
    {"MIDASsetAmplification", false, false},
    {"MIDASresume", false, false},
    {"MIDASloadModule", false, false},
    {"MIDASgetModuleInfo", false, true},
    {"MIDASgetInstrumentInfo", false, true},
    {"MIDASplayModule", false, true},
    {"MIDASsetPosition", false, true},
    {"MIDASsetMusicVolume", false, true},
    {"MIDASgetPlayStatus", false, true},
    {"MIDASstopModule", true, true},
    {"MIDASfreeModule", true, true},
    {"MIDASgetOption", true, true},
    {"MIDASstopBackgroundPlay", true, true},
};

TEST_F(EngineLibraryFaults, MissingEntryPointFailsOnlyWhereItIsNeeded) {
  for (const auto& row : kMissingEntryRows) {
    SCOPED_TRACE(row.entryPoint);
    libraryPath.Use(StubWithout(row.entryPoint));
    harness.messages->Clear();
    Player& p = harness.NewPlayer();

    EXPECT_EQ(p.Load(song), row.loadSucceeds);
    EXPECT_EQ(p.IsLoaded(), row.loadedAfterLoad);
    if (row.loadSucceeds)
      EXPECT_TRUE(harness.messages->Texts().empty());
    else
      EXPECT_EQ(harness.messages->Texts(), std::vector<std::string>{LoadFailureText(song)});

    DriveEveryCommand(p);
    ExpectWorksAgain(p);

    libraryPath.Use(StubWithout(row.entryPoint));
    FailsOnlyWith("Load with the entry point missing again", [&] { p.Load(song); }, {});
    harness.player.reset();  // must not throw out of the destructor
  }
}

}  // namespace
}  // namespace songvane::robustness
