// A private PulseAudio server with only a null sink, in a temporary folder, for
// tests of the audio-device path on machines without sound hardware.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace songvane::robustness {

class SoundServer {
 public:
  // Starts the server and waits until it accepts connections. Returns nullptr, with
  // the reason in whyNot, when pulseaudio is missing or does not come up.
  static std::unique_ptr<SoundServer> Start(std::string& whyNot);
  ~SoundServer();  // kills the server if it still runs and removes its folder
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Points this process's sound clients (SDL through libpulse) at the server.
  void UseInThisProcess() const;
  // Kills the server at once (SIGKILL), as a device that vanishes.
  void Kill();
  bool Running() const { return pid_ > 0; }

 private:
  SoundServer(std::string dir, pid_t pid) : dir_(std::move(dir)), pid_(pid) {}
  std::string dir_;
  pid_t pid_;
};

}  // namespace songvane::robustness
