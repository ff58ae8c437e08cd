// SDL2 and libpulse are mapped only once a device output opens: reading a module,
// rendering it and playing it silently load neither (they and what they pull in are
// most of a player's memory), and a device output opens them on demand.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "playback/engine_session.h"
#include "playback/output_latency.h"

namespace songvane::playback::testing {
namespace {

bool Mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(library) != std::string::npos) return true;
  }
  return false;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

TEST(DeviceLibraries, LoadedOnlyWhenADeviceOutputOpens) {
  if (Mapped("libSDL2") || Mapped("libpulse.so")) {
    GTEST_SKIP() << "an earlier test in this process opened a device (run this one alone)";
  }
  TempDir dir;
  const std::string song = dir.File("song.xm");
  ASSERT_TRUE(fixtures::WriteShortSong(song, 3, 8, 1, 255));

  // Read, render, play silently.
  ASSERT_EQ(MIDASstartup(), 1);
  MIDASsetOption(engine_options::kOutputMode, 1);
  ASSERT_EQ(MIDASinit(), 1);
  ASSERT_EQ(MIDASstartBackgroundPlay(0), 1);
  const int32_t module = MIDASloadModule(song.c_str());
  ModuleInfoRecord info{};
  ASSERT_EQ(MIDASgetModuleInfo(module, &info), 1);
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_TRUE(WaitFor([&] { return Status(play).position >= 1; }));
  MIDASclose();
  ASSERT_GT(RenderedFrames(song.c_str(), 0), 0);
  EXPECT_FALSE(Mapped("libSDL2"));
  EXPECT_FALSE(Mapped("libpulse.so"));

  // A device output: with no sound server answering, output mode 0 asks for one
  // (libpulse) and falls back on SDL, whose dummy driver opens anywhere.
  const ScopedEnv noServer("PULSE_SERVER", ("unix:" + dir.File("no-server")).c_str());
  const ScopedEnv dummy("SDL_AUDIODRIVER", "dummy");
  MIDASsetOption(engine_options::kOutputMode, 0);
  EXPECT_EQ(MIDASinit(), 1);
  MIDASclose();
  EXPECT_TRUE(Mapped("libpulse.so"));
  EXPECT_TRUE(Mapped("libSDL2"));
}

// A server's latency report is taken unless it is nonsense; then the output's own
// estimate stands in, clamped, and the first such report of the process is noted.
TEST(OutputLatency, NonsenseReportsGiveWayToTheEstimate) {
  struct Case {
    const char* what;
    int64_t reportedMs, estimateMs;
    int32_t bufferMs;
    int64_t usedMs;
  };
  const std::vector<Case> cases = {
      {"a plausible report", 54, 60, 100, 54},
      {"an empty stream reporting nothing", 0, 0, 100, 0},
      {"nothing while audio is queued", 0, 40, 100, 40},
      {"minutes", 180000, 95, 100, 95},
      {"minutes, with an estimate as wild", 180000, 170000, 100, 2100},
      {"the buffer plus a sink's own buffer", 2000, 1900, 500, 2000},
  };
  std::atomic<bool> noted{false};
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SaneLatencyNs(c.reportedMs * 1000000, c.estimateMs * 1000000, c.bufferMs, noted),
              c.usedMs * 1000000);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace songvane::playback::testing
