// The host's API for programs without windows, used as a host uses it: through the
// public headers alone (this suite has no internal include path).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/standard_companions.h"
#include "songvane/version.h"

namespace songvane {
namespace {

namespace fs = std::filesystem;

// A fresh folder for each instance, removed with all it holds at the end of the scope. Declare it
// before the objects that use its files: locals are destroyed in reverse order, so those go first
// and whatever they write on the way out is still cleared away.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string of our
    // own.
    std::string pattern = (fs::temp_directory_path() / "host_api_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// The libraries found at run time (the core by its SONAME, the engine beside it) are the
// release whose headers the host compiled against.
TEST(Version, CoreAndEngineLibrariesRunAreTheReleaseTheHeadersName) {
  // Joined from the numeric macros, so 1, 2 and 3 would give "1.2.3". The header's string and both
  // libraries' answers are then held to one value.
  const std::string expected = std::to_string(SONGVANE_VERSION_MAJOR) + "." +
                               std::to_string(SONGVANE_VERSION_MINOR) + "." +
                               std::to_string(SONGVANE_VERSION_PATCH);
  EXPECT_EQ(SONGVANE_VERSION_STRING, expected);
  EXPECT_EQ(Version(), expected);
  EXPECT_EQ(VersionNumber(), SONGVANE_VERSION_NUMBER);
  EXPECT_EQ(EngineVersion(), expected);
}

TEST(StandardCompanions, EveryClassThePlayerAsksForIsRegistered) {
  ComponentRegistry registry;
  RegisterStandardCompanions(registry);
  for (const char* name :
       {class_names::kHelper, class_names::kMessageService, class_names::kFileDialog,
        class_names::kShellFunc, class_names::kBrowseFolders}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(registry.IsRegistered(name));
  }
  // A registered name alone does not prove that its factory yields the right interface, so these
  // are created too.
  EXPECT_NE(registry.Create<FileDialog>(class_names::kFileDialog), nullptr);
  EXPECT_NE(registry.Create<FolderBrowser>(class_names::kBrowseFolders), nullptr);
  EXPECT_NE(registry.Create<ShellFunc>(class_names::kShellFunc), nullptr);
}

TEST(StandardCompanions, HelperReadsTheSettingsFileAndTakesTheOutputModeOfThisRun) {
  TempFolder folder;
  const fs::path settings = folder / "songvane.conf";
  // The unnamed stream is closed at the end of this statement, so the text is on disk before a
  // helper reads it.
  std::ofstream(settings) << "[Playback]\nOutputMode=0\nVolume=40\nFadeoutTime=300\n";

  struct Row {
    std::optional<OutputMode> outputMode;
    int32_t expected;
  };
  // The file says 0. No mode leaves that 0 standing, while 1 and 2 can only come from the option.
  // A new registry for each row keeps one row's mode out of the next.
  for (const Row& row : {Row{std::nullopt, 0}, Row{OutputMode::kSilent, 1},
                         Row{OutputMode::kSoundServer, 0}, Row{OutputMode::kSdl, 2}}) {
    SCOPED_TRACE(row.expected);
    ComponentRegistry registry;
    StandardCompanionOptions options;
    options.settingsPath = settings.string();
    options.outputMode = row.outputMode;
    RegisterStandardCompanions(registry, options);
    auto helper = registry.Create<Helper>(class_names::kHelper);
    EXPECT_EQ(helper->OutputMode(), row.expected);
    EXPECT_EQ(helper->Volume(), 40);
    EXPECT_EQ(helper->FadeoutTime(), 300);
  }
  // The output mode of the run is never written to the file.
  std::ifstream in(settings);
  // The empty braces are the end-of-stream iterator, so the whole file is read. The loop's helpers
  // are gone by now, so a mode saved on destruction would show as well, the last row's as
  // OutputMode=2.
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_THAT(text, testing::HasSubstr("OutputMode=0"));
}

TEST(StandardCompanions, AMalformedSettingsFileIsOneWarningAndTheDefaults) {
  TempFolder folder;
  const fs::path settings = folder / "songvane.conf";
  std::ofstream(settings) << "[Playback]\nVolume=loud\n";
  std::vector<std::string> warnings;
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.settingsPath = settings.string();
  options.warn = [&](const std::string& warning) { warnings.push_back(warning); };
  RegisterStandardCompanions(registry, options);
  auto helper = registry.Create<Helper>(class_names::kHelper);
  EXPECT_EQ(helper->Volume(), 64);
  // Counted after the helper exists, so a second warning from either registration or creation
  // would fail this.
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(StandardCompanions, MessagesAreLinesOnStderrWithTheirPlaceholdersFilled) {
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.messagePrefix = "host: ";
  RegisterStandardCompanions(registry, options);
  auto service = registry.Create<MessageService>(class_names::kMessageService);
  testing::internal::CaptureStderr();
  // The argument itself contains %1 and must come out untouched. Filling the result a second time
  // would give "/m//m/%1.xm.xm".
  service->ShowMessage("Cannot load '%1'", {"/m/%1.xm"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "host: Cannot load '/m/%1.xm'\n");
}

TEST(StandardCompanions, DialogsWithoutWindowsAnswerAsAUserWhoCancels) {
  ComponentRegistry registry;
  RegisterStandardCompanions(registry);
  auto dialog = registry.Create<FileDialog>(class_names::kFileDialog);
  dialog->SetMultiSelect(true);
  dialog->ShowOpen(0);
  EXPECT_TRUE(dialog->SelectedFiles().empty());
  auto browser = registry.Create<FolderBrowser>(class_names::kBrowseFolders);
  EXPECT_EQ(browser->BrowseForFolder(0), "");
}

TEST(HeadlessSite, VirtualClockRunsEachTickAtItsTime) {
  HeadlessSite site(HeadlessSite::Clock::kVirtual);
  EXPECT_EQ(site.ClockKind(), HeadlessSite::Clock::kVirtual);
  std::vector<int64_t> ticks;
  // Each tick records the clock as it sees it. A clock that jumped straight to the end would give
  // 350 three times; the fourth tick, due at 400, lies beyond the advance.
  auto timer = site.CreateTimer([&] { ticks.push_back(site.NowMs()); });
  timer->SetInterval(100);
  timer->SetEnabled(true);
  site.AdvanceBy(350);
  EXPECT_THAT(ticks, testing::ElementsAre(100, 200, 300));
  EXPECT_EQ(site.NowMs(), 350);
}

TEST(HeadlessSite, RealClockRunsWorkPostedFromAnotherThreadAndRefusesToAdvance) {
  HeadlessSite site;
  EXPECT_THROW(site.AdvanceBy(10), std::logic_error);
  bool ran = false;
  std::thread other([&] { site.Post([&] { ran = true; }); });
  // An EXPECT, not an ASSERT: a failed wait must still reach the join, because destroying a
  // joinable thread ends the process.
  EXPECT_TRUE(site.RunUntil([&] { return ran; }, 60000));
  other.join();
}

TEST(HeadlessSite, AFailureOfPostedWorkReachesTheLoopAndTheSiteStaysUsable) {
  HeadlessSite site(HeadlessSite::Clock::kVirtual);
  // Post only queues the work; the exception comes out of DoEvents.
  site.Post([] { throw std::runtime_error("handler failed"); });
  EXPECT_THROW(site.DoEvents(), std::runtime_error);
  bool ran = false;
  site.Post([&] { ran = true; });
  // Would throw again if the failed work were still queued.
  site.DoEvents();
  EXPECT_TRUE(ran);
}

TEST(HeadlessSite, ThePlayersOptionChangesReachTheHandler) {
  TempFolder folder;
  auto site = std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  std::vector<std::string> keys;
  // Set before the Player exists, so a change reported during its construction would also be
  // recorded and break the exact list below.
  site->SetPropertyChangedHandler([&](const std::string& key) { keys.push_back(key); });
  ComponentRegistry registry;
  StandardCompanionOptions options;
  // No such file exists in the new folder, which keeps the user's own settings out of the test.
  options.settingsPath = (folder / "songvane.conf").string();
  RegisterStandardCompanions(registry, options);
  Player player(site, registry);
  player.SetAutoPlay(false);
  player.SetAllowMultiOpen(true);
  EXPECT_THAT(keys, testing::ElementsAre("AutoPlay", "AllowMultiOpen"));
}

}  // namespace
}  // namespace songvane
