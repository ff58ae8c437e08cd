/*
 * Runs a private pulseaudio with a null sink in a temporary folder, so a test can take its sound
 * device away. Start spawns the server and returns once its socket accepts connections;
 * UseInThisProcess then points this process at it through environment variables, which must be set
 * before the engine opens its device. Kill ends the server abruptly, and the destructor also
 * removes the folder.
 */
#include "robustness/sound_server.h"

#include "support/unix_socket.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace songvane::robustness {

std::unique_ptr<SoundServer> SoundServer::Start(std::string& whyNot) {
  std::string pattern = (std::filesystem::temp_directory_path() / "songvane-pulse-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    whyNot = "no temporary folder";
    return nullptr;
  }
  const std::string dir = pattern;
  const std::string socketPath = dir + "/native";
  // Without this the client library could launch a server of its own after Kill, and the device
  // would not stay lost.
  std::ofstream(dir + "/client.conf") << "autospawn = no\n";

  const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath;
  // -n skips the default startup script, so only the two modules named here load; the idle time of
  // -1 keeps the server up without clients.
  std::vector<std::string> args = {"pulseaudio",
                                   "-n",
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--disallow-exit",
                                   "--log-target=stderr",
                                   "-L",
                                   "module-null-sink sink_name=vanishing",
                                   "-L",
                                   protocol};
  std::vector<std::string> env = {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "PATH=/usr/bin:/bin"};
  // These pointers reach into the strings of args and env, so neither vector may change before the
  // spawn.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = dir + "/server.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the open: stderr copies whatever descriptor 1 is at that moment.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "pulseaudio", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::filesystem::remove_all(dir);
    whyNot = "pulseaudio cannot be started: " + std::string(std::strerror(rc));
    return nullptr;
  }
  // From here the object owns process and folder, so each early return below cleans up both.
  std::unique_ptr<SoundServer> server(new SoundServer(dir, pid));
  // 100 tries with 50 ms pauses make the 5 s of the message.
  for (int i = 0; i < 100; ++i) {
    if (songvane::testing::UnixSocketAccepts(socketPath)) return server;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // waitpid has already reaped the child; zero keeps Kill from signalling a process that
      // reuses the number.
      server->pid_ = 0;
      whyNot = "pulseaudio exited at start (see its log in the test's output)";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  whyNot = "pulseaudio did not accept connections within 5 s";
  return nullptr;
}

void SoundServer::UseInThisProcess() const {
  // The final 1 overwrites, so a second server replaces the first one's address.
  setenv("PULSE_SERVER", ("unix:" + dir_ + "/native").c_str(), 1);
  setenv("PULSE_CLIENTCONFIG", (dir_ + "/client.conf").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
}

void SoundServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // Waiting reaps the child, so the server is gone when Kill returns; the zero below makes a
  // repeated call do nothing.
  waitpid(pid_, &status, 0);
  pid_ = 0;
}

SoundServer::~SoundServer() {
  Kill();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace songvane::robustness

// libpulse, inside SDL's device thread, keeps a few small blocks when its server dies
// under it; that is theirs, not ours, so leak checking under AddressSanitizer skips it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libpulse.so\n";
}
