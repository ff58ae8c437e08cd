// An audio output: where the mixer's frames go. Three kinds: the desktop sound server
// (libpulse), an SDL2 device (machines without a sound server), and a silent output
// that keeps real time on its own clock and discards what it gets. Each stamps the
// blocks it asks the mixer for with the moment their first frame will be heard.
//
// Threading: all calls come from the API thread. Between Resume and Pause the output
// calls Mixer::Render from its own thread; once Pause or Close returns, no render call
// is running or will run until the next Resume.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace songvane::playback {

class Mixer;

struct OutputConfig {
  int32_t rate = 0;  // Hz; 0 = the device's own rate
  int32_t bufferMs = 100;
};

class Output {
 public:
  virtual ~Output() = default;
  // Opens the device (paused). False when it cannot, with `why` set to what refused
  // (the library, the server or the device, in its own words); never blocks for long.
  [[nodiscard]] virtual bool Open(const OutputConfig& config, Mixer& mixer, std::string& why) = 0;
  // The rate in force after Open.
  virtual int32_t Rate() const = 0;
  virtual void Resume() = 0;
  virtual void Pause() = 0;
  // Applies a new buffer length; the output must be paused. False when the device
  // could not be opened again (the output is then closed).
  [[nodiscard]] virtual bool SetBufferMs(int32_t bufferMs) = 0;
  virtual int32_t BufferMs() const = 0;
  virtual void Close() = 0;
  // A new play or a move: mix the next frames now rather than at the next period and,
  // with `dropAhead`, drop what was mixed ahead but not yet heard, so that they are
  // heard at once. Any thread. A device that cannot (SDL) mixes when it next asks.
  virtual void Wake(bool dropAhead) { (void)dropAhead; }
};

// The sound server's default sink; Open fails at once when no server answers.
std::unique_ptr<Output> MakePulseOutput();
// SDL2's default device.
std::unique_ptr<Output> MakeSdlOutput();
std::unique_ptr<Output> MakeSilentOutput();

}  // namespace songvane::playback
