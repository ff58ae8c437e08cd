// How late a sound server plays what SDL2 takes, measured, since SDL does not say.
//
// When SDL plays through a sound server (its pulseaudio driver, or PipeWire's
// PulseAudio service), its stream is one of the server's sink inputs, and the server
// tells any client how much audio that input holds and how late its sink plays
// (pa_sink_input_info's buffer_usec and sink_usec): their sum is how long until the
// newest frame SDL wrote is heard. SDL asks for the next block right after it wrote
// the last one, so a query sent at once after a callback tells when that block's first
// frame will be heard. The probe does that on a thread of its own with its own
// connection, within a fraction of a millisecond of each callback: it hands each delay
// (callback to heard) to the output, which corrects that block's stamps, and keeps the
// latest for the next block to be stamped with (the delay drifts from block to block
// as the server's clock and ours part, so the latest predicts best).
//
// Threading: Start and Stop from the API thread; NoteCallback from SDL's audio thread
// (no lock, no allocation, no waiting: an atomic store and a wake-up of the probe's
// main loop); LatencyNs from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct pa_mainloop;
struct pa_context;
struct pa_sink_input_info;

namespace songvane::playback {

struct PulseApi;

class SinkInputLatency {
 public:
  SinkInputLatency() = default;
  SinkInputLatency(const SinkInputLatency&) = delete;
  SinkInputLatency& operator=(const SinkInputLatency&) = delete;
  ~SinkInputLatency() { Stop(); }

  // Called on the probe's thread with each measured delay of the block whose callback
  // started at `callbackNs` (the callback numbered `callback`).
  using Measured = void (*)(void* user, uint64_t callback, int64_t callbackNs, int64_t delayNs);

  // Starts measuring this process's sink input named `mediaName`, in blocks of
  // `blockNs`. False when libpulse is missing or no server answers; nothing is measured
  // then (LatencyNs stays 0).
  bool Start(const std::string& mediaName, int64_t blockNs, Measured measured, void* user);
  void Stop();

  // SDL's audio thread, as a callback starts: its number.
  uint64_t NoteCallback(int64_t nowNs);
  // Callback to heard, as measured last; 0 until measured.
  int64_t LatencyNs() const { return latencyNs_.load(std::memory_order_acquire); }

 private:
  void Run();
  static void OnInfo(pa_context*, const pa_sink_input_info* info, int eol, void* self);

  const PulseApi* pa_ = nullptr;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::thread thread_;
  std::string mediaName_;
  std::string pid_;
  int64_t blockNs_ = 0;
  Measured measured_ = nullptr;
  void* user_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> callbacks_{0};
  std::atomic<int64_t> callbackNs_{0};
  std::atomic<int64_t> latencyNs_{0};
  // The probe's thread only.
  uint64_t asked_ = 0;    // the callback count when the query went out
  int64_t askedNs_ = 0;   // when it went out
  bool answered_ = true;  // the query's list has ended
};

}  // namespace songvane::playback
