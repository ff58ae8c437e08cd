// `songvane render`, `info` and the options `play` shares with render, run as a user
// runs them on modules from our generator: lengths, formats, standard output, a batch
// with a bad file, what goes wrong and how it is told, and `info` beside openmpt123.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/audio_file.h"
#include "cli/pty_session.h"
#include "cli/run_program.h"
#include "fixtures/module_writer.h"

#ifndef SONGVANE_CLI
#error "SONGVANE_CLI must name the songvane program"
#endif

namespace songvane {
namespace {

namespace fs = std::filesystem;
using fixtures::Format;
using testing::CountOf;
using testing::ProgramResult;
using testing::WavFile;

// The rate a render has when no --rate is given. The tests divide frame counts by it to get
// seconds, so it has to follow the program's default.
constexpr int kRate = 48000;

bool OnPath(const std::string& program) {
  // The shell's command -v ends with 0 only when it finds the name. The name is pasted into the
  // shell line unquoted, so it must be a plain word.
  return testing::RunProgram("/bin/sh", {"-c", "command -v " + program}).exitCode == 0;
}

// Counts newline characters, so a last line without one is not counted.
size_t LineCount(const std::string& text) { return CountOf(text, "\n"); }

// A song whose order list holds two songs: [0] "---" [1 2] "---" (S3M and IT only).
fixtures::Song OrderListWithTwoSongs() {
  // Replacing the order list leaves the three patterns as they are. The first song plays pattern 0
  // for 0.96 s, the second patterns 1 and 2 for 1.92 s; the tests below rely on these two lengths.
  fixtures::Song song = fixtures::ShortSong(3, 16);
  song.orders = {0, fixtures::kOrderEnd, 1, 2, fixtures::kOrderEnd};
  return song;
}

// The helpers here share one temporary folder for modules, output files and settings. Run passes
// arguments straight to the program, Shell goes through /bin/sh for pipes and background jobs, and
// RenderAndRead runs a render and parses the WAV file it made.
class CliRenderTest : public ::testing::Test {
 protected:
  CliRenderTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-render-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    fs::create_directories(folder_ / "config");
  }
  ~CliRenderTest() override { fs::remove_all(folder_); }

  ProgramResult Run(const std::vector<std::string>& args,
                    std::map<std::string, std::string> env = {}) {
    // The settings folder is assigned and so overrides one in env, while emplace keeps a NO_COLOR
    // the caller has already put there.
    env["XDG_CONFIG_HOME"] = (folder_ / "config").string();
    env.emplace("NO_COLOR", "1");
    return testing::RunProgram(SONGVANE_CLI, args, env);
  }
  // A shell line, with $SONGVANE naming the program.
  ProgramResult Shell(const std::string& line) {
    // The shell expands $SONGVANE itself, so a test line should quote it in case the program's
    // path holds spaces.
    return testing::RunProgram(
        "/bin/sh", {"-c", line},
        {{"SONGVANE", SONGVANE_CLI}, {"XDG_CONFIG_HOME", (folder_ / "config").string()}});
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Renders `song` to the WAV file `name` with the options `extra` and reads it back.
  void RenderAndRead(const std::string& song, const std::string& name,
                     const std::vector<std::string>& extra, WavFile& wav) {
    const std::string out = Path(name);
    std::vector<std::string> args = {"render", song, "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    ProgramResult result = Run(args);
    // An ASSERT returns only from this helper and needs it to return void, which is why the result
    // goes out through wav. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on
    // with an unread file.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(testing::ReadWav(out, wav));
  }

  // `positions` positions of 16 rows at speed 3, tempo 125: 0.96 s a position.
  std::string WriteSong(const std::string& name, int positions, Format format = Format::kXm) {
    std::string path = Path(name);
    // This has to be EXPECT, because ASSERT does not compile in a function that returns a value.
    EXPECT_TRUE(fixtures::WriteShortSong(path, positions, 16, 3, 125, format));
    return path;
  }

  // Files in the test folder whose names hold `part` (left-over temporary files).
  std::vector<std::string> FilesWith(const std::string& part, const fs::path& in) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(in))
      if (entry.path().filename().string().find(part) != std::string::npos)
        names.push_back(entry.path().string());
    return names;
  }

  fs::path folder_;
};

// --- info -------------------------------------------------------------------------------

// "Duration...: 00:19.199" (openmpt123 --info) in ms; -1 when absent.
int64_t PeerDurationMs(const std::string& text) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(R"(Duration\.*: (\d+):(\d+)\.(\d+))"))) return -1;
  // For "00:19.199" this is (0 * 60 + 19) * 1000 + 199 = 19199. The fraction is taken as whole
  // milliseconds, so it must have three digits.
  return (std::stoll(match[1]) * 60 + std::stoll(match[2])) * 1000 + std::stoll(match[3]);
}

int PeerSubsongs(const std::string& text) {
  std::smatch match;
  // The -1 for text without the line is caught by the caller's ASSERT_GT before the count is
  // converted to an unsigned size.
  if (!std::regex_search(text, match, std::regex(R"(Subsongs\.*: (\d+))"))) return -1;
  return std::stoi(match[1]);
}

// All files go to one info call, whose JSON array is then compared entry by entry with separate
// openmpt123 runs, first for the number of subsongs and then for the length of each.
TEST_F(CliRenderTest, InfoDurationAndSubsongsAgreeWithOpenmpt123) {
  if (!OnPath("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
  struct Row {
    const char* name;
    Format format;
    fixtures::Song song;
  };
  // At tempo 90 a tick lasts 2.5 / 90 s, about 27.8 ms, so the length is a sum of ticks that are
  // not whole milliseconds.
  fixtures::Song slow = fixtures::ShortSong(5, 32, 6, 90);
  fixtures::Song looped = fixtures::ShortSong(4, 16);
  // The song jumps back to its third position after the last one; the reported length has to agree
  // with openmpt123's for such a loop too.
  looped.restartPosition = 2;
  const std::vector<Row> rows = {
      {"short.xm", Format::kXm, fixtures::ShortSong(3, 16)},
      {"slow.mod", Format::kMod, slow},
      {"looped.xm", Format::kXm, looped},
      {"plain.s3m", Format::kS3m, fixtures::ShortSong(6, 64)},
      {"two.it", Format::kIt, OrderListWithTwoSongs()},
      {"two.s3m", Format::kS3m, OrderListWithTwoSongs()},
  };
  std::vector<std::string> paths;
  for (const auto& row : rows) {
    paths.push_back(Path(row.name));
    ASSERT_TRUE(fixtures::WriteFile(paths.back(), row.format, row.song));
  }
  std::vector<std::string> args = {"info", "--json"};
  args.insert(args.end(), paths.begin(), paths.end());
  ProgramResult ours = Run(args);
  ASSERT_EQ(ours.exitCode, 0) << ours.err;
  auto parsed = nlohmann::json::parse(ours.out);
  // The sizes must agree before the loop indexes both lists with the same number.
  ASSERT_EQ(parsed.size(), rows.size());

  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const auto& entry = parsed[i];
    EXPECT_EQ(entry["file"], paths[i]) << "in the order given";
    // With sh -c the argument after the line becomes $0, so the path reaches openmpt123 whole even
    // if it holds spaces.
    ProgramResult peer =
        testing::RunProgram("/bin/sh", {"-c", "openmpt123 --info \"$0\" 2>&1", paths[i]});
    const int subsongs = PeerSubsongs(peer.out);
    ASSERT_GT(subsongs, 0) << peer.out;
    ASSERT_EQ(entry["subsongs"].size(), size_t(subsongs));
    for (int s = 0; s < subsongs; ++s) {
      SCOPED_TRACE(s);
      // openmpt123 numbers subsongs from 0, as the JSON array is indexed, whereas songvane's own
      // --subsong and its text listing count from 1.
      ProgramResult one = testing::RunProgram(
          "/bin/sh",
          {"-c", "openmpt123 --info --subsong " + std::to_string(s) + " \"$0\" 2>&1", paths[i]});
      const int64_t peerMs = PeerDurationMs(one.out);
      // Both sides round to milliseconds, so they may differ by one.
      EXPECT_NEAR(entry["subsongs"][s]["durationMs"].get<double>(), double(peerMs), 1.0) << one.out;
      EXPECT_EQ(entry["subsongs"][s]["durationComplete"], true);
    }
    EXPECT_EQ(entry["durationComplete"], true);
    // With a single subsong, openmpt123's figure for the file and for the subsong mean the same
    // thing; with more, only the figures for each subsong are compared.
    if (subsongs == 1) {
      EXPECT_NEAR(entry["durationMs"].get<double>(), double(PeerDurationMs(peer.out)), 1.0);
    }
    EXPECT_EQ(entry["subsongs"][0]["durationMs"], entry["durationMs"]) << "the first plays";
  }
  // The text form says the same, as m:ss.mmm.
  ProgramResult text = Run({"info", paths[4]});
  // paths[4] is two.it: its first song of one position lasts 0.96 s, and that is the length given
  // for the file.
  EXPECT_NE(text.out.find("Duration:    0:00.960\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Subsongs:    2\n"), std::string::npos) << text.out;
  // The second song, two positions long, is listed under number 2 with 1.92 s.
  EXPECT_NE(text.out.find("      2  0:01.920"), std::string::npos) << text.out;
}

// A render is what a fresh load of the file plays, as openmpt123 renders it at the same
// settings (32-bit float, 48 kHz), sample for sample: the song is timed on decoders of
// its own, and it is decoded in openmpt123's blocks.
TEST_F(CliRenderTest, RendersTheSameSamplesAsOpenmpt123) {
  // Without openmpt123 there is nothing to compare with, so the test is skipped and not failed.
  if (!OnPath("openmpt123")) GTEST_SKIP() << "openmpt123 is not installed";
  fixtures::Song paced = fixtures::ShortSong(3, 16, 3, 125);
  // The tempo drops to 90 inside the last pattern. At 48 kHz a tick then grows from 960 frames to
  // 1333 1/3, so a difference in how partial frames are carried along would show in the samples.
  paced.patterns[2].cells.push_back(
      fixtures::Cell{4, 1, 0, 0, -1, fixtures::Effect::kSetTempo, 90});
  paced.patterns[2].cells.push_back(fixtures::Cell{8, 1, 61, 1});
  struct Row {
    const char* name;
    Format format;
    fixtures::Song song;
    std::vector<std::string> options;
  };
  // openmpt123 renders every subsong one after another: --subsong all.
  const std::vector<Row> rows = {
      {"short.mod", Format::kMod, fixtures::ShortSong(3, 16), {}},
      {"paced.s3m", Format::kS3m, paced, {}},
      {"dense.xm", Format::kXm, fixtures::DenseSong(), {}},
      {"paced.it", Format::kIt, paced, {}},
      {"two.it", Format::kIt, OrderListWithTwoSongs(), {"--subsong", "all"}},
      {"two.xm", Format::kXm, fixtures::TwoSubsongs(), {"--subsong", "all"}},
      {"vibrato.mod", Format::kMod, fixtures::VibratoCarriedOverSong(), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string song = Path(row.name);
    ASSERT_TRUE(fixtures::WriteFile(song, row.format, row.song));
    // The suffix .ours.wav keeps this file apart from openmpt123's, which is the song's name with
    // .wav added.
    std::vector<std::string> args = {"render", song, "--format", "wavf", "-o", song + ".ours.wav"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    ProgramResult ours = Run(args);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    // openmpt123 is given no output name and writes beside the song; its messages are discarded,
    // so a failure shows only in the exit code.
    ProgramResult peer = testing::RunProgram(
        "/bin/sh",
        {"-c", "openmpt123 --quiet --render --float --force \"$0\" >/dev/null 2>&1", song});
    ASSERT_EQ(peer.exitCode, 0);
    testing::WavFile a, b;
    ASSERT_TRUE(testing::ReadWav(song + ".ours.wav", a));
    ASSERT_TRUE(testing::ReadWav(song + ".wav", b));
    // Format tag 3 in a WAV header means floating-point samples.
    EXPECT_EQ(a.format, 3);
    EXPECT_EQ(a.Frames(), b.Frames());
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both sample
    // buffers.
    EXPECT_TRUE(a.data == b.data) << "the samples differ";
  }
}

// A folder named on the command line stands for the module files below it, in every
// format the engine reads (MTM and 669 as well as the four classic ones), by path.
TEST_F(CliRenderTest, AFolderStandsForItsModulesInEveryFormat) {
  const fs::path folder = Path("mods");
  fs::create_directories(folder / "sub");
  ASSERT_TRUE(
      fixtures::WriteFile((folder / "one.xm").string(), Format::kXm, fixtures::ShortSong(2, 16)));
  ASSERT_TRUE(fixtures::WriteFile((folder / "sub" / "two.mtm").string(), Format::kMtm,
                                  fixtures::ShortSong(2, 16)));
  ASSERT_TRUE(fixtures::WriteFile((folder / "sub" / "three.669").string(), Format::k669,
                                  fixtures::ShortSong(2, 16)));
  // The text file lies among the modules and has to be passed over without a fourth entry or an
  // error.
  std::ofstream((folder / "notes.txt").string()) << "not a module";
  ProgramResult json = Run({"info", "--json", folder.string()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const auto entries = nlohmann::json::parse(json.out);
  ASSERT_EQ(entries.size(), 3u) << json.out;
  // Sorted by path, one.xm comes before the sub folder, and in it three.669 before two.mtm,
  // although two.mtm was written first.
  EXPECT_EQ(entries[0]["file"], (folder / "one.xm").string());
  EXPECT_EQ(entries[1]["format"], "669");
  EXPECT_EQ(entries[2]["format"], "mtm");
  EXPECT_NEAR(entries[2]["durationMs"].get<double>(), fixtures::ShortSongSeconds(2, 16) * 1000, 1);

  // A folder with no module in it counts as an input that failed, reported under the folder's own
  // name, and not as an empty success.
  fs::create_directories(Path("empty"));
  ProgramResult none = Run({"info", Path("empty")});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("Unable to load module '" + Path("empty") + "'"), std::string::npos)
      << none.err;
}

// A song that runs for hours is followed to the same point however busy the machine:
// sixteen runs at once give one figure, each saying that the song goes on past it; a
// render of it stops there and says so.
TEST_F(CliRenderTest, ALengthCutShortIsTheSameOnEveryRunAndSaysSo) {
  // The length of this song is found only up to a limit. If that limit were a matter of elapsed
  // time, runs competing for the processor would stop at different points, which is what the
  // sixteen at once would reveal.
  const std::string endless = Path("endless.it");
  ASSERT_TRUE(fixtures::WriteFile(endless, Format::kIt, fixtures::EndlessLoopSong(32)));
  // The ampersand starts each run in the background with a file of its own. A plain wait returns 0
  // whatever the jobs returned, so a run that failed is noticed below, when its file does not
  // parse.
  ProgramResult runs = Shell("for i in $(seq 16); do \"$SONGVANE\" info --json '" + endless +
                             "' > '" + endless + "'.$i.json & done; wait");
  ASSERT_EQ(runs.exitCode, 0) << runs.err;
  // A set keeps equal figures once, so a size of 1 means that the sixteen runs agreed.
  std::set<int64_t> figures;
  for (int i = 1; i <= 16; ++i) {
    std::ifstream in(endless + "." + std::to_string(i) + ".json");
    const auto entry = nlohmann::json::parse(in).at(0);
    EXPECT_EQ(entry["durationComplete"], false);
    EXPECT_EQ(entry["subsongs"][0]["durationComplete"], false);
    figures.insert(entry["durationMs"].get<int64_t>());
  }
  ASSERT_EQ(figures.size(), 1u);
  // The figure may change with the program's limit, so only a minimum of one minute is required.
  EXPECT_GE(*figures.begin(), 60000);

  ProgramResult text = Run({"info", endless});
  EXPECT_NE(text.out.find("Duration:    at least "), std::string::npos) << text.out;

  const std::string wav = Path("endless.wav");
  // The low rate keeps the file of this long render small: 32,000 bytes for a second of 16-bit
  // stereo.
  ProgramResult render = Run({"render", endless, "--rate", "8000", "-o", wav});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  EXPECT_NE(render.err.find("the song goes on past"), std::string::npos) << render.err;
  // The file size gives the length: less the 44-byte header, over 4 bytes a frame and 8000 frames
  // a second. A file of 1,920,044 bytes would be 60 s. The tolerance of 0.01 s is 80 frames.
  EXPECT_NEAR(double(fs::file_size(wav) - 44) / 4 / 8000, *figures.begin() / 1000.0, 0.01);
}

// Gives the title, the instrument and its sample different names, so that a name shown in the
// wrong place is noticed, and looks for them in both forms of the output.
TEST_F(CliRenderTest, InfoCarriesNamesAndFormatInTextAndJson) {
  fixtures::Song song = fixtures::ShortSong(2, 16);
  song.title = "Named Song";
  song.instruments[0].name = "Bass Line";
  song.instruments[0].sampleName = "bass sample";
  const std::string xm = Path("named.xm");
  ASSERT_TRUE(fixtures::WriteFile(xm, Format::kXm, song));
  ProgramResult json = Run({"info", "--json", xm});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  auto entry = nlohmann::json::parse(json.out).at(0);
  EXPECT_EQ(entry["format"], "xm");
  // The wording of the long format name is left open; it only has to be there.
  EXPECT_FALSE(entry["formatName"].get<std::string>().empty());
  EXPECT_EQ(entry["instruments"].at(0), "Bass Line");
  EXPECT_EQ(entry["samples"].at(0), "bass sample");
  // These keys have to be present even when the song has nothing to put in them, so that a reader
  // of the JSON can count on them.
  for (const char* key : {"artist", "message", "tracker", "duration", "patterns", "channels"})
    EXPECT_TRUE(entry.contains(key)) << key;

  ProgramResult text = Run({"info", xm});
  EXPECT_NE(text.out.find("Title:       Named Song\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Format:      "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("      1  Bass Line\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("      1  bass sample\n"), std::string::npos) << text.out;
}

TEST_F(CliRenderTest, InfoInParallelReportsInTheOrderGiven) {
  // These four words come before the files, so file number i is args[i + 4] in the checks below.
  std::vector<std::string> args = {"info", "--json", "-j", "4"};
  // The positions run from 1 to 11 in a scattered order: the first four songs have 1, 8, 4 and 11.
  for (int i = 0; i < 24; ++i) {
    // Lengths that differ, so that the reads finish out of order.
    args.push_back(WriteSong("song" + std::to_string(i) + ".xm", 1 + (i * 7) % 11));
  }
  // Index 12 in args is file 12 - 4 = 8, so the missing file is expected at parsed[8], with files
  // before and after it.
  args.insert(args.begin() + 12, Path("missing.xm"));
  ProgramResult result = Run(args);
  EXPECT_EQ(result.exitCode, 1);
  auto parsed = nlohmann::json::parse(result.out);
  ASSERT_EQ(parsed.size(), args.size() - 4);
  for (size_t i = 0; i < parsed.size(); ++i) EXPECT_EQ(parsed[i]["file"], args[i + 4]);
  // A file that does not load keeps its place in the array and is marked there, so later entries
  // do not move up.
  EXPECT_EQ(parsed[8]["loaded"], false);
  EXPECT_EQ(LineCount(result.err), 1u) << result.err;
  EXPECT_NE(result.err.find(Path("missing.xm")), std::string::npos) << result.err;
}

// --- render: lengths ---------------------------------------------------------------------

TEST_F(CliRenderTest, StartEndAndRepeatGiveTheLengthsAsked) {
  const std::string song = WriteSong("ten.xm", 10);  // 9.6 s
  const double pass = 9.6;
  struct Row {
    std::vector<std::string> args;
    double seconds;
    bool exact;  // an --end cuts at the frame; a song's own end has a short tail
  };
  // --end is a time in the song and not a length: from 1 to 3.5 gives 2.5 s. --repeat counts the
  // passes after the first, so 1 gives 19.2 s. The last row ends at 15 s, beyond one pass of 9.6
  // s, so times run on through the repeats.
  const std::vector<Row> rows = {
      {{}, pass, false},
      {{"--end", "2"}, 2.0, true},
      {{"--start", "1", "--end", "3.5"}, 2.5, true},
      {{"--start", "0:02.5", "--end", "0:04"}, 1.5, true},
      {{"--start", "7"}, pass - 7, false},
      {{"--repeat", "1"}, 2 * pass, false},
      {{"--repeat", "2", "--end", "0:15"}, 15.0, true},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(rows[i].args));
    WavFile wav;
    ASSERT_NO_FATAL_FAILURE(
        RenderAndRead(song, "len" + std::to_string(i) + ".wav", rows[i].args, wav));
    EXPECT_EQ(wav.rate, uint32_t(kRate));
    const double seconds = double(wav.Frames()) / kRate;
    if (rows[i].exact) {
      // 2.5 s must be exactly 120,000 frames. llround keeps a product that falls just under a
      // whole number from being cut down by one.
      EXPECT_EQ(wav.Frames(), size_t(std::llround(rows[i].seconds * kRate)));
    } else {
      EXPECT_NEAR(seconds, rows[i].seconds, 0.25);
    }
  }
}

// The two songs differ by 0.96 s, well over the tolerance of 0.25 s, so the wrong song, or both in
// a row for 2.88 s, would fail.
TEST_F(CliRenderTest, ASubsongRendersThatSongOnly) {
  const std::string song = Path("two.it");
  ASSERT_TRUE(fixtures::WriteFile(song, Format::kIt, OrderListWithTwoSongs()));
  for (auto [subsong, seconds] : {std::pair{"1", 0.96}, std::pair{"2", 1.92}}) {
    SCOPED_TRACE(subsong);
    const std::string out = Path(std::string("sub") + subsong + ".wav");
    ProgramResult result = Run({"render", song, "--subsong", subsong, "-o", out});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    WavFile wav;
    ASSERT_TRUE(testing::ReadWav(out, wav));
    EXPECT_NEAR(double(wav.Frames()) / kRate, seconds, 0.25);
  }
}

// --- render: formats ---------------------------------------------------------------------

TEST_F(CliRenderTest, EveryFormatByNameOrExtensionHoldsTheSameMusic) {
  const std::string song = WriteSong("song.xm", 4);
  // With no --format the .wav extension decides, giving 16-bit integer stereo. The checks on this
  // header come first because the other formats are compared with its samples.
  ProgramResult reference = Run({"render", song, "-o", Path("ref.wav")});
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  WavFile ref;
  ASSERT_TRUE(testing::ReadWav(Path("ref.wav"), ref));
  ASSERT_EQ(ref.format, 1);
  ASSERT_EQ(ref.bits, 16);
  ASSERT_EQ(ref.channels, 2);
  const std::vector<int16_t> want = testing::Samples16(ref.data);

  struct Row {
    const char* output;
    const char* format;        // "" by the extension
    // Both fields together choose the check: a WAV format tag for WAV files, 0 and 16 for raw
    // samples, 0 and 0 for FLAC.
    uint16_t wavFormat, bits;  // 0: not a WAV file
  };
  // c.WAV shows that the case of the extension does not matter, and g.out and h.dat that a named
  // format is enough where the extension says nothing.
  const std::vector<Row> rows = {
      {"a.wav", "wav24", 1, 24}, {"b.wav", "wavf", 3, 32}, {"c.WAV", "", 1, 16},
      {"d.raw", "", 0, 16},      {"e.pcm", "raw", 0, 16},  {"f.flac", "", 0, 0},
      {"g.out", "flac", 0, 0},   {"h.dat", "wav", 1, 16},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.output);
    std::vector<std::string> args = {"render", song, "-o", Path(row.output)};
    // The first character of "" is the terminating zero, so a row without a format name adds no
    // option and leaves the choice to the extension.
    if (*row.format) args.insert(args.end(), {"--format", row.format});
    ProgramResult result = Run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string bytes = testing::ReadBytes(Path(row.output));
    if (row.wavFormat != 0) {
      WavFile wav;
      ASSERT_TRUE(testing::ParseWavBytes(bytes, wav));
      EXPECT_EQ(wav.format, row.wavFormat);
      EXPECT_EQ(wav.bits, row.bits);
      EXPECT_EQ(wav.Frames(), ref.Frames());
      // The 24-bit file is checked for its header and length only; 16-bit files must match the
      // reference byte for byte.
      if (row.bits == 16) {
        EXPECT_EQ(wav.data, ref.data);
      }
      if (row.bits == 32) {
        // Float samples are the 16-bit ones before rounding.
        std::vector<float> real = testing::SamplesFloat(wav.data);
        size_t off = 0;
        // Scaled by 32768, a float sample is in 16-bit steps and may lie 1.5 steps from the
        // integer one. About one sample in a thousand may be further off: for 368,640 samples, at
        // most 368.
        for (size_t i = 0; i < want.size(); ++i)
          if (std::fabs(real[i] * 32768.0f - want[i]) > 1.5f) ++off;
        EXPECT_LT(off, want.size() / 1000 + 1);
      }
    } else if (row.bits == 16) {
      EXPECT_EQ(bytes, ref.data) << "raw is the WAV's data, little-endian";
    } else {
      // A FLAC stream begins with these four characters, which can be checked even where the flac
      // tool is not installed.
      EXPECT_EQ(bytes.compare(0, 4, "fLaC"), 0);
      // Only the decoding needs the tool, so without it the loop goes on to the next row and the
      // test is not skipped.
      if (!OnPath("flac")) continue;
      // Decoded by the flac tool: the very samples of the WAV.
      ProgramResult decoded = testing::RunProgram(
          "/bin/sh", {"-c", "flac -d -s -c --force-raw-format --endian=little --sign=signed \"$0\"",
                      Path(row.output)});
      ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
      EXPECT_TRUE(decoded.out == ref.data) << "FLAC decodes to other samples than the WAV's";
    }
  }
}

// Compares what goes to standard output with the file render writes, first as captured bytes and
// then as other programs read it from a real pipe.
TEST_F(CliRenderTest, StandardOutputPipesIntoAReader) {
  const std::string song = WriteSong("song.xm", 4);
  ASSERT_EQ(Run({"render", song, "-o", Path("file.wav")}).exitCode, 0);
  const std::string file = testing::ReadBytes(Path("file.wav"));
  WavFile ref;
  ASSERT_TRUE(testing::ParseWavBytes(file, ref));

  ProgramResult wav = Run({"render", song, "-o", "-"});
  ASSERT_EQ(wav.exitCode, 0) << wav.err;
  // A pipe cannot be rewound to fill in a header afterwards, so the sizes in it have to be right
  // when it is first written; equality with the disk file checks that.
  EXPECT_TRUE(wav.out == file) << "the same file as written to disk";
  ProgramResult raw = Run({"render", song, "-o", "-", "--format", "raw"});
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_TRUE(raw.out == ref.data);
  // Progress or summary text has no place here, even on the error stream.
  EXPECT_TRUE(raw.err.empty()) << raw.err;

  // Read by other programs from the pipe.
  ProgramResult counted = Shell("\"$SONGVANE\" render " + song + " -o - --format raw | wc -c");
  EXPECT_EQ(std::stoul(counted.out), ref.data.size());
  if (OnPath("sox")) {
    // A pipe has no file name, so sox is told the type. Its stat report goes to the error stream,
    // hence 2>&1.
    ProgramResult sox = Shell("\"$SONGVANE\" render " + song + " -o - | sox -t wav - -n stat 2>&1");
    EXPECT_EQ(sox.exitCode, 0) << sox.out;
    EXPECT_NE(sox.out.find("Length (seconds):"), std::string::npos) << sox.out;
  }
  if (OnPath("flac")) {
    std::ofstream(Path("file.raw"), std::ios::binary) << ref.data;
    // A pipeline's exit code is that of its last command, here cmp, which gives 0 only if the
    // decoded samples equal file.raw throughout.
    ProgramResult flac =
        Shell("\"$SONGVANE\" render " + song +
              " -o - --format flac | flac -d -s -c --force-raw-format --endian=little "
              "--sign=signed - | cmp - " +
              Path("file.raw"));
    EXPECT_EQ(flac.exitCode, 0) << flac.out << flac.err;
  }
}

// --- render: this run's settings ---------------------------------------------------------

double Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  // Widening to int first lets -32768 become 32768, which a 16-bit value cannot hold. No samples
  // give a peak of 0.
  for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

TEST_F(CliRenderTest, OneRunsSettingsChangeTheRenderAndAreNotSaved) {
  const std::string song = WriteSong("song.xm", 4);
  ASSERT_EQ(Run({"render", song, "-o", Path("plain.wav")}).exitCode, 0);
  WavFile plain;
  ASSERT_TRUE(testing::ReadWav(Path("plain.wav"), plain));
  const double plainPeak = Peak(testing::Samples16(plain.data));
  // The ratios below divide by this peak, so a silent or nearly silent render would make them
  // meaningless.
  ASSERT_GT(plainPeak, 1000);

  struct Row {
    std::vector<std::string> args;
    uint32_t rate;
    double peakRatio;  // against the plain render; 0: not checked
    bool mono;         // left and right the same
  };
  // -6 dB is a factor of 10^(-6/20), about 0.501, and volume 32 is half of the default 64, so both
  // should halve the peak. The last row only has to render at the usual rate.
  const std::vector<Row> rows = {
      {{"--rate", "22050"}, 22050, 0, false},
      {{"--gain", "-6"}, kRate, 0.5, false},
      {{"--volume", "32"}, kRate, 0.5, false},
      {{"--mono"}, kRate, 0, true},
      {{"--interpolation", "none", "--narrow"}, kRate, 0, false},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(rows[i].args));
    WavFile wav;
    ASSERT_NO_FATAL_FAILURE(
        RenderAndRead(song, "run" + std::to_string(i) + ".wav", rows[i].args, wav));
    EXPECT_EQ(wav.rate, rows[i].rate);
    std::vector<int16_t> samples = testing::Samples16(wav.data);
    if (rows[i].peakRatio > 0) {
      EXPECT_NEAR(Peak(samples) / plainPeak, rows[i].peakRatio, 0.08);
    }
    if (rows[i].mono) {
      size_t differ = 0;
      // Left and right samples alternate, so s is a left sample and s + 1 its right one. Comparing
      // s + 1 with the size also copes with an empty buffer, where size() - 1 would wrap round.
      for (size_t s = 0; s + 1 < samples.size(); s += 2) differ += samples[s] != samples[s + 1];
      EXPECT_EQ(differ, 0u);
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "config/songvane/songvane.conf")) << "nothing saved";
  // One of the runs used 22050, so the default answer confirms that the rate was not kept.
  EXPECT_EQ(Run({"config", "get", "MixRate"}).out, "48000\n");
}

// --- render: collections -----------------------------------------------------------------

TEST_F(CliRenderTest, ABatchWithOneBadFileWritesTheOthersAndSaysWhichFailed) {
  std::vector<std::string> inputs;
  // The two arrays are indexed together, so a format and its extension must stand at the same
  // place in both.
  const Format formats[] = {Format::kXm, Format::kIt, Format::kS3m, Format::kMod};
  const char* extensions[] = {".xm", ".it", ".s3m", ".mod"};
  for (int i = 0; i < 8; ++i)
    inputs.push_back(
        WriteSong("song" + std::to_string(i) + extensions[i % 4], 2 + i % 3, formats[i % 4]));
  const std::string bad = Path("broken.xm");
  std::ofstream(bad) << "not a module at all";
  // The bad file is fourth of nine, so songs before and after it show whether the batch carries on
  // past a failure.
  inputs.insert(inputs.begin() + 3, bad);
  fs::create_directories(folder_ / "out");

  struct Row {
    std::vector<std::string> where;
    std::string extension;
    std::string folder;
  };
  // The rows cover a folder with and without a closing slash, a name pattern, and different
  // numbers of jobs. The first two share a folder but not an extension, so files from the first
  // cannot satisfy the second.
  const std::vector<Row> rows = {
      {{"-O", Path("out")}, ".wav", Path("out")},
      {{"-O", Path("out") + "/", "--format", "flac", "-j", "3"}, ".flac", Path("out")},
      {{"-o", Path("pattern/{name}-x.raw"), "-j", "1"}, "-x.raw", Path("pattern")},
  };
  // Render does not create a missing parent folder for -o, so the pattern's folder has to exist
  // beforehand.
  fs::create_directories(folder_ / "pattern");
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.where));
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), row.where.begin(), row.where.end());
    ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, 1);
    for (const auto& input : inputs) {
      const std::string name = fs::path(input).stem().string();
      const fs::path out = fs::path(row.folder) / (name + row.extension);
      // One comparison covers both cases: the good songs must have an output file and the bad one
      // must not. For song0.xm the pattern row expects song0-x.raw.
      EXPECT_EQ(fs::exists(out), input != bad) << out;
      if (input != bad) {
        EXPECT_GT(fs::file_size(out), 1000u) << out;
      }
    }
    // One line for the bad file naming it, one summary line; no left-overs.
    EXPECT_EQ(LineCount(result.err), 2u) << result.err;
    EXPECT_NE(result.err.find(bad), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("rendered 8 of 9 files"), std::string::npos) << result.err;
    EXPECT_TRUE(FilesWith(".part", folder_).empty());
    EXPECT_TRUE(result.out.empty());
  }
}

// --- bad input -----------------------------------------------------------------------------

TEST_F(CliRenderTest, WhatCannotBeDoneIsOneLineNamingTheFileAndNothingIsWritten) {
  const std::string song = WriteSong("song.xm", 4);  // 3.84 s
  const std::string other = WriteSong("other.xm", 2);
  const std::string out = Path("out.wav");
  struct Row {
    std::vector<std::string> args;
    int exitCode;
    std::string inError;  // the line names this
  };
  // The song lasts 3.84 s, so --start 5 and --end 0:05 both lie past its end. Giving the same song
  // twice with -O would write song.wav twice. The last rows aim the output at the module itself, a
  // folder and a device, which --force must not allow either.
  const std::vector<Row> rows = {
      // The command line is wrong: 2.
      {{"render", song, "-o", out, "--format", "ogg"}, 2, "ogg"},
      {{"render", song, "-o", Path("out.ogg")}, 2, "out.ogg"},
      {{"render", song, "-o", out, "--format", "flac"}, 2, "out.wav"},
      {{"render", song, "-o", out, "--start", "3", "--end", "2"}, 2, "--end"},
      {{"render", song, "-o", out, "-O", Path("x")}, 2, "--output"},
      {{"render", song, "-o", out, "--mono", "--stereo"}, 2, "--stereo"},
      {{"render", song, other, "-o", out}, 2, "{name}"},
      {{"render", song, song, "-O", folder_.string()}, 2, "song.wav"},
      {{"render", song}, 2, "-o"},
      {{"render", song, "-o", out, "--gain", "40"}, 2, "--gain"},
      {{"render", song, "-o", out, "--start", "1:75"}, 2, "1:75"},
      {{"play", "--loop", "--repeat", "2", song}, 2, "--repeat"},
      // The file cannot be done: 1.
      {{"render", song, "-o", out, "--start", "5"}, 1, song},
      {{"render", song, "-o", out, "--end", "0:05"}, 1, song},
      {{"render", song, "-o", out, "--subsong", "2"}, 1, song},
      {{"render", Path("junk.xm"), "-o", out}, 1, Path("junk.xm")},
      {{"render", song, "-o", "/proc/songvane-test.wav"}, 1, "/proc/songvane-test.wav"},
      {{"render", song, "-o", Path("no/such/folder/out.wav")}, 1, Path("no/such/folder/out.wav")},
      {{"render", song, "-O", song + "/folder"}, 1, song + "/folder"},
      {{"render", song, "-o", song, "--format", "wav"}, 1, song},
      {{"render", song, "-o", song, "--format", "wav", "--force"}, 1, song},
      {{"render", song, "-o", folder_.string(), "--format", "wav", "--force"}, 1, folder_.string()},
      {{"render", song, "-o", "/dev/null", "--format", "wav", "--force"}, 1, "/dev/null"},
  };
  // The rows only name this file, so it is enough to write it before the first run.
  std::ofstream(Path("junk.xm")) << "junk";
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    // Some rows name the module as their output, so its bytes are read before each run and
    // compared afterwards.
    const std::string before = testing::ReadBytes(song);
    ProgramResult result = Run(row.args);
    EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
    // A wrong command line may take several lines to explain, but a file that cannot be done gets
    // exactly one.
    EXPECT_GE(LineCount(result.err), 1u);
    if (row.exitCode == 1) {
      EXPECT_EQ(LineCount(result.err), 1u) << result.err;
    }
    EXPECT_NE(result.err.find(row.inError), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out)) << "nothing written";
    EXPECT_TRUE(FilesWith(".part", folder_).empty());
    EXPECT_EQ(testing::ReadBytes(song), before) << "the module is untouched";
  }
  // A process with enough rights that renamed a finished file onto /dev/null would replace the
  // device for the whole system, so it must still be one.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(CliRenderTest, AFullDiskFailsTheRenderAndLeavesNothingBehind) {
  const fs::path small = folder_ / "small";
  fs::create_directories(small);
  // Mounting needs special rights, so under an ordinary account the test is skipped. The 64 KB
  // hold only the beginning of the 4.6 MB render, so the failure comes while samples are being
  // written.
  if (::mount("songvane-test", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  // The module is written outside the small file system, which leaves its space to the render.
  const std::string song = WriteSong("song.xm", 25);  // 4.6 MB as WAV
  ProgramResult result = Run({"render", song, "-o", (small / "out.wav").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(LineCount(result.err), 1u) << result.err;
  EXPECT_NE(result.err.find((small / "out.wav").string()), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  // This has to be checked while the file system is still mounted; after unmounting, the path
  // shows the bare folder beneath it.
  EXPECT_TRUE(fs::is_empty(small));
  ::umount(small.c_str());
}

// The render runs on a pseudo-terminal, because the progress display to wait for and the Ctrl-C
// key both belong to a terminal.
TEST_F(CliRenderTest, CtrlCEndsARenderWith130AndKeepsNothingUnfinished) {
  const std::string song = WriteSong("song.xm", 4);
  fs::create_directories(folder_ / "out");
  // Long enough to be caught midway: 400 passes, about 25 minutes of music.
  testing::PtySession terminal(SONGVANE_CLI, {"render", "--repeat", "400", "-O", Path("out"), song},
                               {{"XDG_CONFIG_HOME", (folder_ / "config").string()}});
  // Waiting for the progress bar makes sure that the render is under way when the key arrives, and
  // not still starting.
  ASSERT_TRUE(terminal.WaitFor("rendering [", 20)) << terminal.Shown();
  terminal.Type("\x03");
  // 130 is 128 plus 2, the number of SIGINT, the usual code for a program ended by Ctrl-C.
  EXPECT_EQ(terminal.WaitForExit(20), 130) << terminal.Shown();
  // The folder must hold neither a shortened output file nor a temporary one.
  EXPECT_TRUE(fs::is_empty(folder_ / "out"));
}

TEST_F(CliRenderTest, AudioIsNotWrittenToATerminal) {
  const std::string song = WriteSong("song.xm", 2);
  testing::PtySession terminal(SONGVANE_CLI, {"render", song, "-o", "-"},
                               {{"XDG_CONFIG_HOME", (folder_ / "config").string()}});
  // The refusal counts as a wrong command line, so the code is 2 and not 1.
  EXPECT_EQ(terminal.WaitForExit(20), 2) << terminal.Shown();
  EXPECT_NE(terminal.Shown().find("standard output is a terminal"), std::string::npos)
      << terminal.Shown();
  EXPECT_LT(terminal.Shown().size(), 300u) << "no samples on the terminal";
}

// --- play with the options it shares with render ----------------------------------------

TEST_F(CliRenderTest, PlayStopsAtEndAndStartsAtStart) {
  const std::string song = WriteSong("long.xm", 40);  // 38.4 s
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  // --end ends the song (and, as the last file, the run) long before --duration.
  ProgramResult ended = Run({"play", "--silent", "--end", "1.5", "--duration", "20", song});
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  // A position lasts 0.96 s, so the second begins before the end at 1.5 s and the sixth only at
  // 4.8 s. The gap between them leaves room for an end that is not exact.
  EXPECT_NE(ended.out.find("position 2/40"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.out.find("position 6/40"), std::string::npos) << ended.out;

  ProgramResult started =
      Run({"play", "--silent", "--start", "0:10", "--duration", "1", "--volume", "20", song});
  EXPECT_EQ(started.exitCode, 0) << started.err;
  // Ten seconds in is position 11, which runs from 9.6 s to 10.56 s. A second such line would mean
  // that the start was reported twice.
  EXPECT_EQ(CountOf(started.out, "position 11/40"), 1u) << "one line for the start\n"
                                                        << started.out;
  EXPECT_EQ(started.out.find("position 1/40"), std::string::npos) << started.out;
  // 64 is the default, while the run above used 20.
  EXPECT_EQ(Run({"config", "get", "Volume"}).out, "64\n") << "the run's volume is not saved";

  // 50 s is past the song's 38.4 s, which is an error for this file and not a run that plays
  // nothing.
  ProgramResult past = Run({"play", "--silent", "--start", "50", "--duration", "5", song});
  EXPECT_EQ(past.exitCode, 1);
  EXPECT_NE(past.err.find(song), std::string::npos) << past.err;
  EXPECT_NE(past.err.find("past the song's end"), std::string::npos) << past.err;
}

TEST_F(CliRenderTest, PlayPlaysTheSubsongAskedFor) {
  const std::string song = Path("two.it");
  ASSERT_TRUE(fixtures::WriteFile(song, Format::kIt, OrderListWithTwoSongs()));
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  // The second subsong is two positions (1.92 s); it ends the run on its own.
  ProgramResult second = Run({"play", "--silent", "--subsong", "2", "--duration", "20", song});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  // The length shown is that of the subsong, 1.92 s, cut to whole seconds and not rounded up to
  // 0:02.
  EXPECT_NE(second.out.find("[0:00/0:01] position"), std::string::npos) << second.out;
  // Two position lines match the second song's two positions; more would mean that another song
  // was played as well.
  EXPECT_EQ(CountOf(second.out, "] position"), 2u) << second.out;

  ProgramResult none = Run({"play", "--silent", "--subsong", "3", "--duration", "5", song});
  EXPECT_EQ(none.exitCode, 1);
  // The song has two subsongs, so 3 is the first number that does not exist; the message names the
  // file and says how many there are.
  EXPECT_NE(none.err.find(song + ": there is no subsong 3 (the song has 2)"), std::string::npos)
      << none.err;
}

TEST_F(CliRenderTest, PlayRepeatsASongAsOftenAsAsked) {
  const std::string song = WriteSong("short.xm", 2);  // 1.92 s a pass
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  // Two repeats after the first pass make 5.76 s, so the run ends by itself well before
  // --duration.
  ProgramResult result = Run({"play", "--silent", "--repeat", "2", "--duration", "20", song});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Three passes: the second position of each, and no fourth pass.
  EXPECT_EQ(CountOf(result.out, "position 2/2"), 3u) << result.out;
  EXPECT_NE(result.out.find("position 2/2 pattern 2 loop 2"), std::string::npos) << result.out;
}

TEST_F(CliRenderTest, PlayOnATerminalShowsTimesSeeksListsKeysAndEndsWith130OnCtrlC) {
  const std::string song = WriteSong("long.xm", 40);
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  testing::PtySession terminal(
      SONGVANE_CLI, {"play", "--silent", song},
      {{"XDG_CONFIG_HOME", (folder_ / "config").string()}, {"TERM", "xterm"}});
  // Only the total and the position are matched, since the elapsed time depends on when the screen
  // is read. 38.4 s is shown as 0:38.
  ASSERT_TRUE(terminal.WaitFor("/0:38  pos 1/40", 20)) << terminal.Shown();
  terminal.Type("h");
  EXPECT_TRUE(terminal.WaitFor("five seconds forward", 20)) << terminal.Shown();
  // Two presses have to add up: five seconds forward each, so ten from the beginning.
  terminal.Type("..");
  EXPECT_TRUE(terminal.WaitFor("0:10/0:38", 20)) << terminal.Shown();
  terminal.Type("\x03");
  EXPECT_EQ(terminal.WaitForExit(20), 130) << terminal.Shown();
}

TEST_F(CliRenderTest, VolumeKeysChangeThisRunOnly) {
  const std::string song = WriteSong("long.xm", 40);
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  // 48 differs from the default 64, so the display shows whether the saved value was used, and the
  // last check whether it survived.
  ASSERT_EQ(Run({"config", "set", "Volume", "48"}).exitCode, 0);
  testing::PtySession terminal(
      SONGVANE_CLI, {"play", "--silent", song},
      {{"XDG_CONFIG_HOME", (folder_ / "config").string()}, {"TERM", "xterm"}});
  ASSERT_TRUE(terminal.WaitFor("vol 48", 20)) << terminal.Shown();
  // A key press changes the volume by 4: two down from 48 give 40, and one up gives 44.
  terminal.Type("--");
  EXPECT_TRUE(terminal.WaitFor("vol 40", 20)) << terminal.Shown();
  terminal.Type("+");
  EXPECT_TRUE(terminal.WaitFor("vol 44", 20)) << terminal.Shown();
  terminal.Type("q");
  // Leaving with q is a normal end with code 0, unlike Ctrl-C, which gives 130.
  EXPECT_EQ(terminal.WaitForExit(20), 0) << terminal.Shown();
  EXPECT_EQ(Run({"config", "get", "Volume"}).out, "48\n") << "the keys save nothing";
}

// Output still goes to a terminal here, but TERM=dumb says that it cannot move the cursor, so the
// program has to write lines as it would to a file.
TEST_F(CliRenderTest, PlayOnADumbTerminalWritesPlainLines) {
  const std::string song = WriteSong("long.xm", 40);
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  testing::PtySession terminal(
      SONGVANE_CLI, {"play", "--silent", "--duration", "1.5", song},
      {{"XDG_CONFIG_HOME", (folder_ / "config").string()}, {"TERM", "dumb"}});
  EXPECT_EQ(terminal.WaitForExit(20), 0) << terminal.Shown();
  EXPECT_NE(terminal.Shown().find("position 2/40"), std::string::npos) << terminal.Shown();
  // The escape character begins terminal control sequences, so its absence means that none were
  // sent.
  EXPECT_EQ(terminal.Shown().find('\x1b'), std::string::npos) << terminal.Shown();
}

// --- help ----------------------------------------------------------------------------------

TEST_F(CliRenderTest, EveryHelpListsTheExitCodes) {
  // The first list spells out its type so that the compiler can deduce the type of the whole; the
  // others convert to it.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"play", "--help"},
                                        {"info", "--help"},
                                        {"render", "--help"},
                                        {"config", "--help"},
                                        {"automation", "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Exit codes"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace songvane
