// The Renderer: what it says about a song, the frames it writes (the same as the
// engine's WAV export, as long as openmpt123's render), its subsongs, seeking, repeats
// and the end, and what it does with bad input.
#include "songvane/renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "fixtures/module_writer.h"
#include "render/peer.h"
#include "songvane/error.h"

namespace songvane {
namespace {

namespace fs = std::filesystem;
using fixtures::Format;

// Renders small generated songs and checks the results against calculated lengths, against a
// second Renderer with another sample type, and against openmpt123 where it is installed. The
// modules go into the fixture's temporary folder, and ReadAll drains a Renderer so that the sample
// count gives the length of the render. Reading moves a Renderer on to its end, so a check that
// needs a fresh start makes a new one or seeks.
constexpr double kFadeSeconds = 0.1;  // libopenmpt's fade after the song's end

struct FormatRow {
  Format format;
  const char* id;
};
constexpr FormatRow kFormats[] = {
    {Format::kMod, "mod"}, {Format::kS3m, "s3m"}, {Format::kXm, "xm"}, {Format::kIt, "it"}};

class RendererTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place and needs a writable string, hence the non-const pattern.
  // Googletest builds the fixture anew for each test, so no two tests share a folder.
  RendererTest() {
    std::string pattern = (fs::temp_directory_path() / "songvane-render-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  ~RendererTest() override { fs::remove_all(dir_); }

  std::string Write(const fixtures::Song& song, Format format, const std::string& name) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(fixtures::WriteFile(path, format, song));
    return path;
  }
  // Read counts in frames, and a stereo frame is two samples: a block of 1000 needs a buffer of
  // 2000, and 600 frames read append 1200 samples. Callers halve the size of the result to get
  // frames. The limit of 5,760,000 samples is 60 s at 48000 Hz.
  template <class Sample>
  static std::vector<Sample> ReadAll(Renderer& r, size_t block = 1000) {
    std::vector<Sample> all, buffer(2 * block);
    while (size_t got = r.Read(buffer.data(), block)) {
      all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * got);
      if (all.size() > 2 * 48000 * 60) break;  // a safety net against a song that never ends
    }
    return all;
  }
  fs::path dir_;
};

TEST_F(RendererTest, DescribesTheSongInEachFormat) {
  const double seconds = fixtures::ShortSongSeconds(3, 16, 3, 125);
  for (const FormatRow& row : kFormats) {
    SCOPED_TRACE(row.id);
    // The file name has no extension, so the format has to be recognised from the contents. Each
    // round overwrites the file of the round before.
    Renderer r(Write(fixtures::ShortSong(3, 16, 3, 125), row.format, "song"));
    const SongInfo& info = r.Info();
    EXPECT_EQ(info.title, "short song");
    EXPECT_EQ(info.formatId, row.id);
    EXPECT_FALSE(info.formatName.empty());
    EXPECT_EQ(info.orders, 3);
    EXPECT_EQ(info.patterns, 3);
    // libopenmpt counts an IT's channels up to the last one the patterns use.
    EXPECT_EQ(info.channels, row.format == Format::kIt ? 2 : 4);
    ASSERT_EQ(info.subsongs.size(), 1u);
    EXPECT_NEAR(info.durationMs, seconds * 1000, 1);
    EXPECT_EQ(info.subsongs[0].durationMs, info.durationMs);
    EXPECT_TRUE(info.durationComplete);
    EXPECT_TRUE(info.subsongs[0].durationComplete);
    ASSERT_FALSE(info.sampleNames.empty());
    EXPECT_EQ(info.sampleNames[0], "tone");
    // MOD and S3M have samples only; XM and IT (in instrument mode) both lists.
    const bool instruments = row.format == Format::kXm || row.format == Format::kIt;
    EXPECT_EQ(info.instrumentNames.size(), instruments ? 1u : 0u);
    EXPECT_TRUE(info.message.empty());
  }
}

TEST_F(RendererTest, ReadsTheMessageWithItsLineBreaks) {
  fixtures::Song song = fixtures::ShortSong(1, 16);
  song.message = "made for the tests\nsecond line\n\nfourth";
  Renderer r(Write(song, Format::kIt, "message.it"));
  EXPECT_EQ(r.Info().message, "made for the tests\nsecond line\n\nfourth");
}

TEST_F(RendererTest, DurationsSubsongsAndRenderLengthAgreeWithOpenmpt123) {
  if (!testing::HavePeer()) GTEST_SKIP() << "openmpt123 is not installed";
  for (const FormatRow& row : kFormats) {
    for (const bool two : {false, true}) {
      SCOPED_TRACE(std::string(row.id) + (two ? " two subsongs" : " one song"));
      const std::string path = Write(two ? fixtures::TwoSubsongs() : fixtures::ShortSong(3, 16),
                                     row.format, std::string("peer.") + row.id);
      Renderer probe(path);
      const auto peer = testing::PeerInfoOf(path, 0);
      // Fatal because peer.subsongs drives the loop below: if openmpt123 reports nothing, the -1
      // stops the test here instead of letting it pass with no rounds.
      ASSERT_EQ(static_cast<int>(probe.Info().subsongs.size()), peer.subsongs);
      EXPECT_EQ(peer.subsongs, two ? 2 : 1);
      for (int s = 0; s < peer.subsongs; ++s) {
        SCOPED_TRACE("subsong " + std::to_string(s));
        Renderer r(path, RenderSettings{});
        // Info().durationMs follows the selected subsong, so the selection comes before the
        // comparison. A failed peer render gives -1 frames, which fails the length check below.
        r.SelectSubsong(s);
        EXPECT_NEAR(r.Info().durationMs, testing::PeerInfoOf(path, s).durationMs, 1);
        const int64_t frames = static_cast<int64_t>(ReadAll<float>(r, 4096).size() / 2);
        EXPECT_NEAR(frames, testing::PeerRenderFrames(path, s, 48000), 1);
      }
      // All of them one after another, as openmpt123 renders a file.
      Renderer all(path, RenderSettings{});
      all.SelectSubsong(Renderer::kAllSubsongs);
      EXPECT_EQ(all.Subsong(), Renderer::kAllSubsongs);
      EXPECT_NEAR(all.Info().durationMs, testing::PeerInfoOf(path, -1).durationMs, 1);
      const int64_t frames = static_cast<int64_t>(ReadAll<float>(all, 4096).size() / 2);
      EXPECT_NEAR(frames, testing::PeerRenderFrames(path, -1, 48000), 1);
    }
  }
}

TEST_F(RendererTest, SixteenBitFramesAreTheFloatFramesRounded) {
  const std::string module = Write(fixtures::ShortSong(2, 16), Format::kS3m, "round.s3m");
  const RenderSettings loud{48000, 0, StereoMode::Stereo, 1000, 64, 0};  // some clip
  // Two Renderers with the same settings, because reading uses a song up. A float of 0.5 becomes
  // 16383.5 and rounds to the even 16384; 1.2 is clamped to 1 and becomes 32767. The lowest result
  // is -32767, not -32768.
  Renderer asFloat(module, loud), asInt(module, loud);
  const std::vector<float> f = ReadAll<float>(asFloat);
  const std::vector<int16_t> i = ReadAll<int16_t>(asInt);
  ASSERT_EQ(f.size(), i.size());
  size_t clipped = 0;
  for (size_t k = 0; k < f.size(); ++k) {
    const float v = std::clamp(f[k], -1.0f, 1.0f) * 32767.0f;
    clipped += std::fabs(f[k]) > 1.0f;
    ASSERT_EQ(i[k], static_cast<int16_t>(std::nearbyint(v))) << "sample " << k;
  }
  EXPECT_GT(clipped, 0u) << "the amplification should drive some samples past full scale";
}

TEST_F(RendererTest, RepeatsSeeksAndSubsongs) {
  const std::string module = Write(fixtures::TwoSubsongs(16), Format::kXm, "two.xm");
  // A pass is 16 rows of 60 ms, 0.96 s. With the fade that gives 1.06 s or 50880 frames, and the
  // tolerance of 48 frames is 1 ms. repeatCount counts the extra passes, so 1 gives two passes,
  // and the fade comes once, after the last: 2.02 s or 96960 frames.
  const double pass = fixtures::ShortSongSeconds(1, 16, 3, 125);
  const auto frames = [](const std::vector<float>& s) { return static_cast<double>(s.size() / 2); };

  Renderer once(module);
  EXPECT_NEAR(frames(ReadAll<float>(once)), (pass + kFadeSeconds) * 48000, 48);
  EXPECT_TRUE(once.Ended());
  float buffer[64];
  EXPECT_EQ(once.Read(buffer, 32), 0u) << "after the end every read gives 0";

  RenderSettings twice;
  twice.repeatCount = 1;
  Renderer repeated(module, twice);
  EXPECT_NEAR(frames(ReadAll<float>(repeated)), (2 * pass + kFadeSeconds) * 48000, 48);

  RenderSettings forever;
  forever.repeatCount = -1;
  Renderer endless(module, forever);
  std::vector<float> big(2 * 48000);
  // Four seconds are more than four passes of 0.96 s, and each block must come full.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(endless.Read(big.data(), 48000), 48000u);
  EXPECT_FALSE(endless.Ended());

  // Rows last 60 ms here: 500 ms falls in row 8, which starts at 480 ms.
  Renderer seeking(module);
  seeking.SeekMs(500);
  EXPECT_EQ(seeking.PositionMs(), 480);
  // From 480 ms on, 0.48 s of the pass and 0.1 s of fade are left, 27840 frames. This also drains
  // the song, which the next seek needs to show that Ended is reset.
  EXPECT_NEAR(frames(ReadAll<float>(seeking)), (pass - 0.48 + kFadeSeconds) * 48000, 48);
  seeking.SeekMs(959);  // the last row of the pattern
  EXPECT_EQ(seeking.PositionMs(), 900);
  EXPECT_FALSE(seeking.Ended()) << "a seek starts the song again after its end";

  Renderer second(module);
  EXPECT_EQ(second.Subsong(), 0);
  second.SelectSubsong(1);
  EXPECT_EQ(second.Subsong(), 1);
  EXPECT_EQ(second.Info().durationMs, second.Info().subsongs[1].durationMs);
  EXPECT_EQ(second.PositionMs(), 0);
  EXPECT_NEAR(frames(ReadAll<float>(second)), (pass + kFadeSeconds) * 48000, 48);
}

TEST_F(RendererTest, BadInputGivesAClearErrorOrNothing) {
  const std::string junk = (dir_ / "junk.xm").string();
  std::ofstream(junk) << "this is not a module at all";
  for (const std::string& path : {junk, (dir_ / "missing.xm").string(), dir_.string()}) {
    SCOPED_TRACE(path);
    try {
      Renderer r(path);
      ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errors::kBadFileFormat);
      EXPECT_EQ(e.Description(), "Unable to load module '" + path +
                                     "'. Either this file does not exist or it is corrupt. "
                                     "Please try another module.");
    }
  }

  Renderer r(Write(fixtures::ShortSong(2, 16), Format::kMod, "ok.mod"));
  // Gives 0 when the call throws nothing; an exception of another type is not caught and fails the
  // test.
  const auto number = [](auto&& call) {
    try {
      call();
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { r.SelectSubsong(1); }), errors::kOutOfRange);
  EXPECT_EQ(number([&] { r.SelectSubsong(-2); }), errors::kOutOfRange);
  EXPECT_EQ(number([&] { r.SeekMs(-1); }), errors::kOutOfRange);
  EXPECT_EQ(number([&] { r.SeekMs(r.Info().durationMs + 1); }), errors::kOutOfRange);
  EXPECT_EQ(number([&] { r.SeekMs(r.Info().durationMs); }), 0) << "the very end is a place too";
  int16_t pcm[8];
  // The cast picks the int16_t overload, as a bare nullptr would fit the float one too. The seek
  // above left the song at its very end, yet Ended stays false: neither that seek nor a read that
  // gives nothing ends it.
  EXPECT_EQ(r.Read(static_cast<int16_t*>(nullptr), 100), 0u);
  EXPECT_EQ(r.Read(pcm, 0), 0u);
  EXPECT_FALSE(r.Ended());
}

TEST_F(RendererTest, ReportsTheSettingsInForce) {
  const std::string module = Write(fixtures::ShortSong(1, 16), Format::kXm, "clamp.xm");
  // The values stand in the order of the fields checked below: 1000 Hz is raised to 8000, a volume
  // of 99 is lowered to 64, and -5 repeats become -1. A rate of 0 is not raised to 8000 but gives
  // 48000.
  Renderer r(module, RenderSettings{1000, 9, static_cast<StereoMode>(7), 5000, 99, -5});
  const RenderSettings& s = r.Settings();
  EXPECT_EQ(s.sampleRate, 8000);
  EXPECT_EQ(s.interpolation, 4);
  EXPECT_EQ(s.stereo, StereoMode::Narrow);
  EXPECT_EQ(s.amplification, 1000);
  EXPECT_EQ(s.volume, 64);
  EXPECT_EQ(s.repeatCount, -1);
  EXPECT_EQ(Renderer(module, RenderSettings{0}).Settings().sampleRate, 48000);
}

}  // namespace
}  // namespace songvane
