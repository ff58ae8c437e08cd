// The contract every output keeps (output.h), one suite run over the three: the silent
// output, the sound server (a private pulseaudio with a null sink) and SDL2 (its dummy
// driver). Open leaves it paused; Resume renders, Pause stops rendering; a new buffer
// length applies while paused; Wake after a move makes the move heard; Close ends the
// rendering for good; and an output whose device is not there refuses to open and
// says why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "playback/click_track.h"
#include "playback/engine_session.h"
#include "playback/mixer.h"
#include "playback/output.h"

namespace songvane::playback::testing {
namespace {

// Sets an environment variable for its lifetime, then puts back what was there.
class OutputEnv {
 public:
  OutputEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~OutputEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  OutputEnv(const OutputEnv&) = delete;
  OutputEnv& operator=(const OutputEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct OutputKind {
  const char* name;
  std::function<std::unique_ptr<Output>()> make;
  bool server;  // needs the private sound server
  bool sdl;     // SDL2 with its dummy driver
};

class OutputContract : public ::testing::TestWithParam<OutputKind> {
 protected:
  void SetUp() override {
    const OutputKind& kind = GetParam();
    if (kind.server) {
      std::string whyNot;
      if (!server_.Start(whyNot)) GTEST_SKIP() << whyNot;
    }
    if (kind.sdl) driver_ = std::make_unique<OutputEnv>("SDL_AUDIODRIVER", "dummy");
    const std::string path = dir_.File("song.xm");
    ASSERT_TRUE(fixtures::WriteShortSong(path, 4, 8, 2, 250));
    module_ = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kContinue);
    ASSERT_TRUE(module_);
  }
  void TearDown() override {
    if (output_) output_->Close();
    mixer_.StopAll();
  }

  bool Open(int32_t bufferMs) {
    output_ = GetParam().make();
    std::string why;
    if (!output_->Open(OutputConfig{48000, bufferMs}, mixer_, why)) {
      ADD_FAILURE() << why;
      return false;
    }
    mixer_.SetRate(output_->Rate());
    return mixer_.Start(module_.get(), 1, 0, 0);
  }
  PlayPoint Heard() {
    PlayPoint p;
    mixer_.Status(1, p);
    return p;
  }
  // Whether the play is heard moving on within the patience.
  bool Moves() {
    const int64_t from = Heard().ms;
    return WaitFor([&] { return Heard().ms > from + 30; });
  }
  // Whether the play stays where it is for a while (nothing renders).
  bool Stands() {
    mixer_.Hold();
    const int64_t at = Heard().ms;
    const int64_t first = mixer_.FirstFrameNs(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return Heard().ms == at && mixer_.FirstFrameNs(1) == first;
  }

  NullSinkServer server_;
  std::unique_ptr<OutputEnv> driver_;
  TempDir dir_;
  std::unique_ptr<LoadedModule> module_;
  Mixer mixer_;
  std::unique_ptr<Output> output_;
};

TEST_P(OutputContract, RendersOnlyBetweenResumeAndPauseAndStopsForGoodAtClose) {
  ASSERT_TRUE(Open(50)) << "the output did not open";
  EXPECT_GT(output_->Rate(), 0);
  EXPECT_EQ(output_->BufferMs(), 50);
  EXPECT_TRUE(Stands()) << "an output opens paused";
  EXPECT_EQ(mixer_.FirstFrameNs(1), 0);

  output_->Resume();
  EXPECT_TRUE(Moves()) << "resumed, it renders";
  EXPECT_GT(mixer_.FirstFrameNs(1), 0);
  output_->Pause();
  EXPECT_TRUE(Stands()) << "once Pause returns, nothing renders";

  // A new buffer length while paused; playback goes on with it.
  ASSERT_TRUE(output_->SetBufferMs(120));
  EXPECT_EQ(output_->BufferMs(), 120);
  output_->Resume();
  EXPECT_TRUE(Moves());

  // A move, made heard by Wake: the status reports it at once and goes on from there.
  ASSERT_TRUE(mixer_.Seek(1, 3));
  output_->Wake(true);
  EXPECT_EQ(Heard().order, 3);
  EXPECT_TRUE(WaitFor([&] { return Heard().order != 3 || Heard().row > 0; }));

  output_->Close();
  EXPECT_TRUE(Stands()) << "once Close returns, nothing renders";
  output_.reset();
}

TEST_P(OutputContract, AnOutputWhoseDeviceIsNotThereRefusesToOpenAndSaysWhy) {
  const OutputKind& kind = GetParam();
  if (!kind.server && !kind.sdl) GTEST_SKIP() << "the silent output has no device to miss";
  std::unique_ptr<OutputEnv> missing;
  if (kind.server) {
    server_.Stop();
    missing = std::make_unique<OutputEnv>("PULSE_SERVER", "unix:" + dir_.File("no-server"));
  } else {
    missing = std::make_unique<OutputEnv>("SDL_AUDIODRIVER", "songvane-no-such-driver");
  }
  output_ = kind.make();
  std::string why;
  EXPECT_FALSE(output_->Open(OutputConfig{48000, 50}, mixer_, why));
  // The reason comes from the library that refused, so a host can pass it on.
  EXPECT_THAT(why, ::testing::StartsWith(kind.server ? "sound server: " : "SDL: "));
  EXPECT_GT(why.size(), std::string(kind.server ? "sound server: " : "SDL: ").size());
  output_.reset();
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputContract,
                         ::testing::Values(OutputKind{"silent", MakeSilentOutput, false, false},
                                           OutputKind{"sound_server", MakePulseOutput, true, false},
                                           OutputKind{"sdl_dummy", MakeSdlOutput, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace songvane::playback::testing
