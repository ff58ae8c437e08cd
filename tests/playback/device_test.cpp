// The device output against a real sound server: a private pulseaudio daemon with
// only a null sink, started for these tests. Skipped where pulseaudio cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "playback/engine_session.h"
#include "support/unix_socket.h"

extern char** environ;

namespace songvane::playback::testing {
namespace {

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string socket = dir_.File("pulse.sock");
    const std::string log = dir_.File("pulse.log");
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", dir_.File("").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.File("").c_str(), 1);
    const std::string nativeModule =
        "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--disallow-exit",
                                     "-L",
                                     "module-null-sink sink_name=songvane_null",
                                     "-L",
                                     nativeModule};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned =
        posix_spawnp(&server_, "pulseaudio", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      server_ = 0;
      GTEST_SKIP() << "pulseaudio cannot be started here";
    }
    if (!WaitFor([&] { return songvane::testing::UnixSocketAccepts(socket); },
                 std::chrono::seconds(10))) {
      StopServer();
      GTEST_SKIP() << "pulseaudio did not come up";
    }
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  }

  void TearDown() override {
    MIDASclose();
    StopServer();
    unsetenv("PULSE_SERVER");
    unsetenv("SDL_AUDIODRIVER");
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  void StopServer() {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    int status = 0;
    waitpid(server_, &status, 0);
    server_ = 0;
  }

  int32_t OpenDeviceAndPlay(int32_t bufferMs) {
    MIDASstartup();
    MIDASsetOption(engine_options::kOutputMode, 0);
    MIDASsetOption(engine_options::kMixRate, 0);
    MIDASsetOption(engine_options::kMixBufLen, bufferMs);
    if (MIDASinit() != 1) return 0;
    EXPECT_EQ(MIDASstartBackgroundPlay(0), 1);
    const std::string path = dir_.File("song.xm");
    EXPECT_TRUE(fixtures::WriteShortSong(path, 3, 8, 1, 255));
    module_ = MIDASloadModule(path.c_str());
    return MIDASplayModule(module_, 1);
  }

  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  pid_t server_ = 0;
  int32_t module_ = 0;
};

TEST_F(SoundServer, PlaysMovesAndRetunesOnTheDevice) {
  const int32_t play = OpenDeviceAndPlay(50);
  ASSERT_GT(play, 0) << "the device did not open";
  ASSERT_TRUE(WaitFor([&] { return Status(play).position == 2; }));
  ASSERT_TRUE(WaitFor([&] { return Status(play).songLoopCount >= 1; }));
  ASSERT_EQ(MIDASsetPosition(play, 1), 1);
  EXPECT_EQ(Status(play).position, 1);
  // A new buffer length reopens the device on resume; playback goes on.
  ASSERT_EQ(MIDASsuspend(), 1);
  ASSERT_EQ(MIDASsetOption(engine_options::kMixBufLen, 200), 1);
  ASSERT_EQ(MIDASresume(), 1);
  const int32_t loops = Status(play).songLoopCount;
  ASSERT_TRUE(WaitFor([&] { return Status(play).songLoopCount > loops; }));
  EXPECT_EQ(MIDASstopModule(play), 1);
  EXPECT_EQ(MIDASfreeModule(module_), 1);
  EXPECT_EQ(MIDASstopBackgroundPlay(), 1);
  EXPECT_EQ(MIDASclose(), 1);
}

TEST_F(SoundServer, ServerKilledMidSongLeavesTheEngineUsable) {
  const int32_t play = OpenDeviceAndPlay(50);
  ASSERT_GT(play, 0) << "the device did not open";
  ASSERT_TRUE(WaitFor([&] { return Status(play).position >= 1; }));
  StopServer();
  // The play goes on silently: its status keeps moving through the song.
  const PlayStatusRecord atLoss = Status(play);
  EXPECT_TRUE(WaitFor([&] {
    const PlayStatusRecord now = Status(play);
    return now.row != atLoss.row || now.position != atLoss.position;
  }));
  // Every command still returns; nothing hangs or crashes.
  PlayStatusRecord s{};
  EXPECT_EQ(MIDASgetPlayStatus(play, &s), 1);
  EXPECT_EQ(MIDASsetPosition(play, 0), 1);
  EXPECT_EQ(MIDASsuspend(), 1);
  EXPECT_EQ(MIDASresume(), 1);
  EXPECT_EQ(MIDASstopModule(play), 1);
  EXPECT_EQ(MIDASfreeModule(module_), 1);
  EXPECT_EQ(MIDASstopBackgroundPlay(), 1);
  EXPECT_EQ(MIDASclose(), 1);
  // And without a server the device cannot open again.
  MIDASsetOption(engine_options::kOutputMode, 0);
  EXPECT_EQ(MIDASinit(), 0);
  EXPECT_EQ(MIDASclose(), 1);
}

// Right after a start the server may answer before our first blocks reach it; that is
// no nonsense latency, and the user is not told of one.
TEST_F(SoundServer, PlaysStartWithoutANoteAboutTheServersLatency) {
  const std::string errors = dir_.File("stderr.txt");
  fflush(stderr);
  const int saved = dup(2);
  const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  close(file);
  bool opened = true;
  for (int run = 0; run < 4 && opened; ++run) {
    const int32_t play = OpenDeviceAndPlay(40);
    opened = play > 0;
    if (opened) WaitFor([&] { return Status(play).row >= 2; });
    MIDASclose();
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  ASSERT_TRUE(opened) << "the device did not open";
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("latency"), std::string::npos) << text;
}

}  // namespace
}  // namespace songvane::playback::testing
