// Rendering to WAV: the header, the length, the settings, and failures that leave no
// file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine_abi/render_api.h"
#include "playback/engine_session.h"

namespace songvane::playback::testing {
namespace {

// Renders a short generated song through the C entry point SONGVANErenderToWav and judges the
// result from the disk alone. Each test gets its own temporary folder and song from the Render
// fixture, calls the entry point, then checks the return value (1 or 0) and what lies in the
// folder. Successful output goes through ReadWav, which turns the bytes into header fields and
// samples. The later tests compare file contents, file types and folder listings to show that
// refused or finished renders leave other names alone.
struct Wav {
  uint32_t rate = 0;
  uint16_t channels = 0, bits = 0, format = 0;
  std::vector<int16_t> samples;  // interleaved stereo
};

// Copies the bytes with memcpy because the offset need not be aligned for a uint32_t. WAV fields
// are little-endian and no bytes are swapped, so this relies on a little-endian host. The caller
// must make sure that at + 4 lies within the buffer.
uint32_t U32(const std::vector<char>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t U16(const std::vector<char>& b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Accepts only the plain layout with a 44-byte header, where the data chunk starts at offset 36.
// On a bad header the test is marked failed but goes on with a default Wav, whose rate is 0 and
// whose samples are empty.
Wav ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav w;
  // The size test comes first, so the reads below, up to offset 43, stay inside the buffer.
  if (b.size() < 44 || std::string(b.data(), 4) != "RIFF" ||
      std::string(b.data() + 8, 8) != "WAVEfmt ") {
    ADD_FAILURE() << "not a WAV file";
    return w;
  }
  // The RIFF size leaves out its own first 8 bytes and the data size the whole header: a file of
  // 1044 bytes holds 1036 here and 1000 at offset 40.
  EXPECT_EQ(U32(b, 4), b.size() - 8);
  w.format = U16(b, 20);
  w.channels = U16(b, 22);
  w.rate = U32(b, 24);
  w.bits = U16(b, 34);
  EXPECT_EQ(std::string(b.data() + 36, 4), "data");
  EXPECT_EQ(U32(b, 40), b.size() - 44);
  w.samples.resize((b.size() - 44) / 2);
  std::memcpy(w.samples.data(), b.data() + 44, w.samples.size() * 2);
  return w;
}

// The fade libopenmpt gives after the song's end.
constexpr double kFadeSeconds = 0.1;

class Render : public ::testing::Test {
 protected:
  // The song has 3 positions of 16 rows at 3 ticks a row and tempo 125. A failed ASSERT here keeps
  // the test body from running without a module.
  void SetUp() override {
    module_ = dir_.File("song.xm");
    ASSERT_TRUE(fixtures::WriteShortSong(module_, 3, 16, 3, 125));
  }
  TempDir dir_;
  std::string module_;
};

TEST_F(Render, WritesOnePassOfTheSongWithTheChosenSettings) {
  struct Case {
    const char* what;
    int32_t rate, mixingMode, filterMode, amplification, volume;
    uint32_t expectedRate;
    bool silent, mono;
  };
  // A rate of 0 asks for the default, and 1000 is raised to 8000, so the expected rate is listed
  // apart from the requested one.
  const std::vector<Case> cases = {
      {"defaults", 0, 0, 0, 100, 64, 48000, false, false},
      {"22050 Hz, sinc", 22050, 0, 4, 100, 64, 22050, false, false},
      {"rate below the range is clamped", 1000, 0, 1, 100, 64, 8000, false, false},
      {"mono", 44100, 1, 2, 100, 64, 44100, false, true},
      {"volume 0", 44100, 0, 3, 100, 0, 44100, true, false},
      {"amplification 0", 44100, 2, 0, 0, 64, 44100, true, false},
  };
  const double seconds = fixtures::ShortSongSeconds(3, 16, 3, 125);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one output name, so from the second case on the render succeeds only because
    // the replace flag is passed.
    const std::string wav = dir_.File("out.wav");
    ASSERT_EQ(
        SONGVANErenderToWav(module_.c_str(), wav.c_str(), c.rate, c.mixingMode, c.filterMode,
                            c.amplification, c.volume, nullptr, nullptr, SONGVANE_RENDER_REPLACE),
        1);
    const Wav w = ReadWav(wav);
    EXPECT_EQ(w.format, 1);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rate, c.expectedRate);
    // One pass and the short fade at its end (no hard cut).
    const double frames = w.samples.size() / 2.0;
    // The song lasts 48 rows of 0.06 s, or 2.88 s. At 48000 Hz that makes 2.98 * 48000 = 143040
    // frames with the fade, give or take 480, which is 10 ms.
    EXPECT_NEAR(frames, (seconds + kFadeSeconds) * c.expectedRate, c.expectedRate * 0.01);
    bool anySound = false, stereoDiffers = false;
    for (size_t i = 0; i + 1 < w.samples.size(); i += 2) {
      anySound |= w.samples[i] != 0;
      stereoDiffers |= w.samples[i] != w.samples[i + 1];
    }
    EXPECT_EQ(anySound, !c.silent);
    if (c.mono) {
      EXPECT_FALSE(stereoDiffers);
    }
  }
}

TEST_F(Render, ReportsProgressUpToTheEnd) {
  std::vector<double> seen;
  // A lambda without captures converts to a plain function pointer, so the vector has to travel
  // through the user argument.
  const auto record = [](double fraction, void* user) {
    static_cast<std::vector<double>*>(user)->push_back(fraction);
  };
  ASSERT_EQ(SONGVANErenderToWav(module_.c_str(), dir_.File("p.wav").c_str(), 48000, 0, 0, 100, 64,
                                record, &seen, 0),
            1);
  // This must stop the test when it fails, since front() and back() are undefined on an empty
  // vector.
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(seen.front(), 0.0);
  EXPECT_EQ(seen.back(), 1.0);
}

TEST_F(Render, FailuresLeaveNoFileBehind) {
  const std::string existing = dir_.File("keep.wav");
  std::ofstream(existing) << "previous export";
  EXPECT_EQ(SONGVANErenderToWav(dir_.File("missing.xm").c_str(), existing.c_str(), 0, 0, 0, 100, 64,
                                nullptr, nullptr, 0),
            0);
  std::ifstream in(existing);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "previous export") << "a failed render must not clobber the old file";

  const std::string unwritable = dir_.File("no/such/folder/out.wav");
  EXPECT_EQ(SONGVANErenderToWav(module_.c_str(), unwritable.c_str(), 0, 0, 0, 100, 64, nullptr,
                                nullptr, 0),
            0);
  EXPECT_FALSE(fs::exists(unwritable + ".part"));
  EXPECT_EQ(SONGVANErenderToWav(module_.c_str(), "", 0, 0, 0, 100, 64, nullptr, nullptr, 0), 0);
  EXPECT_EQ(SONGVANErenderToWav(module_.c_str(), nullptr, 0, 0, 0, 100, 64, nullptr, nullptr, 0),
            0);
}

// Gives an empty string for a file that cannot be opened. Opening a FIFO would block here, so the
// tests pass only regular files.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted because directory_iterator promises no order, and the listings are compared as whole
// vectors.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What is at the output decides whether the export may go there: nothing, or a regular
// file the caller allows to be replaced that is not the module itself.
TEST_F(Render, ReplacesOnlyARegularFileItIsAllowedToReplace) {
  const std::string victim = dir_.File("victim.txt");
  std::ofstream(victim) << "victim";
  const std::string kept = dir_.File("kept.wav");
  std::ofstream(kept) << "previous export";
  const std::string hardLink = dir_.File("link-to-song.xm");
  // A hard link is a second path to the same file, so comparing path strings would not reveal that
  // the output is the module.
  fs::create_hard_link(module_, hardLink);
  const std::string symlink = dir_.File("symlink.wav");
  fs::create_symlink(victim, symlink);
  const std::string fifo = dir_.File("fifo.wav");
  // Opening a FIFO for writing normally waits for a reader, so a render that tried it would hang
  // instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir_.File("folder.wav");
  fs::create_directory(folder);
  const std::string song = Contents(module_);

  struct Case {
    const char* what;
    std::string output;
    int32_t flags;
    bool rendered;
  };
  // The one case that replaces kept.wav comes last, after the same file has been refused without
  // the flag.
  const std::vector<Case> cases = {
      {"an existing file", kept, 0, false},
      {"the module itself", module_, SONGVANE_RENDER_REPLACE, false},
      {"a hard link to the module", hardLink, SONGVANE_RENDER_REPLACE, false},
      {"a link to another file", symlink, SONGVANE_RENDER_REPLACE, false},
      {"a FIFO", fifo, SONGVANE_RENDER_REPLACE, false},
      {"a folder", folder, SONGVANE_RENDER_REPLACE, false},
      {"an existing file it may replace", kept, SONGVANE_RENDER_REPLACE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Names(dir_.File(""));
    // symlink_status looks at the link itself, so a link swapped for a regular file would show up
    // as a changed type.
    const fs::file_type type = fs::symlink_status(c.output).type();
    EXPECT_EQ(SONGVANErenderToWav(module_.c_str(), c.output.c_str(), 0, 0, 0, 100, 64, nullptr,
                                  nullptr, c.flags),
              c.rendered ? 1 : 0);
    EXPECT_EQ(Names(dir_.File("")), before) << "no temporary file stays behind";
    EXPECT_TRUE(Contents(module_) == song) << "the module is kept";
    EXPECT_EQ(Contents(victim), "victim");
    if (c.rendered) {
      EXPECT_EQ(ReadWav(c.output).channels, 2);
    } else {
      EXPECT_EQ(fs::symlink_status(c.output).type(), type);
    }
  }
}

// The temporary file is new and private to the export: a file or link of the name a
// user might guess is neither written nor followed.
TEST_F(Render, TheTemporaryFileNeverTouchesAnExistingName) {
  const std::string victim = dir_.File("victim.txt");
  std::ofstream(victim) << "victim";
  std::ofstream(dir_.File("out.wav.part")) << "a user's file";
  // Writing through this link would change victim.txt, which is checked at the end.
  fs::create_symlink(victim, dir_.File("o2.wav.part"));
  for (const char* name : {"out.wav", "o2.wav"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(SONGVANErenderToWav(module_.c_str(), dir_.File(name).c_str(), 0, 0, 0, 100, 64,
                                  nullptr, nullptr, 0),
              1);
    EXPECT_EQ(ReadWav(dir_.File(name)).channels, 2);
  }
  EXPECT_EQ(Contents(dir_.File("out.wav.part")), "a user's file");
  EXPECT_EQ(Contents(victim), "victim");
  EXPECT_EQ(Names(dir_.File("")),
            (std::vector<std::string>{"o2.wav", "o2.wav.part", "out.wav", "out.wav.part", "song.xm",
                                      "victim.txt"}));
}

}  // namespace
}  // namespace songvane::playback::testing
