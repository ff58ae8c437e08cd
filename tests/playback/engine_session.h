// Shared helpers of the engine tests: a temporary folder, an engine opened on the
// silent output, and a bounded wait for what the audio thread does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine_abi/midas_api.h"
#include "engine_abi/songvane_api.h"
#include "fixtures/module_writer.h"

namespace songvane::playback::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "songvane-engine-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// Waits up to `limit` for `done`; the limit is only a safety net against hangs, the
// tests never depend on how fast the machine is.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// One render of the module through the engine's renderer entry points at `rate` Hz
// (0: 48000), as the engine plays it for a render: the 16-bit frames into `samples`
// when given. The frame count, or -1 when the renderer cannot open the file.
inline int64_t RenderedFrames(const char* path, int32_t rate,
                              std::vector<int16_t>* samples = nullptr) {
  const SONGVANErenderSettings settings{rate, 0, 0, 100, 64, 0};
  SONGVANErenderer* renderer = SONGVANErendererOpen(path, &settings);
  if (renderer == nullptr) return -1;
  std::vector<int16_t> block(2 * 4096);
  int64_t frames = 0;
  for (int64_t got;
       (got = SONGVANErendererRead(renderer, SONGVANE_FRAMES_INT16, block.data(), 4096)) > 0;) {
    frames += got;
    if (samples != nullptr) samples->insert(samples->end(), block.begin(), block.begin() + 2 * got);
  }
  SONGVANErendererClose(renderer);
  return frames;
}

inline PlayStatusRecord Status(int32_t play) {
  PlayStatusRecord s{};
  MIDASgetPlayStatus(play, &s);
  return s;
}

// The engine opened on the silent output with background play running; closed after.
class EngineSession : public ::testing::Test {
 protected:
  void SetUp() override { Open(1, 40); }
  void TearDown() override {
    MIDASstopBackgroundPlay();
    MIDASclose();
  }
  void Open(int32_t outputMode, int32_t bufferMs) {
    ASSERT_EQ(MIDASstartup(), 1);
    MIDASsetOption(engine_options::kOutputMode, outputMode);
    MIDASsetOption(engine_options::kMixRate, 0);
    MIDASsetOption(engine_options::kFilterMode, 0);
    MIDASsetOption(engine_options::kMixingMode, 0);
    MIDASsetOption(engine_options::kMixBufLen, bufferMs);
    ASSERT_EQ(MIDASinit(), 1);
    ASSERT_EQ(MIDASstartBackgroundPlay(0), 1);
  }
  int32_t LoadSong(const fixtures::Song& song, fixtures::Format format = fixtures::Format::kXm) {
    const std::string path = dir_.File("song" + std::to_string(++files_));
    EXPECT_TRUE(fixtures::WriteFile(path, format, song));
    return MIDASloadModule(path.c_str());
  }

  TempDir dir_;
  int files_ = 0;
};

}  // namespace songvane::playback::testing
