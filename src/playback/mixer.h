// Mixes every play that runs for an output and keeps each play's status as heard.
//
// Up to kMaxPlays plays at once, each in its own PlaySlot (own module, position, loop
// count, music volume and gain ramp), addressed by its play handle. A slot (about
// 90 KB of status and level buffers) is made on the API thread the first time that
// many plays run at once, and kept until the mixer goes, so rendering never allocates
// and one play costs one slot; a start past the limit is refused. The amplification
// and the rate are shared by every play.
//
// Threading: Render runs on the output's audio thread. The other calls come from the
// API thread. Each slot has its own lock, held only around libopenmpt calls and a few
// stores, so the audio thread takes nothing else, never allocates and never waits on
// the API thread beyond that lock. Status() takes no lock at all.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "playback/loaded_module.h"
#include "playback/play_slot.h"
#include "playback/play_status_board.h"

namespace songvane::playback {

class Mixer {
 public:
  // Plays that can run at once.
  static constexpr int kMaxPlays = 16;

  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // API thread, while no output renders.
  void SetRate(int32_t rate);

  // API thread. Starts `module` from its first position under `playHandle` (> 0, not
  // playing yet) beside whatever plays. False when kMaxPlays plays already run. The
  // module must outlive the play (Stop before freeing it); one module plays at most
  // once at a time (its decoder has one position).
  bool Start(LoadedModule* module, int32_t playHandle, int32_t mixingMode, int32_t filterMode);
  // API thread. Starts `module` under `playHandle` as the play that follows
  // `previousHandle` (which runs): it waits, primed at its first position, and is heard
  // from the frame after the previous play's song ends, in the same block, so that its
  // first frame follows that one's last; with `crossfadeMs` > 0 it comes in that long
  // before the end instead, the two crossing with equal-power gains (this one rising
  // along sin, the previous one falling along cos, over crossfadeMs). The previous play
  // ends at its song's end instead of starting over. A stop of the previous play starts
  // the waiting one at once. False as for Start, or when `previousHandle` does not run
  // or already has a play waiting for it.
  bool StartAfter(LoadedModule* module, int32_t playHandle, int32_t previousHandle,
                  int32_t crossfadeMs, int32_t mixingMode, int32_t filterMode);
  // API thread: the play ends at its song's end (true) or starts over (false); see
  // PlaySlot::SetEndAtSongEnd. False for a handle that does not run.
  bool SetEndAtSongEnd(int32_t playHandle, bool on);
  // Any thread: whether the play waits for another one's end (not heard yet).
  bool Waiting(int32_t playHandle) const;
  // API thread. The play ends; Render no longer touches its module. Other plays go on;
  // a play waiting for it starts, and a play it waited for goes on past its song's end.
  void Stop(int32_t playHandle);
  void StopAll();
  // How many plays run.
  int Plays() const;

  // API thread, after the output paused: every status stays at what was heard last
  // (audio mixed ahead but not played is dropped from it).
  void Hold();

  // API thread: jumps the play to the start of `order` (already range-checked). Its
  // status reports the new position at once and follows the audio once it is heard.
  // False when the play had nothing to do (see PlaySlot::Seek) or does not run.
  bool Seek(int32_t playHandle, int32_t order);
  // API thread: selects a subsong of the play's module and restarts the play there;
  // false for an unknown handle or an index out of range.
  bool SelectSubsong(int32_t playHandle, int32_t index);
  // API thread: the play's seek by time, tempo or pitch factor and channel mutes (see
  // PlaySlot); false for an unknown handle (or a channel out of range).
  bool SeekMs(int32_t playHandle, int64_t ms, bool exact = false);
  bool SetFactor(int32_t playHandle, bool pitch, double factor);
  bool SetChannelMuted(int32_t playHandle, int32_t channel, bool muted);
  // Any thread, lock-free: the play's levels as heard now; zeros and 0 for an unknown
  // handle.
  int Levels(int32_t playHandle, float* channels, int count, float* master) const;
  // API thread, any time: the play's music volume 0..64. Ramped.
  void SetVolume(int32_t playHandle, int32_t volume);
  // API thread, any time: amplification of every play in percent. Ramped.
  void SetAmplification(int32_t percent);
  // API thread: new mixing and filter modes for every play.
  void ApplyRenderModes(int32_t mixingMode, int32_t filterMode);

  // Any thread, lock-free: false unless `playHandle` is a play that runs. Without
  // `nowNs`, the status heard now; with it, the status heard at that moment (for a
  // replay on a timeline of the caller's, see Render).
  bool Status(int32_t playHandle, PlayPoint& out) const { return Status(playHandle, NowNs(), out); }
  bool Status(int32_t playHandle, int64_t nowNs, PlayPoint& out) const;

  // Audio thread: fills `frames` stereo float frames with the sum of every play
  // (silence when none runs). `firstFrameAudibleNs` is when the output will play the
  // first of them (steady clock).
  void Render(float* interleaved, int32_t frames, int64_t firstFrameAudibleNs) {
    Render(interleaved, frames, firstFrameAudibleNs, NowNs());
  }
  // The same, with the moment of the render given (`nowNs`, on the clock the stamps
  // are on) instead of read from the steady clock: a replay of an output's timeline;
  // and, with `spanNs`, the time the whole block takes to be heard, for a device whose
  // clock runs apart from ours (0: the frames at the mixing rate).
  void Render(float* interleaved, int32_t frames, int64_t firstFrameAudibleNs, int64_t nowNs,
              int64_t spanNs = 0);

  // Any thread but the API thread's calls above (an output's helper that learns when a
  // block is really heard): every play's audio due in [fromNs, toNs[ is heard
  // `deltaNs` later than it was stamped. The levels keep their stamps.
  void Postpone(int64_t fromNs, int64_t toNs, int64_t deltaNs);

  static int64_t NowNs() { return SteadyNowNs(); }
  // When the first frames of a play were handed to the output (steady clock ns), 0
  // until then or for a handle that does not run; without an argument, of the play
  // started last. For measuring the start-up delay.
  int64_t FirstFrameNs(int32_t playHandle) const;
  int64_t FirstFrameNs() const {
    return FirstFrameNs(lastStarted_.load(std::memory_order_acquire));
  }
  // When the output expects the first frame of the play started last to be heard.
  int64_t FirstFrameAudibleNs() const;

 private:
  PlaySlot* Find(int32_t playHandle) const;
  int IndexOf(int32_t playHandle) const;
  // API thread: a free slot (made when never needed before), or -1 when all run.
  int FreeSlot();

  // Transitions between plays (StartAfter). The links are written by the API thread and
  // taken by the audio thread when a waiting play comes in (compare-exchange, so the
  // two never both act on one); the fades are the audio thread's alone.
  struct Link {
    std::atomic<int32_t> after{0};  // the play this slot's play waits for, 0 for none
    std::atomic<int32_t> crossfadeMs{0};
  };
  struct Fade {
    int32_t handle = 0;  // the play it belongs to; stale once the slot plays another
    int64_t position = 0;
    int64_t length = 0;
    bool rising = false;
  };
  // Audio thread: whether any play waits or fades (then every play adds into a cleared
  // block, since a play may start or end inside it).
  bool AnyTransition() const;
  // Audio thread: renders slot i's play from frame `from` to the block's end, bringing
  // in the play that waits for it where its song ends or its crossfade begins.
  void RenderFrom(int i, const PlaySlot::Block& block, float* out, int32_t from);
  // Audio thread: frames [from, to[ of slot i's play added into `out`, through its fade
  // when one runs; the block's frame where its song ended, or -1.
  int32_t RenderPiece(int i, const PlaySlot::Block& block, float* out, int32_t from, int32_t to);
  int FollowerOf(int32_t playHandle) const;
  // Slot i, or null when it was never needed. Once made, a slot stays.
  PlaySlot* SlotAt(int i) const {
    return slots_[static_cast<size_t>(i)].load(std::memory_order_acquire);
  }

  std::atomic<int32_t> rate_{48000};
  std::atomic<int32_t> amplification_{100};
  std::atomic<int32_t> lastStarted_{0};
  // Made in order from the first (API thread), read by every thread.
  std::array<std::atomic<PlaySlot*>, kMaxPlays> slots_{};
  std::unique_ptr<float[]> scratch_;  // one chunk, for every play after the first
  std::array<Link, kMaxPlays> links_{};
  std::array<Fade, kMaxPlays> fades_{};        // audio thread
  std::array<bool, kMaxPlays> renderedNow_{};  // audio thread: slots done in this block
  std::unique_ptr<float[]> fadeScratch_;       // one chunk of a fading play
};

}  // namespace songvane::playback
