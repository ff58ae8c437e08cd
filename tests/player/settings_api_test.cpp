// The settings through the public API: what it reads and writes in the settings file,
// what it refuses, and a playing Player (with the standard companions) that follows
// a change written through it.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures/module_writer.h"
#include "songvane/error.h"
#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/settings.h"
#include "songvane/standard_companions.h"

namespace songvane {
namespace {

namespace fs = std::filesystem;

// Tests SettingsFile on a path in a temporary folder of its own for each test, where no file
// exists until something is written. ErrorOf reduces a call to an error number, 0 if nothing was
// thrown, so one table can hold refused and accepted writes. The last test follows a change along
// its whole path: written to the file, noticed by the standard companions set up with the same
// path, and taken up by the playing Player while the site runs.
class SettingsApiTest : public ::testing::Test {
 protected:
  SettingsApiTest() {
    // mkdtemp writes the unique name over the X characters in place, so it needs a buffer that can
    // be modified.
    std::string pattern = (fs::temp_directory_path() / "songvane-settings-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    path_ = (dir_ / "songvane.conf").string();
  }
  ~SettingsApiTest() override { fs::remove_all(dir_); }
  std::string FileText() const {
    std::ifstream in(path_);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static int32_t ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(SettingsApiTest, ReadsDefaultsWritesOneKeyAndKeepsWhatOthersWrote) {
  SettingsFile settings(path_);
  EXPECT_EQ(settings.Path(), path_);
  const std::vector<SettingInfo> keys = SettingsFile::Keys();
  ASSERT_EQ(keys.size(), 9u);
  EXPECT_EQ(keys.front().key, "OutputMode");
  EXPECT_EQ(keys.back().key, "LoadPath");
  for (const SettingInfo& key : keys) {
    SCOPED_TRACE(key.key);
    EXPECT_EQ(settings.Get(key.key), key.defaultValue) << "a missing file gives the defaults";
    EXPECT_FALSE(key.meaning.empty());
  }
  EXPECT_FALSE(fs::exists(path_)) << "reading creates nothing";

  settings.SetInt("Volume", 40);
  settings.Set("MixRate", " 22050 ");
  settings.Set("LoadPath", "/music/mods/");
  EXPECT_EQ(settings.GetInt("Volume"), 40);
  EXPECT_EQ(settings.Get("MixRate"), "22050");
  EXPECT_EQ(settings.Get("LoadPath"), "/music/mods/");
  EXPECT_THAT(FileText(), ::testing::HasSubstr("Volume=40"));

  // Another program changes a key: a write through a second object keeps it.
  SettingsFile other(path_);
  other.SetInt("FadeoutTime", 250);
  settings.SetInt("Amplification", 150);
  // The pairs come in a fixed order, which the indexes below rely on. The 250 at index 7 was
  // written by the other object, so this one reads it from the file and did not overwrite it.
  const auto all = settings.All();
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[7], (std::pair<std::string, std::string>{"FadeoutTime", "250"}));
  EXPECT_EQ(all[5], (std::pair<std::string, std::string>{"Amplification", "150"}));
  EXPECT_EQ(all[6], (std::pair<std::string, std::string>{"Volume", "40"}));
}

TEST_F(SettingsApiTest, RefusesUnknownKeysAndValuesTheKeyDoesNotTake) {
  SettingsFile settings(path_);
  struct Row {
    const char* key;
    const char* value;
    int32_t error;
  };
  // An unknown key gives kOutOfRange, and case counts, so volume is unknown; a known key with a
  // bad value gives kInvalidValue. Volume fails at 65, just past its default of 64, and MixRate
  // takes 0 although 7999 is too low.
  const Row rows[] = {
      {"Nope", "1", errors::kOutOfRange},
      {"volume", "1", errors::kOutOfRange},
      {"Volume", "65", errors::kInvalidValue},
      {"Volume", "-1", errors::kInvalidValue},
      {"Volume", "ten", errors::kInvalidValue},
      {"MixRate", "7999", errors::kInvalidValue},
      {"MixRate", "0", 0},
      {"MixBufLen", "9", errors::kInvalidValue},
      {"LoadPath", "a\nb", errors::kInvalidValue},
      {"OutputMode", "1", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + "=" + row.value);
    EXPECT_EQ(ErrorOf([&] { settings.Set(row.key, row.value); }), row.error);
  }
  EXPECT_EQ(settings.Get("Volume"), "64") << "a refused value changes nothing";
  EXPECT_EQ(ErrorOf([&] { settings.Get("Nope"); }), errors::kOutOfRange);
  // LoadPath is a known key, but the integer calls refuse it because its value is text.
  EXPECT_EQ(ErrorOf([&] { settings.GetInt("LoadPath"); }), errors::kOutOfRange);
  EXPECT_EQ(ErrorOf([&] { settings.SetInt("LoadPath", 3); }), errors::kOutOfRange);

  fs::create_directories(path_ + ".d");
  SettingsFile unwritable((dir_ / "songvane.conf.d").string());  // a folder is in the way
  EXPECT_EQ(ErrorOf([&] { unwritable.SetInt("Volume", 3); }), errors::kDeviceIO);
}

TEST_F(SettingsApiTest, APlayingPlayerFollowsAChangeWrittenThroughTheApi) {
  const std::string song = (dir_ / "song.xm").string();
  ASSERT_TRUE(fixtures::WriteShortSong(song, 8, 16));
  SettingsFile settings(path_);
  // Goes into the file before the companions and the Player exist, so that it is there when they
  // first read it.
  settings.SetInt("OutputMode", 1);  // silent output

  auto site = std::make_shared<HeadlessSite>();
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.settingsPath = path_;
  options.site = site;
  RegisterStandardCompanions(registry, options);
  Player player(site, registry);
  struct Loads : PlayerEvents {
    void AfterLoad() override { ++count; }
    int count = 0;
  } loads;
  player.Connect(&loads);
  ASSERT_TRUE(player.Load(song));
  ASSERT_TRUE(player.IsPlaying());
  EXPECT_EQ(player.MusicVolume(), 64);

  settings.SetInt("Volume", 20);  // retunes the playing song
  // The change arrives only as the site runs, so the test waits for it, up to the limit, instead
  // of checking at once.
  EXPECT_TRUE(site->RunUntil([&] { return player.MusicVolume() == 20; }, 5000));
  EXPECT_TRUE(player.IsPlaying());

  settings.SetInt("MixRate", 22050);  // reopens the engine and reloads the song
  // The first AfterLoad came from the Load above; a second one means the song was loaded again.
  EXPECT_TRUE(site->RunUntil([&] { return loads.count == 2; }, 5000));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_EQ(player.FileName(), song);
  player.StopPlay();
  // loads is declared after player and so destroyed before it: the sink has to be disconnected
  // first.
  player.Disconnect(&loads);
}

}  // namespace
}  // namespace songvane
