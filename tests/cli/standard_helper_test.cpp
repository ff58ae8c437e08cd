// The standard Helper: it notices changes other programs make to the settings file and
// raises ConfigChanged for them, not for its own writes; it warns once about a bad file.
#include "companions/standard_helper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "companions/stderr_message_service.h"

namespace songvane::companions {
namespace {

namespace fs = std::filesystem;

// A site whose timers tick only when the test says so.
class ManualSite : public Site {
 public:
  class ManualTimer : public Timer {
   public:
    ManualTimer(ManualSite& site, std::function<void()> tick)
        : site_(site), tick_(std::move(tick)) {
      site_.timers_.push_back(this);
    }
    ~ManualTimer() override { std::erase(site_.timers_, this); }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void SetInterval(int32_t ms) override { interval_ = ms; }
    int32_t Interval() const override { return interval_; }
    void Fire() {
      if (enabled_ && interval_ > 0) tick_();
    }

   private:
    ManualSite& site_;
    std::function<void()> tick_;
    bool enabled_ = false;
    int32_t interval_ = 0;
  };

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override {
    return std::make_unique<ManualTimer>(*this, std::move(onTick));
  }
  void PropertyChanged(const std::string&) override {}
  bool UserMode() const override { return true; }
  bool EventsFrozen() const override { return false; }
  void DoEvents() override { TickAll(); }
  void SetSizeTwips(int32_t, int32_t) override {}
  int32_t WidthTwips() const override { return 0; }
  int32_t HeightTwips() const override { return 0; }

  void TickAll() {
    auto timers = timers_;
    for (auto* timer : timers) timer->Fire();
  }

 private:
  std::vector<ManualTimer*> timers_;
};

class CountingListener : public HelperEvents {
 public:
  void ConfigChanged() override { ++configChanged; }
  void LoadModuleRequest() override { ++loadRequests; }
  int configChanged = 0;
  int loadRequests = 0;
};

class StandardHelperTest : public ::testing::Test {
 protected:
  StandardHelperTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-helper-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    path_ = (folder_ / "songvane" / "songvane.conf").string();
  }
  ~StandardHelperTest() override { fs::remove_all(folder_); }

  std::unique_ptr<StandardHelper> MakeHelper(FileSystemCalls calls = FileSystemCalls::Real()) {
    StandardHelper::Options options;
    options.path = path_;
    options.site = site_;
    options.ui = MakeTerminalHelperUi(uiOut_, path_);
    options.warn = [this](const std::string& warning) { warnings_.push_back(warning); };
    options.calls = std::move(calls);
    auto helper = std::make_unique<StandardHelper>(std::move(options));
    helper->SetListener(&listener_);
    helper->Attach();
    return helper;
  }

  // What another program (an editor, a second songvane) does to the file.
  void WriteExternally(const std::string& text) {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream out(path_, std::ios::trunc);
    out << text;
  }

  fs::path folder_;
  std::string path_;
  std::shared_ptr<ManualSite> site_ = std::make_shared<ManualSite>();
  CountingListener listener_;
  std::vector<std::string> warnings_;
  std::stringstream uiOut_;
};

TEST_F(StandardHelperTest, AChangeMadeOutsideRaisesConfigChangedOnceWithTheNewValues) {
  auto helper = MakeHelper();
  EXPECT_EQ(helper->Volume(), 64);
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 0);

  WriteExternally("[Playback]\nVolume=20\nMixRate=44100\n");
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 1);
  EXPECT_EQ(helper->Volume(), 20);
  EXPECT_EQ(helper->MixRate(), 44100);
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 1);

  // Rewritten with the same playback values (only a folder differs): nothing to retune.
  WriteExternally("[Playback]\nVolume=20\nMixRate=44100\n[Paths]\nLoadPath=/elsewhere/\n");
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 1);
  EXPECT_EQ(helper->LoadPath(), "/elsewhere/");

  // Deleted: back to the defaults, which is a change.
  fs::remove(path_);
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 2);
  EXPECT_EQ(helper->Volume(), 64);
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(StandardHelperTest, ItsOwnWritesRaiseNothingOnTheWatch) {
  auto helper = MakeHelper();
  helper->SetLoadPath("/music/");
  helper->ClearFolders();
  helper->AddFolder("/keep/");
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 0);

  Settings settings = helper->Current();
  settings.FadeoutTime = 0;
  helper->Save(settings);  // a playback value changed: raised once, by Save itself
  EXPECT_EQ(listener_.configChanged, 1);
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 1);

  // A second Helper (the next run) reads back everything.
  auto next = MakeHelper();
  EXPECT_EQ(next->LoadPath(), "/music/");
  ASSERT_EQ(next->FolderCount(), 1);
  EXPECT_EQ(next->FolderItem(1), "/keep/");
  EXPECT_EQ(next->FadeoutTime(), 0);
  EXPECT_THROW(next->FolderItem(2), Error);
}

TEST_F(StandardHelperTest, SavingTheFoldersKeepsAValueAnotherProgramHasJustWritten) {
  auto helper = MakeHelper();
  WriteExternally("[Playback]\nVolume=10\n");
  helper->SetLoadPath("/music/");  // before the watch has seen the outside change
  auto fresh = ReadSettingsFile(path_);
  EXPECT_EQ(fresh.settings.Volume, 10);
  EXPECT_EQ(fresh.settings.LoadPath, "/music/");
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 1);
  EXPECT_EQ(helper->Volume(), 10);
}

// Opening a song from the folder the file already names writes nothing (no sync on the
// way to playing); whenever the file says otherwise, ours is written.
TEST_F(StandardHelperTest, PathsTheFileHoldsAlreadyAreNotWrittenAgain) {
  int writes = 0;
  bool failWrites = false;
  FileSystemCalls calls = FileSystemCalls::Real();
  calls.write = [&](int fd, const void* data, unsigned long size) -> long {
    ++writes;
    if (failWrites) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size);
  };
  auto helper = MakeHelper(calls);
  helper->SetLoadPath("/music/");
  ASSERT_EQ(writes, 1);
  const auto written = fs::last_write_time(path_);

  helper->SetLoadPath("/music/");
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(fs::last_write_time(path_), written);

  // Another program has since named another folder: ours is written over it.
  WriteExternally("[Paths]\nLoadPath=/elsewhere/\n");
  helper->SetLoadPath("/music/");
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(ReadSettingsFile(path_).settings.LoadPath, "/music/");

  // A write that failed kept the folder in memory only: the next call writes it.
  failWrites = true;
  helper->SetLoadPath("/songs/");
  failWrites = false;
  const int before = writes;
  helper->SetLoadPath("/songs/");
  EXPECT_GT(writes, before);
  EXPECT_EQ(ReadSettingsFile(path_).settings.LoadPath, "/songs/");
}

// Several programs changing the file at once (each with its own Helper, as separate
// `songvane config set` runs and desktop players are) lose none of each other's
// changes: every re-read and write is taken in turn.
TEST_F(StandardHelperTest, ConcurrentWritersLoseNoChange) {
  constexpr int kChanges = 40;
  fs::create_directories(fs::path(path_).parent_path());
  const std::vector<int32_t Settings::*> keys = {&Settings::Volume, &Settings::Amplification,
                                                 &Settings::FadeoutTime, &Settings::MixBufLen};
  constexpr int kFolderWriters = 2;  // the load folder, as a file dialog keeps it
  std::vector<std::thread> writers;
  for (size_t w = 0; w < keys.size() + kFolderWriters; ++w) {
    writers.emplace_back([this, w, &keys] {
      StandardHelper::Options options;
      options.path = path_;
      options.ui = MakeTerminalHelperUi(uiOut_, path_);
      options.warn = [](const std::string&) {};
      StandardHelper helper(std::move(options));
      for (int i = 1; i <= kChanges; ++i) {
        if (w < keys.size()) {
          Settings settings = helper.Current();
          settings.*keys[w] = 10 + i;  // as `config set KEY value`
          helper.Save(settings);
        } else {
          helper.SetLoadPath("/w" + std::to_string(w) + "/" + std::to_string(i) + "/");
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  const Settings final = ReadSettingsFile(path_).settings;
  for (size_t k = 0; k < keys.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(final.*keys[k], 10 + kChanges) << "the last value each writer set";
  }
  EXPECT_NE(final.LoadPath.find("/40/"), std::string::npos) << final.LoadPath;
}

TEST_F(StandardHelperTest, ABadFileWarnsOnceAndKeepsWhatIsGood) {
  WriteExternally("[Playback]\nVolume=300\nMixRate=nope\nFadeoutTime=200\n");
  auto helper = MakeHelper();
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("Volume"), std::string::npos);
  EXPECT_NE(warnings_[0].find("MixRate"), std::string::npos);
  EXPECT_EQ(helper->Volume(), 64);
  EXPECT_EQ(helper->MixRate(), 48000);
  EXPECT_EQ(helper->FadeoutTime(), 200);
  // The Helper's own write of a folder re-reads the same bad file: no second warning.
  WriteExternally("[Playback]\nVolume=300\nMixRate=nope\nFadeoutTime=200\n");
  helper->SetLoadPath("/x/");
  EXPECT_EQ(warnings_.size(), 1u);
}

TEST_F(StandardHelperTest, AFailedSaveThrowsAndChangesNothing) {
  auto helper = MakeHelper();
  Settings first = helper->Current();
  first.Volume = 30;
  helper->Save(first);
  const int raised = listener_.configChanged;

  FileSystemCalls failing = FileSystemCalls::Real();
  failing.rename = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  auto broken = MakeHelper(failing);
  Settings next = broken->Current();
  next.Volume = 5;
  EXPECT_THROW(broken->Save(next), Error);
  EXPECT_EQ(broken->Volume(), 30);
  EXPECT_EQ(ReadSettingsFile(path_).settings.Volume, 30);
  EXPECT_EQ(listener_.configChanged, raised);

  // The folder setters keep the value for this run and warn instead of failing.
  broken->SetLoadPath("/new/");
  EXPECT_EQ(broken->LoadPath(), "/new/");
  EXPECT_EQ(warnings_.size(), 1u);
}

TEST_F(StandardHelperTest, TheOutputModeOfThisRunIsNeverSaved) {
  auto helper = MakeHelper();
  helper->SetSessionOutputMode(1);
  EXPECT_EQ(helper->OutputMode(), 1);
  helper->SetLoadPath("/music/");
  EXPECT_EQ(ReadSettingsFile(path_).settings.OutputMode, 0);
  helper->SetSessionOutputMode(std::nullopt);
  EXPECT_EQ(helper->OutputMode(), 0);
}

TEST_F(StandardHelperTest, DetachStopsTheWatchAndRequestLoadAsksThePlayer) {
  auto helper = MakeHelper();
  helper->RequestLoad("/music/a.xm");
  EXPECT_EQ(listener_.loadRequests, 1);
  EXPECT_EQ(helper->RequestedModule(), "/music/a.xm");
  helper->Detach();
  WriteExternally("[Playback]\nVolume=1\n");
  site_->TickAll();
  EXPECT_EQ(listener_.configChanged, 0);
}

// A dialog whose user sets the volume to 12 and applies, or cancels.
class ScriptedUi : public HelperUi {
 public:
  explicit ScriptedUi(bool apply) : apply_(apply) {}
  bool ShowConfigDialog(int32_t page, Settings& settings) override {
    pages.push_back(page);
    settings.Volume = 12;
    return apply_;
  }
  void ShowHelpTopic(int32_t) override {}
  void ShowAbout() override {}
  std::vector<int32_t> pages;

 private:
  bool apply_;
};

// Both ways to make one: the class itself, and the public MakeStandardHelper a host
// with windows (the Qt front) gives its dialogs to.
TEST_F(StandardHelperTest, TheConfigDialogSavesAndAnnouncesOnlyWhatTheUserApplied) {
  using Make =
      std::function<std::shared_ptr<Helper>(const std::string&, std::shared_ptr<HelperUi>)>;
  const std::pair<const char*, Make> makers[] = {
      {"StandardHelper",
       [](const std::string& path, std::shared_ptr<HelperUi> ui) {
         StandardHelper::Options options;
         options.path = path;
         options.ui = std::move(ui);
         return std::make_shared<StandardHelper>(std::move(options));
       }},
      {"MakeStandardHelper",
       [](const std::string& path, std::shared_ptr<HelperUi> ui) -> std::shared_ptr<Helper> {
         songvane::StandardHelper::Options options;
         options.path = path;
         options.ui = std::move(ui);
         return MakeStandardHelper(std::move(options));
       }},
  };
  for (const auto& [name, make] : makers) {
    for (bool apply : {false, true}) {
      SCOPED_TRACE(std::string(name) + (apply ? ", applied" : ", cancelled"));
      fs::remove(path_);
      listener_.configChanged = 0;
      auto ui = std::make_shared<ScriptedUi>(apply);
      std::shared_ptr<Helper> helper = make(path_, ui);
      helper->SetListener(&listener_);
      int32_t page = 16;  // sovaConfigVolume
      helper->ShowConfigDialog(page);
      EXPECT_EQ(ui->pages, std::vector<int32_t>{16});
      EXPECT_EQ(helper->Volume(), apply ? 12 : 64);
      EXPECT_EQ(listener_.configChanged, apply ? 1 : 0);
      EXPECT_EQ(ReadSettingsFile(path_).settings.Volume, apply ? 12 : 64);
      helper->SetListener(nullptr);
    }
  }
}

TEST(StderrMessageService, OneMessageIsOneLine) {
  std::stringstream out;
  StderrMessageService service(out);
  service.ShowMessage("Unable to load module '%1'.", {"/a %1\nfake line.xm"});
  EXPECT_EQ(out.str(), "songvane: Unable to load module '/a %1 fake line.xm'.\n");
}

}  // namespace
}  // namespace songvane::companions
