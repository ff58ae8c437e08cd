// When a sound server plays what SDL2 takes, measured, since SDL does not say.
//
// When SDL plays through a sound server (its pulseaudio driver, or PipeWire's
// PulseAudio service), its stream is one of the server's sink inputs, and the server
// tells any client how much audio that input holds and how late its sink plays
// (pa_sink_input_info's buffer_usec and sink_usec): their sum is how long until the
// newest frame SDL wrote is heard. SDL asks for the next block right after it wrote
// the last one, so a query sent at once after a callback tells when that block's first
// frame is heard. The probe does that on a thread of its own with its own connection.
//
// SDL's stream plays its blocks one after the other, so the answers lie on a line:
// frame n of the stream is heard at anchor + (n - anchor frame) * pace, the pace being
// the device's own (a null sink's clock can run a few percent apart from ours). The
// probe keeps that line and the blocks are stamped from it. An answer can come after
// SDL already wrote the start of the new block (it writes at once what the server asked
// for beyond the last block), which makes it late by that much: an answer later than
// the line is taken only when the next ones are late by as much (the stream really
// moved: an underrun); one earlier moves the line at once.
//
// Threading: Start and Stop from the API thread; NoteCallback and Predict from SDL's
// audio thread (no lock, no allocation, no waiting: atomics and a wake-up of the
// probe's main loop); the Measured hook runs on the probe's thread.
#pragma once

#include <array>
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
  // Called on the probe's thread when the block of callback `callback` is known to
  // be heard from `firstNs` on, a frame every `nsPerFrame`.
  using Measured = void (*)(void* user, uint64_t callback, int64_t firstNs, double nsPerFrame);

  SinkInputLatency() = default;
  SinkInputLatency(const SinkInputLatency&) = delete;
  SinkInputLatency& operator=(const SinkInputLatency&) = delete;
  ~SinkInputLatency() { Stop(); }

  // Starts measuring this process's sink input named `mediaName`, which SDL feeds in
  // blocks of `blockFrames` at `rate`. False when libpulse is missing or no server
  // answers; nothing is measured then (Predict says false).
  bool Start(const std::string& mediaName, int32_t blockFrames, int32_t rate, Measured measured,
             void* user);
  void Stop();

  // SDL's audio thread, as a callback starts: its number (from 1).
  uint64_t NoteCallback(int64_t nowNs);
  // SDL's audio thread: when the block of callback `callback` will be heard, a frame
  // every `nsPerFrame`; false until measured.
  bool Predict(uint64_t callback, int64_t& firstNs, double& nsPerFrame) const;

 private:
  static constexpr size_t kKept = 16;
  struct Point {
    int64_t frame, heardNs;
  };

  void Run();
  static void OnInfo(pa_context*, const pa_sink_input_info* info, int eol, void* self);
  void Take(uint64_t callback, int64_t heardNs);
  void Publish(int64_t frame, int64_t heardNs, double nsPerFrame);

  const PulseApi* pa_ = nullptr;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::thread thread_;
  std::string mediaName_;
  std::string pid_;
  int32_t blockFrames_ = 0;
  double nominalNsPerFrame_ = 0;
  Measured measured_ = nullptr;
  void* user_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> callbacks_{0};
  std::atomic<int64_t> callbackNs_{0};
  // The line, published under a sequence count (odd while it changes).
  std::atomic<uint32_t> sequence_{0};
  std::atomic<int64_t> anchorFrame_{0}, anchorNs_{0};
  std::atomic<double> nsPerFrame_{0};
  std::atomic<bool> known_{false};
  // The probe's thread only.
  uint64_t asked_ = 0;       // the callback count when the query went out
  int64_t askedNs_ = 0;      // when it went out
  bool answered_ = true;     // the query's list has ended
  int lateInARow_ = 0;       // answers later than the line in a row,
  int64_t firstLateNs_ = 0;  // and by how much the first of them was
  std::array<Point, kKept> kept_{};
  size_t taken_ = 0;
};

}  // namespace songvane::playback
