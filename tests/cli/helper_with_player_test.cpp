// The standard Helper under a running Player: a settings file changed by another
// program reaches the control through ConfigChanged, which retunes the open engine or,
// for a basic option, reloads the song.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "companions/standard_helper.h"
#include "companions/stderr_message_service.h"
#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "support/fake_engine.h"
#include "support/player_harness.h"

namespace songvane {
namespace {

namespace fs = std::filesystem;

class NoBrowser : public FolderBrowser {
 public:
  void SetCaption(const std::string&) override {}
  void SetEnableOkSetting(bool) override {}
  void SetInitialFolder(const std::string&) override {}
  std::string BrowseForFolder(int32_t) override { return ""; }
  void SetEnableOK(bool) override {}
  void SetSelectionChangedHandler(SelectionChangedHandler) override {}
};

// Counts finished loads, which lets the test tell a reload from a mere retune.
class Loads : public PlayerEvents {
 public:
  void AfterLoad() override { ++loads; }
  int loads = 0;
};

class HelperWithPlayerTest : public ::testing::Test {
 protected:
  // Registers the companions before the Player is built from the registry. The settings path is
  // fixed here, but the file itself does not exist until a test writes it.
  HelperWithPlayerTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-helper-player-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    path_ = (folder_ / "songvane.conf").string();
    companions::StandardHelper::Options options;
    options.path = path_;
    options.site = site_;
    // Any warning from the helper fails the test, so the settings texts used here must be ones it
    // accepts.
    options.warn = [](const std::string& warning) { ADD_FAILURE() << warning; };
    helper_ = std::make_shared<companions::StandardHelper>(std::move(options));
    // Hands out the one instance that the fixture also holds, rather than making a new helper per
    // request.
    registry_.Register<Helper>(class_names::kHelper, [this] { return helper_; });
    registry_.Register<MessageService>(class_names::kMessageService, [this] {
      return std::make_shared<companions::StderrMessageService>(messages_);
    });
    support::RegisterNoFileCompanions(registry_);
    registry_.Register<FolderBrowser>(class_names::kBrowseFolders,
                                      [] { return std::make_shared<NoBrowser>(); });
    player_ = std::make_unique<Player>(site_, registry_);
    player_->InitProperties();
    player_->Connect(&loads_);
  }
  // The player is disconnected and destroyed first, while the listener, the registry and the
  // settings folder still exist.
  ~HelperWithPlayerTest() override {
    player_->Disconnect(&loads_);
    player_.reset();
    fs::remove_all(folder_);
  }

  // Replaces the whole file, so a setting left out of the text is gone from it. The stream closes
  // on return, which puts the new content in place before the test advances the clock.
  void WriteExternally(const std::string& text) {
    std::ofstream out(path_, std::ios::trunc);
    out << "[Playback]\nFadeoutTime=0\n" << text;
  }

  // Declared before the player, so the fake engine is in place when the player is made and
  // outlasts it.
  fake::ScopedFakeEngine engine_;
  fs::path folder_;
  std::string path_;
  // The test moves this clock itself through AdvanceBy, so it does not depend on real waiting.
  std::shared_ptr<HeadlessSite> site_ =
      std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  std::shared_ptr<companions::StandardHelper> helper_;
  std::stringstream messages_;
  ComponentRegistry registry_;
  Loads loads_;
  std::unique_ptr<Player> player_;
};

TEST_F(HelperWithPlayerTest, AChangedFileRetunesOrReloadsThePlayingSong) {
  WriteExternally("");
  // Gives the helper time to take in the first file before the song is loaded.
  site_->AdvanceBy(1000);
  ASSERT_TRUE(player_->Load("/music/a.xm"));
  ASSERT_TRUE(player_->IsPlaying());
  EXPECT_EQ(player_->MusicVolume(), 64);
  // Saved now because ClearCalls below wipes the record; it is compared at the end.
  const int initsBefore = fake::CountCalls("MIDASinit");

  // An extended value: the open engine is retuned, the song plays on.
  WriteExternally("Volume=20\n");
  // Cleared between the write and the clock step, so the calls seen afterwards stem from this
  // change alone.
  fake::ClearCalls();
  site_->AdvanceBy(1000);
  EXPECT_EQ(player_->MusicVolume(), 20);
  auto calls = fake::CallsExceptPlayStatus();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "MIDASsetMusicVolume(1,20)"), calls.end())
      << ::testing::PrintToString(calls);
  // No new engine start and a load count still at 1 show that the song was not reloaded.
  EXPECT_EQ(fake::CountCalls("MIDASinit"), 0);
  EXPECT_EQ(loads_.loads, 1);

  // A basic option: the engine is opened again with it and the same file reloaded.
  WriteExternally("Volume=20\nMixRate=22050\n");
  // The volume stays at 20 in the new text, so the mixing rate is the only difference that can
  // cause the reload.
  fake::ClearCalls();
  site_->AdvanceBy(1000);
  EXPECT_EQ(fake::CountCalls("MIDASinit"), 1);
  EXPECT_EQ(fake::OptionValue(1), 22050);
  // One load from the test itself plus one from the changed file.
  EXPECT_EQ(loads_.loads, 2);
  EXPECT_TRUE(player_->IsPlaying());
  EXPECT_EQ(player_->FileName(), "/music/a.xm");
  EXPECT_EQ(initsBefore, 1);
  EXPECT_TRUE(messages_.str().empty()) << messages_.str();
}

}  // namespace
}  // namespace songvane
