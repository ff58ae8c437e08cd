// The Player's additional interface _PlayerEx through the dispatch object, on the real
// engine with silent output: reached by name and by DISPID on the Player itself and
// through its own interface id, with automation's types and errors; the default
// interface keeps its members.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "automation/player_dispatch.h"
#include "binding/binding.h"
#include "fixtures/module_writer.h"
#include "songvane/headless_site.h"
#include "songvane/settings.h"
#include "songvane/standard_companions.h"

namespace songvane::automation {
namespace {

namespace fs = std::filesystem;

// Drives a Player on the real engine, without sound, through its dispatch object. The fixture
// makes a temporary folder, keeps the settings there, registers the standard companions and wraps
// a native Player; Call() and Get() then look each name up and invoke it. The tests write small
// modules into the folder, load them and run site_ until a figure has moved far enough.
class PlayerExTest : public ::testing::Test {
 protected:
  PlayerExTest() {
    binding::SetEngineLibraryPath("");  // the real engine beside the core library
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // that ends in them. GoogleTest builds a fixture for each test, so each test has its own
    // folder.
    std::string pattern = (fs::temp_directory_path() / "songvane-playerex-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    StandardCompanionOptions options;
    options.settingsPath = (dir_ / "songvane.conf").string();
    options.site = site_;
    options.outputMode = OutputMode::kSilent;
    options.warn = [](const std::string&) {};
    // Has to come before the Player is made, since the Player is built from this registry.
    RegisterStandardCompanions(registry_, options);
    player_ = std::make_shared<PlayerDispatch>(std::make_shared<Player>(site_, registry_));
  }
  ~PlayerExTest() override {
    // The Player goes first, so it no longer uses files in the folder when that is deleted.
    player_.reset();
    fs::remove_all(dir_);
  }
  // Invokes a member by name on the Player's dispatch object.
  Status Call(const std::string& name, uint16_t kind, std::vector<Variant> args, Variant* result,
              ErrorInfo* error = nullptr) {
    // A failed lookup returns its own status, so an unknown name gives kUnknownName and Invoke is
    // not reached. args is taken by value, which lets callers pass braced lists and constant rows.
    DispId id = 0;
    const Status found = player_->GetIdOfName(name, id);
    if (found != status::kOk) return found;
    return player_->Invoke(id, kind, args, result, error);
  }
  Variant Get(const std::string& name) {
    // Uses EXPECT, since ASSERT works only in functions that return void; a failed read is
    // reported with the member's name and the test goes on.
    Variant v;
    EXPECT_EQ(Call(name, kPropertyGet, {}, &v), status::kOk) << name;
    return v;
  }

  fs::path dir_;
  // Member initialisers run before the constructor's body, so the site and the registry exist when
  // the body uses them.
  std::shared_ptr<HeadlessSite> site_ = std::make_shared<HeadlessSite>();
  ComponentRegistry registry_;
  std::shared_ptr<PlayerDispatch> player_;
};

TEST_F(PlayerExTest, MembersAreReachedByNameAndDispIdOnThePlayer) {
  fixtures::Song song = fixtures::TwoSubsongs(16);
  song.message = "hello\nthere";
  const std::string path = (dir_ / "two.it").string();
  ASSERT_TRUE(fixtures::WriteFile(path, fixtures::Format::kIt, song));
  Variant result;
  ASSERT_EQ(Call("Load", kMethod, {Variant(path)}, &result), status::kOk);
  // The status says only that the member ran; whether the module was loaded is in the result.
  ASSERT_TRUE(result.Bool());

  EXPECT_EQ(Get("DurationMs"), Variant(960));
  EXPECT_EQ(Get("SubsongCount"), Variant(2));
  EXPECT_EQ(Get("Message"), Variant("hello\nthere"));
  EXPECT_EQ(Get("SampleNameCount"), Variant(1));
  // Indexes count from 0 here, unlike the items of Instruments: sample 0 is the only one, and
  // subsong 1 below is the second.
  EXPECT_EQ(Call("SampleName", kMethod, {Variant(0)}, &result), status::kOk);
  EXPECT_EQ(result, Variant("tone"));
  // By DISPID too: 0x60040001 is DurationMs.
  std::vector<Variant> none;
  // Goes past the lookup in Call(), so the DISPID is checked apart from the name.
  ASSERT_EQ(player_->Invoke(0x60040001, kPropertyGet, none, &result), status::kOk);
  EXPECT_EQ(result, Variant(960));

  ASSERT_EQ(Call("TempoPercent", kPropertyPut, {Variant(200)}, nullptr), status::kOk);
  EXPECT_EQ(Get("TempoPercent"), Variant(200));
  // Channel 1 is muted, so the wait for a level further down watches channel 0.
  EXPECT_EQ(Call("SetChannelMuted", kMethod, {Variant(1), Variant(true)}, nullptr), status::kOk);
  EXPECT_EQ(Call("ChannelMuted", kMethod, {Variant(1)}, &result), status::kOk);
  EXPECT_EQ(result, Variant(true));
  ASSERT_EQ(Call("SelectSubsong", kMethod, {Variant(1)}, nullptr), status::kOk);
  EXPECT_EQ(Get("CurrentSubsong"), Variant(1));
  // RunUntil returns whether the condition came true, and its limit makes a Player that stands
  // still fail the test and not hang it.
  EXPECT_TRUE(site_->RunUntil([&] { return Get("ElapsedMs").Int32() > 100; }, 10000));
  // The level moves with the sound, so one read could catch a quiet moment; this polls until it
  // passes 10.
  EXPECT_TRUE(site_->RunUntil(
      [&] {
        Variant level;
        Call("ChannelLevel", kMethod, {Variant(0)}, &level);
        return level.Int32() > 10;
      },
      10000));

  ASSERT_EQ(Call("SetSetting", kMethod, {Variant("Volume"), Variant("30")}, nullptr), status::kOk);
  EXPECT_EQ(Call("Setting", kMethod, {Variant("Volume")}, &result), status::kOk);
  EXPECT_EQ(result, Variant("30"));
}

TEST_F(PlayerExTest, SettingsAreTheFileOfThePlayersOwnHelperNeverTheUsersDefault) {
  // Where the user's default file would be, for this test alone.
  const fs::path userConfig = dir_ / "user-config";
  // The text is copied at once, because a later setenv may invalidate the pointer from getenv.
  // Afterwards saved serves only to tell unset from empty.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", userConfig.c_str(), 1);
  ASSERT_EQ(Call("SetSetting", kMethod, {Variant("Volume"), Variant("30")}, nullptr), status::kOk);
  Variant result;
  EXPECT_EQ(Call("Setting", kMethod, {Variant("Volume")}, &result), status::kOk);
  EXPECT_EQ(result, Variant("30"));
  // Reads the file through a separate SettingsFile, which shows that the value reached the disk
  // and is not merely held by the helper.
  EXPECT_EQ(SettingsFile((dir_ / "songvane.conf").string()).Get("Volume"), "30");
  // The test never creates this folder, so its mere existence would show a write to the default
  // place.
  EXPECT_FALSE(fs::exists(userConfig)) << "the user's own settings were written";
  // An unset variable differs from an empty one, so it is removed again if it had no value before.
  if (saved)
    ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

// State reads 0 before a load, 1 while playing and 2 when paused. Load goes straight to 1, because
// AutoPlay is on by default.
TEST_F(PlayerExTest, ResumeAndStateFollowThePlayState) {
  fixtures::Song song = fixtures::ShortSong(4, 16);
  const std::string path = (dir_ / "short.xm").string();
  ASSERT_TRUE(fixtures::WriteFile(path, fixtures::Format::kXm, song));
  Variant result;
  EXPECT_EQ(Get("State"), Variant(0));
  ASSERT_EQ(Call("Load", kMethod, {Variant(path)}, &result), status::kOk);
  EXPECT_EQ(Get("State"), Variant(1));
  // Plays past 1100 ms first, so a Resume that started again from the beginning would fall far
  // outside the range checked below.
  ASSERT_TRUE(site_->RunUntil([&] { return Get("ElapsedMs").Int32() > 1100; }, 10000));
  ASSERT_EQ(Call("Pause", kMethod, {}, nullptr), status::kOk);
  EXPECT_EQ(Get("State"), Variant(2));
  const int32_t paused = Get("ElapsedMs").Int32();
  ASSERT_EQ(Call("Resume", kMethod, {}, nullptr), status::kOk);
  EXPECT_EQ(Get("State"), Variant(1));
  EXPECT_NEAR(Get("ElapsedMs").Int32(), paused, 120);
  // State 1 alone would not show that time moves again, so this waits for 300 ms more.
  EXPECT_TRUE(site_->RunUntil([&] { return Get("ElapsedMs").Int32() > paused + 300; }, 10000));
}

TEST_F(PlayerExTest, FailuresComeBackAsErrorInfo) {
  struct Row {
    const char* name;
    uint16_t kind;
    std::vector<Variant> args;
    int32_t number;
  };
  // Nothing is loaded in this test, so even subsong 0 and channel 0 are out of range. An unknown
  // setting gives 9, while a known setting with a value it does not take gives 380.
  const Row rows[] = {
      {"SelectSubsong", kMethod, {Variant(0)}, 9},  // nothing loaded
      {"ChannelLevel", kMethod, {Variant(0)}, 9},
      {"MasterLevel", kMethod, {Variant(2)}, 9},
      {"TempoPercent", kPropertyPut, {Variant(10)}, 9},
      {"MusicVolume", kPropertyPut, {Variant(65)}, 9},
      {"SubsongName", kMethod, {Variant(0)}, 9},
      {"Setting", kMethod, {Variant("Nope")}, 9},
      {"SetSetting", kMethod, {Variant("Volume"), Variant("99")}, 380},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ErrorInfo error;
    Variant result;
    EXPECT_EQ(Call(row.name, row.kind, row.args, &result, &error), status::kException);
    EXPECT_EQ(error.number, row.number);
  }
  Variant result;
  EXPECT_EQ(Call("NoSuchMember", kMethod, {}, &result), status::kUnknownName);
}

TEST_F(PlayerExTest, ItsOwnInterfaceIdGivesTheSameMembersAndTheDefaultInterfaceStaysAsItWas) {
  std::shared_ptr<Dispatch> extras, again;
  ASSERT_EQ(player_->QueryInterface(ids::kPlayerExInterface, extras), status::kOk);
  ASSERT_EQ(player_->QueryInterface(ids::kPlayerExInterface, again), status::kOk);
  EXPECT_EQ(extras, again);
  EXPECT_EQ(extras->TypeName(), "_PlayerEx");
  DispId id = 0;
  EXPECT_EQ(extras->GetIdOfName("MusicVolume", id), status::kOk);
  EXPECT_EQ(id, 0x60040018);
  EXPECT_EQ(extras->GetIdOfName("Load", id), status::kUnknownName) << "only its own members";

  // _Player has its 36 slots and none of ours; every DISPID of ours is new.
  for (const MemberInfo& ours : PlayerExInterfaceType().members) {
    SCOPED_TRACE(ours.name);
    EXPECT_GE(ours.dispid, 0x60040001);
    // The lower bound does not separate the two sets, since _Player has ids such as 0x68030099
    // above 0x60040001; hence each pair is compared.
    for (const MemberInfo& theirs : PlayerInterfaceType().members) {
      // The Player's own GetIdOfName finds both sets, so a shared name could lead to only one of
      // the two members.
      EXPECT_NE(theirs.name, ours.name);
      EXPECT_NE(theirs.dispid, ours.dispid);
    }
  }
  const std::string idl = LibraryIdl();
  EXPECT_NE(idl.find("interface _PlayerEx : IDispatch"), std::string::npos);
  EXPECT_NE(idl.find("HRESULT ElapsedMs([out, retval] long* result);"), std::string::npos);
}

}  // namespace
}  // namespace songvane::automation
