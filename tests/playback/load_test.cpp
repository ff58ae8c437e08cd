// Loading: figures and names of each format, the song length with order markers, and
// every kind of bad input refused without blocking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "engine_abi/songvane_api.h"
#include "playback/engine_session.h"
#include "playback/loaded_module.h"

namespace songvane::playback::testing {
namespace {

using fixtures::Cell;
using fixtures::Format;
using fixtures::Instrument;
using fixtures::kOrderEnd;
using fixtures::kOrderSkip;
using fixtures::Pattern;
using fixtures::Song;

std::string Field(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

// Three patterns, every channel used, three instruments with awkward names.
Song NamesSong(int channels) {
  Song song;
  song.title = "Edge Title";
  song.channels = channels;
  song.instruments = {
      {"  padded  ", "  smp  ", fixtures::SquareWave(), true, 64},
      {"12345678901234567890123456789012", "abcdefghijklmnopqrstuvwxyz0123456",
       fixtures::SineWave(), true, 64},
      {"", "", fixtures::TriangleWave(), true, 64},
  };
  for (int p = 0; p < 3; ++p) {
    Pattern pattern;
    for (int c = 0; c < channels; ++c) {
      pattern.cells.push_back(Cell{static_cast<uint8_t>(c), static_cast<uint8_t>(c), 49, 1});
    }
    song.patterns.push_back(pattern);
  }
  song.orders = {0, 1, 2, 1};
  return song;
}

struct FormatCase {
  Format format;
  const char* name;
  int32_t instruments;  // MOD lists its 31 sample slots
  // Names as the format keeps them: each has its own field width and its own habit
  // with trailing spaces.
  std::vector<std::string> names;
};

class Load : public EngineSession {};

TEST_F(Load, EachFormatGivesItsFiguresAndNames) {
  const std::vector<FormatCase> cases = {
      {Format::kXm, "XM", 3, {"  padded", "1234567890123456789012", ""}},
      {Format::kIt, "IT", 3, {"  padded", "12345678901234567890123456", ""}},
      {Format::kS3m, "S3M", 3, {"  padded  ", "123456789012345678901234567", ""}},
      {Format::kMod, "MOD", 31, {"  padded", "1234567890123456789012", ""}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t module = LoadSong(NamesSong(4), c.format);
    ASSERT_GT(module, 0);
    ModuleInfoRecord info;
    std::memset(&info, ' ', sizeof info);
    ASSERT_EQ(MIDASgetModuleInfo(module, &info), 1);
    EXPECT_EQ(Field(info.songName, 32), "Edge Title");
    EXPECT_EQ(info.songLength, 4);
    EXPECT_EQ(info.numPatterns, 3);
    EXPECT_EQ(info.numInstruments, c.instruments);
    EXPECT_EQ(info.numChannels, 4);
    for (size_t i = 0; i < c.names.size(); ++i) {
      InstrumentInfoRecord ins;
      std::memset(&ins, ' ', sizeof ins);
      ASSERT_EQ(MIDASgetInstrumentInfo(module, static_cast<int32_t>(i), &ins), 1);
      EXPECT_EQ(Field(ins.instName, 32), c.names[i]) << "instrument " << i;
      if (c.names[i].size() < 32) {
        EXPECT_EQ(ins.instName[c.names[i].size()], '\0');
      }
    }
    InstrumentInfoRecord ins;
    EXPECT_EQ(MIDASgetInstrumentInfo(module, c.instruments, &ins), 0);
    EXPECT_EQ(MIDASgetInstrumentInfo(module, -1, &ins), 0);
    EXPECT_EQ(MIDASfreeModule(module), 1);
  }
}

TEST_F(Load, ItInSampleModeListsItsSamples) {
  Song song = NamesSong(4);
  song.itSampleMode = true;
  const int32_t module = LoadSong(song, Format::kIt);
  ASSERT_GT(module, 0);
  ModuleInfoRecord info{};
  ASSERT_EQ(MIDASgetModuleInfo(module, &info), 1);
  EXPECT_EQ(info.numInstruments, 3);
  InstrumentInfoRecord ins{};
  ASSERT_EQ(MIDASgetInstrumentInfo(module, 1, &ins), 1);
  EXPECT_EQ(Field(ins.instName, 32), "12345678901234567890123456");
}

TEST_F(Load, TextComesBackInCp437) {
  Song song = NamesSong(4);
  song.title = "Caf\x82 \xE1";  // "Café ß" in CP437
  song.instruments[0].name =
      "\x9C"
      "5";  // "£5"
  const int32_t module = LoadSong(song, Format::kXm);
  ASSERT_GT(module, 0);
  ModuleInfoRecord info{};
  ASSERT_EQ(MIDASgetModuleInfo(module, &info), 1);
  EXPECT_EQ(Field(info.songName, 32), "Caf\x82 \xE1");
  InstrumentInfoRecord ins{};
  ASSERT_EQ(MIDASgetInstrumentInfo(module, 0, &ins), 1);
  EXPECT_EQ(Field(ins.instName, 32),
            "\x9C"
            "5");
}

// Skip markers ("+++") are positions of their own; the song ends at the first end
// marker ("---"); what follows it is not part of the song.
TEST_F(Load, SongLengthCountsSkipMarkersAndStopsAtTheEndMarker) {
  struct Case {
    std::vector<int> orders;
    int32_t length;
  };
  const std::vector<Case> cases = {
      {{0, 1, 2}, 3},
      {{0, kOrderSkip, 1, 2}, 4},
      {{0, 1, kOrderEnd, 2, 0}, 2},
      {{0, kOrderSkip, 1, kOrderEnd, 2}, 3},
  };
  for (Format format : {Format::kS3m, Format::kIt}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (format == Format::kIt ? "IT " : "S3M ")
                                        << ::testing::PrintToString(c.orders));
      Song song = NamesSong(4);
      song.orders = c.orders;
      const int32_t module = LoadSong(song, format);
      ASSERT_GT(module, 0);
      ModuleInfoRecord info{};
      ASSERT_EQ(MIDASgetModuleInfo(module, &info), 1);
      EXPECT_EQ(info.songLength, c.length);
      MIDASfreeModule(module);
    }
  }
}

TEST_F(Load, BadInputIsRefusedWithoutBlocking) {
  TempDir dir;
  const std::string empty = dir.File("empty.xm");
  std::ofstream(empty).close();
  const std::string random = dir.File("random.it");
  {
    std::mt19937 rng(42);
    std::ofstream out(random, std::ios::binary);
    for (int i = 0; i < 8192; ++i) out.put(static_cast<char>(rng()));
  }
  const std::string text = dir.File("notes.mod");
  std::ofstream(text) << "This is a text file, not a module.\n";
  const std::string folder = dir.File("folder.xm");
  fs::create_directory(folder);
  const std::string fifo = dir.File("pipe.xm");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = dir.File("sock.xm");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Above the size cap: a sparse file that starts like a real module.
  const std::string huge = dir.File("huge.xm");
  ASSERT_TRUE(fixtures::WriteFile(huge, Format::kXm, NamesSong(4)));
  ASSERT_EQ(::truncate(huge.c_str(), 257LL * 1024 * 1024), 0);
  const std::string unreadable = dir.File("locked.xm");
  ASSERT_TRUE(fixtures::WriteFile(unreadable, Format::kXm, NamesSong(4)));
  ::chmod(unreadable.c_str(), 0);
  const bool canReadLocked = ::access(unreadable.c_str(), R_OK) == 0;  // root can

  struct Case {
    const char* what;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"null name", nullptr},
      {"empty name", ""},
      {"missing file", "/nonexistent/song.xm"},
      {"zero-length file", empty.c_str()},
      {"random bytes", random.c_str()},
      {"text with a module's extension", text.c_str()},
      {"directory", folder.c_str()},
      {"FIFO with no writer", fifo.c_str()},
      {"socket", socketPath.c_str()},
      {"/dev/zero", "/dev/zero"},
      {"/dev/null", "/dev/null"},
      {"file above the size cap", huge.c_str()},
      {"unreadable file", canReadLocked ? nullptr : unreadable.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MIDASloadModule(c.path), 0);
    EXPECT_EQ(RenderedFrames(c.path, 0), -1) << "the renderer refuses it as the load does";
  }
  ::close(sock);
}

// A module cut short may load (libopenmpt plays what survives) but must not crash or
// hang, whether played or rendered.
TEST_F(Load, TruncatedModulesNeitherCrashNorHang) {
  for (Format format : {Format::kXm, Format::kIt, Format::kS3m, Format::kMod}) {
    const std::vector<uint8_t> whole = fixtures::Write(format, NamesSong(4));
    for (size_t cut : {size_t{16}, size_t{64}, size_t{200}, whole.size() / 2, whole.size() - 1}) {
      SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(format) << " cut at "
                                        << cut << " of " << whole.size());
      const std::string path = dir_.File("cut");
      ASSERT_TRUE(
          fixtures::WriteBytes(path, {whole.begin(), whole.begin() + static_cast<long>(cut)}));
      const int32_t module = MIDASloadModule(path.c_str());
      if (module > 0) {
        ModuleInfoRecord info{};
        EXPECT_EQ(MIDASgetModuleInfo(module, &info), 1);
        for (int32_t i = 0; i < info.numInstruments; ++i) {
          InstrumentInfoRecord ins{};
          EXPECT_EQ(MIDASgetInstrumentInfo(module, i, &ins), 1);
        }
        const int32_t play = MIDASplayModule(module, 1);
        EXPECT_GT(play, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PlayStatusRecord s{};
        EXPECT_EQ(MIDASgetPlayStatus(play, &s), 1);
        EXPECT_EQ(MIDASfreeModule(module), 1);
      }
      const int64_t rendered = RenderedFrames(path.c_str(), 8000);
      EXPECT_EQ(rendered >= 0, module > 0);
    }
  }
}

// The length of a song is found within a bound: exactly for a song that ends, and as
// far as it was followed for one whose loops never end (libopenmpt's own scan of such a
// song does not return), which still loads, plays and renders one bounded pass.
TEST_F(Load, ASongWhoseLoopsNeverEndLoadsPlaysAndRendersWithinTheLengthBound) {
  struct Case {
    const char* what;
    Song song;
    Format format;
    bool complete;
    double seconds;  // when complete
  };
  const std::vector<Case> cases = {
      {"a song that ends", fixtures::ShortSong(3, 16, 3, 125), Format::kXm, true,
       fixtures::ShortSongSeconds(3, 16, 3, 125)},
      {"a song of half an hour", fixtures::ShortSong(120, 64, 6, 32), Format::kXm, true,
       fixtures::ShortSongSeconds(120, 64, 6, 32)},
      {"nested loops that never end", fixtures::EndlessLoopSong(), Format::kIt, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File("length");
    ASSERT_TRUE(fixtures::WriteFile(path, c.format, c.song));
    const auto loaded = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kStop);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->LengthComplete(), c.complete);
    if (c.complete) {
      EXPECT_NEAR(loaded->DurationSeconds(), c.seconds, 0.05);
    } else {
      EXPECT_GE(loaded->DurationSeconds(), 60.0) << "what was followed of it";
      EXPECT_LT(loaded->DurationSeconds(), 1e6);
    }

    const int32_t module = MIDASloadModule(path.c_str());
    ASSERT_GT(module, 0);
    const int32_t play = MIDASplayModule(module, 1);
    ASSERT_GT(play, 0);
    EXPECT_TRUE(WaitFor([&] { return Status(play).row > 0 || Status(play).pattern > 0; }));
    EXPECT_EQ(MIDASstopModule(play), 1);
    EXPECT_EQ(MIDASfreeModule(module), 1);
  }
  // One pass of the endless song ends where following it stopped, rather than never:
  // the figure the load reported, the same on every load.
  const std::string endless = dir_.File("endless.it");
  ASSERT_TRUE(fixtures::WriteFile(endless, Format::kIt, fixtures::EndlessLoopSong()));
  const auto loaded = LoadedModule::Load(endless.c_str(), LoadedModule::AtEnd::kStop);
  ASSERT_TRUE(loaded);
  const int64_t frames = RenderedFrames(endless.c_str(), 8000);
  ASSERT_GT(frames, 0);
  const double rendered = static_cast<double>(frames) / 8000;
  EXPECT_NEAR(rendered, loaded->DurationSeconds(), 0.01);
  EXPECT_GE(rendered, 60.0);
}

// Odd songs load within bounded work, with the same figures on every load: thousands of
// subsongs (each timed by libopenmpt only while the work stays small, the others when
// selected), nested loops that run for hours (followed up to the bound), and a loop
// that ends (timed exactly, as libopenmpt times it). The time limit is loose: the
// speed itself is shown by the load benchmark.
TEST_F(Load, OddSongsLoadWithinBoundedWorkWithTheSameFiguresEveryTime) {
  Song loopThatEnds = fixtures::ShortSong(2, 16, 3, 125);
  loopThatEnds.patterns[1].cells.push_back(Cell{2, 1, 0, 0, -1, fixtures::Effect::kPatternLoop, 0});
  loopThatEnds.patterns[1].cells.push_back(Cell{9, 1, 0, 0, -1, fixtures::Effect::kPatternLoop, 3});
  struct Case {
    const char* what;
    Song song;
    Format format;
    size_t subsongs;
    bool complete;  // of the first subsong
  };
  const std::vector<Case> cases = {
      {"2,000 subsongs", fixtures::ManySubsongs(2000), Format::kIt, 2000, true},
      {"nested loops, 4 channels", fixtures::EndlessLoopSong(4), Format::kIt, 1, false},
      {"nested loops, 32 channels", fixtures::EndlessLoopSong(32), Format::kIt, 1, false},
      {"nested loops that run for hours", fixtures::HoursOfLoopsSong(), Format::kXm, 1, false},
      {"a loop that ends", loopThatEnds, Format::kMod, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File("odd");
    ASSERT_TRUE(fixtures::WriteFile(path, c.format, c.song));
    const auto start = std::chrono::steady_clock::now();
    const auto first = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kStop);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(first);
    const auto second = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kStop);
    ASSERT_TRUE(second);
    ASSERT_EQ(first->Subsongs().size(), c.subsongs);
    ASSERT_EQ(second->Subsongs().size(), c.subsongs);
    for (size_t i = 0; i < c.subsongs; ++i) {
      EXPECT_EQ(first->Subsongs()[i].durationMs, second->Subsongs()[i].durationMs) << i;
      EXPECT_EQ(first->Subsongs()[i].complete, second->Subsongs()[i].complete) << i;
    }
    EXPECT_EQ(first->LengthComplete(), c.complete);
    EXPECT_GT(first->Selected().durationMs, 0);
    if (c.complete) {
      std::ifstream file(path, std::ios::binary);
      openmpt::module peer(file, std::clog);
      EXPECT_NEAR(first->DurationSeconds(), peer.get_duration_seconds(), 0.001);
    }
    // The last subsong, timed when selected if it was not at the load.
    ASSERT_TRUE(first->SelectSubsong(static_cast<int32_t>(c.subsongs - 1)));
    EXPECT_TRUE(first->Selected().timed);
    EXPECT_EQ(first->Selected().complete, c.complete);
    if (c.subsongs > 1) {
      EXPECT_EQ(first->Selected().durationMs, first->Subsongs()[0].durationMs);
      EXPECT_EQ(first->FirstOrder(), static_cast<int32_t>(2 * (c.subsongs - 1)));
      EXPECT_EQ(first->Length(), 1);
      // All of them one after another: libopenmpt's total, though most were not timed.
      ASSERT_TRUE(first->SelectSubsong(LoadedModule::kAllSubsongs));
      EXPECT_TRUE(first->Selected().complete);
      EXPECT_NEAR(static_cast<double>(first->Selected().durationMs),
                  static_cast<double>(c.subsongs * first->Subsongs()[0].durationMs), 1.0);
    }
  }
}

// A module prepared on another thread is what the next load of that file takes, at
// once: only while the file is the one it was read from (a file changed since, or
// moved away, is read again), and only once.
TEST_F(Load, APreparedModuleIsTakenByTheNextLoadOfTheSameUnchangedFile) {
  const auto titleOf = [](int32_t module) {
    ModuleInfoRecord info{};
    EXPECT_EQ(MIDASgetModuleInfo(module, &info), 1);
    return Field(info.songName, sizeof info.songName);
  };
  const auto write = [&](const std::string& path, const char* title, int positions = 2) {
    Song song = fixtures::ShortSong(positions, 16);
    song.title = title;
    ASSERT_TRUE(fixtures::WriteFile(path, Format::kXm, song));
  };
  const std::string path = dir_.File("prepared.xm");
  write(path, "first take");
  const auto written = fs::last_write_time(path);
  int32_t ok = 0;
  std::thread worker([&] { ok = SONGVANEprepareModule(path.c_str()); });
  worker.join();
  ASSERT_EQ(ok, 1);
  // The same size, inode and time, other bytes: only a module read before tells.
  write(path, "other take");
  fs::last_write_time(path, written);
  int32_t module = MIDASloadModule(path.c_str());
  ASSERT_GT(module, 0);
  EXPECT_EQ(titleOf(module), "first take") << "the prepared one";
  EXPECT_EQ(MIDASfreeModule(module), 1);
  module = MIDASloadModule(path.c_str());
  EXPECT_EQ(titleOf(module), "other take") << "taken once";
  EXPECT_EQ(MIDASfreeModule(module), 1);

  // Changed since (here its size): read again.
  ASSERT_EQ(SONGVANEprepareModule(path.c_str()), 1);
  write(path, "third take", 3);
  module = MIDASloadModule(path.c_str());
  EXPECT_EQ(titleOf(module), "third take");
  EXPECT_EQ(MIDASfreeModule(module), 1);
  EXPECT_EQ(SONGVANEprepareModule(dir_.File("missing.xm").c_str()), 0);
}

// The decoder that plays is a fresh load: the song is timed on decoders of the scan's
// own, so it plays as a fresh load of the file does, the same samples from the first
// frame to the end of a pass and on through the loop, also for songs that libopenmpt
// plays differently once it has seeked into them and back to the start.
TEST_F(Load, TheDecoderPlaysAsAFreshLoadAfterTheLengthIsFound) {
  // Tempo and speed change in the last pattern, so a decoder left where the scan ended
  // would start at the wrong pace.
  Song paced = fixtures::ShortSong(3, 16, 3, 125);
  paced.patterns[2].cells.push_back(Cell{4, 1, 0, 0, -1, fixtures::Effect::kSetTempo, 90});
  paced.patterns[2].cells.push_back(Cell{4, 2, 0, 0, -1, fixtures::Effect::kSetSpeed, 5});
  paced.patterns[2].cells.push_back(Cell{8, 1, 61, 1});
  Song skipFirst = fixtures::ShortSong(3, 16, 3, 125);
  skipFirst.orders = {kOrderSkip, 1, 0, 2};
  struct Case {
    const char* what;
    Song song;
    Format format;
    LoadedModule::AtEnd atEnd;
  };
  const std::vector<Case> cases = {
      {"MOD, pace changed at the end", paced, Format::kMod, LoadedModule::AtEnd::kStop},
      {"S3M, pace changed at the end", paced, Format::kS3m, LoadedModule::AtEnd::kContinue},
      {"XM, pace changed at the end", paced, Format::kXm, LoadedModule::AtEnd::kStop},
      {"IT, pace changed at the end", paced, Format::kIt, LoadedModule::AtEnd::kContinue},
      {"IT, first order skipped", skipFirst, Format::kIt, LoadedModule::AtEnd::kStop},
      {"XM, two subsongs", fixtures::TwoSubsongs(), Format::kXm, LoadedModule::AtEnd::kStop},
      {"IT, endless loops", fixtures::EndlessLoopSong(), Format::kIt, LoadedModule::AtEnd::kStop},
      // libopenmpt keeps the vibrato of 8 s after a seek to 60 s and back to the start.
      {"MOD, vibrato carried over", fixtures::VibratoCarriedOverSong(), Format::kMod,
       LoadedModule::AtEnd::kStop},
      {"S3M, vibrato carried over", fixtures::VibratoCarriedOverSong(), Format::kS3m,
       LoadedModule::AtEnd::kContinue},
      {"XM, vibrato carried over", fixtures::VibratoCarriedOverSong(), Format::kXm,
       LoadedModule::AtEnd::kStop},
      {"IT, vibrato carried over", fixtures::VibratoCarriedOverSong(), Format::kIt,
       LoadedModule::AtEnd::kContinue},
  };
  constexpr int32_t kRate = 48000;
  constexpr size_t kMaxFrames = 6 * kRate;  // past one pass of every song but the endless
  const auto render = [&](openmpt::module& decoder) {
    std::vector<float> out(2 * kMaxFrames);
    size_t done = 0;
    while (done < kMaxFrames) {
      const size_t got = decoder.read_interleaved_stereo(
          kRate, std::min<size_t>(1024, kMaxFrames - done), out.data() + 2 * done);
      if (got == 0) break;
      done += got;
    }
    out.resize(2 * done);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.File("fresh");
    ASSERT_TRUE(fixtures::WriteFile(path, c.format, c.song));
    const auto loaded = LoadedModule::Load(path.c_str(), c.atEnd);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Decoder().get_position_seconds(), 0.0);

    std::ifstream file(path, std::ios::binary);
    const bool stop = c.atEnd == LoadedModule::AtEnd::kStop;
    openmpt::module_ext fresh(file, std::clog,
                              {{"play.at_end", stop ? "stop" : "continue"},
                               {"seek.sync_samples", "1"},
                               {"load.skip_subsongs_init", "1"}});
    const std::vector<float> ours = render(loaded->Decoder());
    const std::vector<float> theirs = render(fresh);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_GT(ours.size(), 2u * kRate / 2);
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) differing += ours[i] != theirs[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "of " << ours.size() << " samples";
  }
}

}  // namespace
}  // namespace songvane::playback::testing
