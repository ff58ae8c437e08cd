// Renders the playing module for an output and keeps the play status as heard.
//
// Threading: Render runs on the output's audio thread. The other calls come from the
// API thread. One lock (held only around libopenmpt calls and a few stores) serializes
// them; the audio thread takes nothing else, never allocates and never waits on the
// API thread beyond that lock. Status() takes no lock at all.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "playback/loaded_module.h"
#include "playback/play_status_board.h"
#include "playback/snapshot_ring.h"

namespace songvane::playback {

class Mixer {
 public:
  // API thread, while no output renders.
  void SetRate(int32_t rate);

  // API thread. Starts `module` from its first position under `playHandle`, replacing
  // whatever played. The module must outlive the play (Stop before freeing it).
  void Start(LoadedModule* module, int32_t playHandle, int32_t mixingMode, int32_t filterMode);
  // API thread. Nothing plays afterwards; Render no longer touches the module.
  void Stop();

  // API thread, after the output paused: the status stays at what was heard last
  // (audio mixed ahead but not played is dropped from it).
  void Hold();

  // API thread: jumps to the start of `order` (already range-checked). The status
  // reports the new position at once and follows the audio again once it is heard.
  void Seek(int32_t order);
  // API thread: selects a subsong of the playing module and restarts the play at its
  // start; false (nothing changes) for an index out of range or nothing playing.
  bool SelectSubsong(int32_t index);
  // API thread, any time: music volume 0..64, amplification in percent. Ramped.
  void SetVolume(int32_t volume);
  void SetAmplification(int32_t percent);

  // Any thread, lock-free: false unless `playHandle` is the current play.
  bool Status(int32_t playHandle, PlayPoint& out) const;

  // Audio thread: fills `frames` stereo float frames. `firstFrameAudibleNs` is when the
  // output will play the first of them (steady clock).
  void Render(float* interleaved, int32_t frames, int64_t firstFrameAudibleNs);

  static int64_t NowNs();
  // When the first frames of the current play were handed to the output (steady
  // clock ns), 0 until then. For measuring the start-up delay.
  int64_t FirstFrameNs() const { return firstFrameNs_.load(std::memory_order_acquire); }

 private:
  void RenderChunk(float* out, int32_t frames);
  void ApplyGain(float* out, int32_t frames);
  PlayPoint Here() const;
  // Under lock_: forgets the points mixed ahead and publishes `heard` as the status.
  void ResetHeard(const PlayPoint& heard);

  mutable std::mutex lock_;
  int32_t rate_ = 48000;
  // Guarded by lock_.
  LoadedModule* module_ = nullptr;
  SnapshotRing ring_;
  PlayPoint heard_;
  std::array<TimedPoint, PlayStatusBoard::kUpcoming> upcoming_{};
  int32_t loops_ = 0;
  bool producedSinceEnd_ = false;
  float gain_ = 0.0f;
  float rampStep_ = 0.0f;
  float rampTarget_ = 0.0f;
  // Readable without the lock.
  std::atomic<int32_t> playHandle_{0};
  std::atomic<int32_t> volume_{64};
  std::atomic<int32_t> amplification_{100};
  std::atomic<int64_t> firstFrameNs_{0};
  PlayStatusBoard board_;
};

}  // namespace songvane::playback
