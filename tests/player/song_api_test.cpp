// Beyond the control, on the real engine with silent output: song text, subsongs,
// duration, audible time, seek by time, levels and the play controls. Waits are for
// conditions with generous limits; no timing is asserted tightly.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "binding/binding.h"
#include "fixtures/module_writer.h"
#include "player_fixture.h"
#include "songvane/error.h"

namespace songvane::testing {
namespace {

// Turns a throwing call into a value that EXPECT_EQ can compare: the Error's number, or 0 when the
// call returns normally. Other exception types are not caught here, so they still fail the test.
int32_t ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

// TestCompanions is a base rather than a member, so helper and registry exist before the
// constructor body configures them and hands the registry to the Player.
class SongApiTest : public ::testing::Test, public TestCompanions {
 public:
  SongApiTest() {
    binding::SetEngineLibraryPath("");  // the engine beside the core library
    dir = std::filesystem::temp_directory_path() /
          ("songvane-song-api-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    helper->SetOutputMode(1);
    // With no fade-out, StopPlay and CloseModule have no fade to wait for.
    helper->SetFadeoutTime(0);
    player = std::make_unique<Player>(site, registry);
    player->Connect(&log);
  }
  ~SongApiTest() override {
    // Members are destroyed only after this body has run, so without the explicit reset the
    // directory would be removed while the Player still exists.
    player.reset();
    std::filesystem::remove_all(dir);
  }
  // The path comes back even when the write fails; the EXPECT records that failure here, ahead of
  // whatever the Load then does.
  std::string Write(const fixtures::Song& song, fixtures::Format format, const std::string& name) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(fixtures::WriteFile(path, format, song));
    return path;
  }
  bool RunUntil(const std::function<bool()>& done) { return site->RunUntil(done, kPatience); }

  std::filesystem::path dir;
  std::shared_ptr<HeadlessSite> site = std::make_shared<HeadlessSite>();
  EventLog log;
  std::unique_ptr<Player> player;
};

TEST_F(SongApiTest, DescribesTheLoadedSongAndForgetsItWhenClosed) {
  fixtures::Song song = fixtures::TwoSubsongs(16);
  song.message = "line one\nline two";
  Player& p = *player;
  EXPECT_EQ(p.SubsongCount(), 0);
  EXPECT_EQ(p.DurationMs(), 0);
  // Without AutoPlay the load only describes the song, so these figures do not depend on a running
  // play.
  player->SetAutoPlay(false);
  ASSERT_TRUE(p.Load(Write(song, fixtures::Format::kIt, "two.it")));
  EXPECT_EQ(p.SubsongCount(), 2);
  EXPECT_EQ(p.SubsongNames().size(), 2u);
  EXPECT_EQ(p.CurrentSubsong(), 0);
  // 16 rows of 60 ms make 960 ms. Subsong 0 is current, so this is its time alone and not the 1920
  // ms of both.
  EXPECT_NEAR(p.DurationMs(), 960, 1);
  EXPECT_TRUE(p.DurationComplete());
  for (int32_t s = 0; s < 2; ++s) {
    EXPECT_NEAR(p.SubsongDurationMs(s), 960, 1);
    EXPECT_TRUE(p.SubsongDurationComplete(s));
  }
  // Two subsongs make 0 and 1 the valid indexes; 2 and -1 are the nearest values outside them.
  EXPECT_EQ(ErrorOf([&] { p.SubsongDurationMs(2); }), errors::kOutOfRange);
  EXPECT_EQ(ErrorOf([&] { p.SubsongDurationComplete(-1); }), errors::kOutOfRange);
  EXPECT_EQ(p.Message(), "line one\nline two");
  EXPECT_THAT(p.FormatName(), ::testing::HasSubstr("Impulse Tracker"));
  EXPECT_FALSE(p.TrackerName().empty());
  EXPECT_EQ(p.Artist(), "");
  EXPECT_THAT(p.InstrumentNames(), ::testing::ElementsAre("tone"));
  EXPECT_THAT(p.SampleNames(), ::testing::ElementsAre("tone"));
  EXPECT_EQ(p.Length(), 2);

  p.CloseModule();
  EXPECT_EQ(p.SubsongCount(), 0);
  EXPECT_EQ(p.DurationMs(), 0);
  // With nothing loaded, the duration of 0 counts as complete, unlike that of an endless song.
  EXPECT_TRUE(p.DurationComplete());
  EXPECT_EQ(p.Message(), "");
  EXPECT_TRUE(p.SampleNames().empty());
  // Even index 0 is out of range once no song is loaded.
  EXPECT_EQ(ErrorOf([&] { p.SelectSubsong(0); }), errors::kOutOfRange);
}

TEST_F(SongApiTest, ASongThatNeverEndsSaysItsDurationIsOnlyWhatWasFollowed) {
  Player& p = *player;
  player->SetAutoPlay(false);
  ASSERT_TRUE(p.Load(Write(fixtures::EndlessLoopSong(), fixtures::Format::kIt, "endless.it")));
  EXPECT_FALSE(p.DurationComplete());
  EXPECT_FALSE(p.SubsongDurationComplete(0));
  // The part that was followed still gives a positive time, and the song and its subsong 0 must
  // report the same one.
  EXPECT_GT(p.DurationMs(), 0);
  EXPECT_EQ(p.SubsongDurationMs(0), p.DurationMs());
}

TEST_F(SongApiTest, TimeRunsWhilePlayingAndASeekLandsOnTheRowItNames) {
  // 4 positions of 16 rows, 60 ms a row.
  Player& p = *player;
  ASSERT_TRUE(p.Load(Write(fixtures::ShortSong(4, 16), fixtures::Format::kXm, "seek.xm")));
  // Waits until the play is under way, past row 2, so that the seeks below move a running song.
  ASSERT_TRUE(RunUntil([&] { return p.ElapsedMs() > 150; }));
  struct Row {
    int64_t ms;
    int32_t position, row;  // 1-based, as the events count
  };
  // A seek lands on the start of the row that holds the time. 2500 is two positions (1920) plus
  // 580, and 580 / 60 is 9 whole rows, so position 3, row 10. 960 falls exactly on a boundary and
  // belongs to the new position 2, row 1.
  for (const Row& r : {Row{2500, 3, 10}, Row{500, 1, 9}, Row{960, 2, 1}, Row{0, 1, 1}}) {
    SCOPED_TRACE(r.ms);
    p.SeekMs(r.ms);
    EXPECT_EQ(p.CurrentPosition(), r.position);
    EXPECT_EQ(p.CurrentRow(), r.row);
    // The expected time is the row's start, not the time asked for: 2500 gives 9 * 60 + 2 * 960 =
    // 2460. The tolerance of 15 is less than the 40 ms between them, and also less than the 20 ms
    // between 500 and its row start 480.
    EXPECT_NEAR(p.ElapsedMs(), (r.row - 1) * 60 + (r.position - 1) * 960, 15);
  }
  EXPECT_EQ(ErrorOf([&] { p.SeekMs(-1); }), errors::kOutOfRange);
  EXPECT_EQ(ErrorOf([&] { p.SeekMs(p.DurationMs() + 1); }), errors::kOutOfRange);

  p.SeekMs(1500);
  p.Pause();
  const int64_t paused = p.ElapsedMs();
  EXPECT_GE(paused, 1400);
  p.SeekMs(3000);  // while paused: the resume plays from there
  // While paused, the stored seek replaces the time heard at the pause and is reported exactly.
  EXPECT_EQ(p.ElapsedMs(), 3000);
  p.Play();
  // 3000 lies in position 4, which runs from 2880 to 3840 ms.
  EXPECT_TRUE(RunUntil([&] { return p.CurrentPosition() == 4; }));
  p.StopPlay();
  EXPECT_EQ(p.ElapsedMs(), 0);
  // The stopped state is tested before the range, so even a negative time does not throw.
  EXPECT_EQ(ErrorOf([&] { p.SeekMs(-5); }), 0) << "nothing plays: nothing to do";
}

TEST_F(SongApiTest, ASubsongRestartsThePlayAndItsPositionsDescribeIt) {
  Player& p = *player;
  ASSERT_TRUE(p.Load(Write(fixtures::TwoSubsongs(16), fixtures::Format::kXm, "two.xm")));
  // Gets well into the first subsong, so that the low row checked after the switch can only come
  // from a restart.
  ASSERT_TRUE(RunUntil([&] { return p.CurrentRow() > 4; }));
  p.SelectSubsong(1);
  EXPECT_EQ(p.CurrentSubsong(), 1);
  EXPECT_EQ(p.Length(), 1);
  EXPECT_EQ(p.CurrentPosition(), 1);
  // Patterns are numbered through the whole file, while Length and position count within the
  // chosen subsong; hence position 1 of 1 with pattern 2.
  EXPECT_EQ(p.CurrentPattern(), 2);
  EXPECT_LE(p.CurrentRow(), 2);
  EXPECT_TRUE(RunUntil([&] { return p.CurrentRow() > 8; }));
  EXPECT_EQ(p.CurrentPattern(), 2);
  EXPECT_EQ(ErrorOf([&] { p.SelectSubsong(2); }), errors::kOutOfRange);
  EXPECT_EQ(ErrorOf([&] { p.SelectSubsong(-2); }), errors::kOutOfRange);
  // The two refused selections must leave the earlier choice in place.
  EXPECT_EQ(p.CurrentSubsong(), 1);

  // Every subsong one after another: the whole order list, both passes' time.
  p.SelectSubsong(Player::kAllSubsongs);
  EXPECT_EQ(p.CurrentSubsong(), Player::kAllSubsongs);
  EXPECT_EQ(p.Length(), 2);
  EXPECT_NEAR(p.DurationMs(), p.SubsongDurationMs(0) + p.SubsongDurationMs(1), 1);
  EXPECT_TRUE(p.DurationComplete());
  EXPECT_EQ(p.CurrentPosition(), 1);
  EXPECT_TRUE(RunUntil([&] { return p.CurrentPosition() == 2; })) << "the second follows";
}

TEST_F(SongApiTest, LevelsRiseOnThePlayingChannelOnlyAndMuteAndSoloSilenceChannels) {
  Player& p = *player;
  // Channel 0 has the notes; channels 1..3 stay silent.
  ASSERT_TRUE(p.Load(Write(fixtures::ShortSong(8, 16), fixtures::Format::kXm, "lv.xm")));
  float levels[8];
  // -1 marks entries that ChannelLevels has not written, which a written silence of 0 could not
  // show.
  std::fill(std::begin(levels), std::end(levels), -1.0f);
  ASSERT_TRUE(RunUntil([&] {
    p.ChannelLevels(levels, 8);
    return levels[0] > 0.01f;
  }));
  // The result is the smaller of the buffer's size and the song's channels: 4 for a buffer of 8,
  // and 2 for a buffer of 2 further down. A null buffer gives 0.
  EXPECT_EQ(p.ChannelLevels(levels, 8), 4u) << "as many as the song has";
  for (int c = 1; c < 4; ++c) EXPECT_EQ(levels[c], 0.0f) << c;
  EXPECT_EQ(levels[4], -1.0f) << "beyond the channels nothing is written";
  // Kept as the reference for the falls below, which are measured against this level and not
  // against a fixed figure.
  const float playing = levels[0];
  float left = 0, right = 0;
  p.MasterLevels(left, right);
  EXPECT_GT(left, 0.01f);
  EXPECT_GT(right, 0.01f);
  EXPECT_EQ(p.ChannelLevels(levels, 2), 2u);
  EXPECT_EQ(p.ChannelLevels(nullptr, 2), 0u);

  // A silenced channel's meter falls as a needle does (to 0 within about 6 s): a
  // tenth of its level is proof enough here.
  p.SetChannelSolo(2, true);  // only the silent channel 2 may sound: channel 0 falls
  EXPECT_TRUE(p.ChannelSolo(2));
  // Solo silences the other channels without setting their mute flags, so ending the solo is
  // enough to bring channel 0 back.
  EXPECT_FALSE(p.ChannelMuted(0));
  EXPECT_TRUE(RunUntil([&] {
    p.ChannelLevels(levels, 1);
    return levels[0] < playing * 0.1f;
  }));
  p.SetChannelSolo(2, false);
  EXPECT_TRUE(RunUntil([&] {
    p.ChannelLevels(levels, 1);
    return levels[0] > 0.01f;
  }));
  p.SetChannelMuted(0, true);
  EXPECT_TRUE(RunUntil([&] {
    p.ChannelLevels(levels, 1);
    return levels[0] < playing * 0.1f;
  }));
  // Channels count from 0, so 4 is the first one beyond this song's four.
  EXPECT_EQ(ErrorOf([&] { p.SetChannelMuted(4, true); }), errors::kOutOfRange);
  EXPECT_EQ(ErrorOf([&] { p.ChannelSolo(-1); }), errors::kOutOfRange);

  // A stop puts the meters at 0 at once, without the slow fall of a silenced channel. The song
  // stays loaded, so its four channels are still reported.
  p.StopPlay();
  p.MasterLevels(left, right);
  EXPECT_EQ(left, 0.0f);
  EXPECT_EQ(right, 0.0f);
  EXPECT_EQ(p.ChannelLevels(levels, 8), 4u);
  EXPECT_EQ(levels[0], 0.0f);
}

TEST_F(SongApiTest, PlayControlsCheckTheirRangesAndTakeEffectAtOnce) {
  Player& p = *player;
  EXPECT_EQ(p.TempoFactor(), 1.0);
  p.SetTempoFactor(4.0);  // remembered with nothing loaded
  const std::string path = Write(fixtures::ShortSong(2, 16), fixtures::Format::kS3m, "f.s3m");
  // The factor set before the load must carry over to this play: 1.92 s at four times the tempo is
  // about 0.48 s a pass.
  ASSERT_TRUE(p.Load(path));
  // At four times the tempo the 1.92 s song comes round long before 1.92 s of play.
  EXPECT_TRUE(RunUntil([&] { return p.CurrentLoop() >= 1; }));
  EXPECT_EQ(p.TempoFactor(), 4.0);
  // One value below the range, one above, one negative, and NaN, which compares false with every
  // bound and so slips past a check that only asks whether a value is too small or too large.
  for (double bad : {0.2, 4.5, -1.0, std::nan("")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ErrorOf([&] { p.SetTempoFactor(bad); }), errors::kOutOfRange);
    EXPECT_EQ(ErrorOf([&] { p.SetPitchFactor(bad); }), errors::kOutOfRange);
  }
  p.SetPitchFactor(0.5);
  EXPECT_EQ(p.PitchFactor(), 0.5);

  EXPECT_EQ(ErrorOf([&] { p.SetMusicVolume(65); }), errors::kOutOfRange);
  EXPECT_EQ(ErrorOf([&] { p.SetMusicVolume(-1); }), errors::kOutOfRange);
  EXPECT_EQ(ErrorOf([&] { p.SetFadeoutTimeMs(-1); }), errors::kOutOfRange);
  p.SetMusicVolume(20);
  p.SetFadeoutTimeMs(300);
  // Reading 20 and 300 back shows that the accepted values were taken after the refused ones had
  // thrown.
  EXPECT_EQ(p.MusicVolume(), 20);
  EXPECT_EQ(p.FadeoutTimeMs(), 300);
  EXPECT_EQ(helper->Volume(), 64) << "this Player's own, not saved";
}

}  // namespace
}  // namespace songvane::testing
