// One play the mixer runs: a module rendered from its own position with its own loop
// count, music volume and gain ramp, and its status as heard.
//
// The mixer owns a fixed number of slots, made before any output runs, so that a new
// play never allocates. A slot is free while its play handle is 0.
//
// Threading: Render runs on the output's audio thread; the other calls come from the
// API thread. The slot's own lock (held only around libopenmpt calls and a few stores)
// serializes them, so a command to one play never waits for another play's render.
// Handle() and Status() take no lock at all: the status travels through a
// PlayStatusBoard, and whatever a play publishes beside its position (PlayPoint) is
// read the same way.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "playback/level_board.h"
#include "playback/loaded_module.h"
#include "playback/play_status_board.h"
#include "playback/row_predictor.h"
#include "playback/snapshot_ring.h"

namespace songvane::playback {

class PlaySlot {
 public:
  // The largest block Render takes at once (frames); the mixer cuts larger ones.
  static constexpr int32_t kMaxChunk = 1024;

  // API thread, on a free slot: plays `module` from its first position under
  // `playHandle` (> 0). The module must outlive the play (Stop before freeing it).
  void Start(LoadedModule* module, int32_t playHandle, int32_t mixingMode, int32_t filterMode);
  // API thread. The slot is free afterwards; Render no longer touches the module.
  void Stop();
  // API thread, after the output paused: the status stays at what was heard last
  // (audio mixed ahead but not played is dropped from it). When the play was heard,
  // its audio comes back after the resume with a short ramp in.
  void Hold();
  // API thread: jumps to the start of `order` (already range-checked). The status
  // reports the new position at once and follows the audio again once it is heard.
  // A jump while the play is heard ramps the new audio in over 2 ms; one made before
  // anything of the play was heard (a play started at a position) starts clean.
  // False when there was nothing to do: the play has not been heard yet and already
  // stands at the start of `order` (a play asked to start at its first position), so
  // what was mixed ahead is still right.
  bool Seek(int32_t order);
  // API thread: selects a subsong of the module and restarts the play at its start;
  // false (nothing changes) for an index out of range or a free slot.
  bool SelectSubsong(int32_t index);
  // API thread: moves to the start of the row that plays at `ms` (already checked
  // against the duration); the status reports it at once, as with Seek. With `exact`,
  // on through that row to the frame at `ms` (rendered at the output's rate and
  // dropped), the new audio ramped in: a resume goes on from the sample heard last.
  void SeekMs(int64_t ms, bool exact = false);
  // API thread: tempo or pitch factor (clamped to [0.25, 4]), at once.
  void SetFactor(bool pitch, double factor);
  // API thread: mutes or unmutes a channel [0, channels[; false for one out of range.
  bool SetChannelMuted(int32_t channel, bool muted);
  // Any thread, lock-free: the levels heard at `nowNs` (see LevelBoard::Read); zeros
  // and 0 unless `playHandle` plays in this slot.
  int Levels(int32_t playHandle, int64_t nowNs, float* channels, int count, float* master) const;
  // API thread, any time: music volume 0..64. Ramped.
  void SetVolume(int32_t volume);
  // API thread: new mixing and filter modes for the module that plays.
  void ApplyRenderModes(int32_t mixingMode, int32_t filterMode);

  // API thread: with `on`, the play ends at its song's end instead of starting over
  // (another play follows it): its loop count goes up once, as at any end, and from
  // that frame on it renders nothing while its status stays readable until Stop.
  void SetEndAtSongEnd(bool on) { endAtSongEnd_.store(on, std::memory_order_release); }
  // Audio thread, right after Render: the frame of that block at which the song
  // ended (frames rendered before the end), or -1 when it did not end there.
  int32_t EndedAt() const { return endedAt_; }
  // Audio thread: frames (at `rate`) from the next frame to the song's end, from the
  // subsong's duration and the song time played; 0 once ended.
  int64_t FramesToEnd(int32_t rate);

  // Any thread, lock-free: the play handle, 0 while the slot is free.
  int32_t Handle() const { return playHandle_.load(std::memory_order_acquire); }
  // Any thread, lock-free: the status heard at `nowNs`; false unless `playHandle` (> 0)
  // plays in this slot, before and after the read (a handle is never reused, so a slot
  // taken over meanwhile is noticed).
  bool Status(int32_t playHandle, int64_t nowNs, PlayPoint& out) const;
  // When this play's first frames were handed to the output (steady clock ns), 0 until
  // then. For measuring the start-up delay.
  int64_t FirstFrameNs() const { return firstFrameNs_.load(std::memory_order_acquire); }
  // When the output expects this play's first frame to be heard (steady clock ns), 0
  // until it was handed over.
  int64_t FirstFrameAudibleNs() const { return firstAudibleNs_.load(std::memory_order_acquire); }

  // Output's audio thread or its helper: the audio due to be heard in [fromNs, toNs[
  // is heard `deltaNs` later (earlier when negative) than its block was stamped with.
  void Postpone(int64_t fromNs, int64_t toNs, int64_t deltaNs);

  // How one render call runs, the same for every slot.
  struct Block {
    int32_t frames = 0;               // stereo frames wanted
    int32_t rate = 48000;             // Hz
    int32_t chunk = 480;              // frames per status snapshot away from row starts
    int32_t amplification = 100;      // percent
    int64_t nowNs = 0;                // steady clock, when the render started
    int64_t firstFrameAudibleNs = 0;  // when the output will play the first frame
    double nsPerFrame = 0;            // how long a frame takes to be heard; 0: 1 / rate
  };
  // Audio thread: renders the block into `out` (2 * frames floats) or, with `add`,
  // adds it to what `out` holds, rendering each chunk into `scratch` (2 * kMaxChunk
  // floats) first. False, with `out` untouched, when nothing plays in the slot.
  bool Render(const Block& block, float* out, bool add, float* scratch);
  // How long after a block's first frame its frame `frames` is heard.
  static int64_t FrameOffsetNs(const Block& block, int32_t frames);

 private:
  // Returns the frames rendered before the song ended (all of them unless it ended).
  int32_t RenderChunk(float* out, int32_t frames, int32_t rate);
  void ApplyGain(float* out, int32_t frames, int32_t rate, int32_t amplification);
  PlayPoint Here() const;
  // Under lock_: how many frames to render before the next snapshot.
  int32_t NextChunk(const PlayPoint& here, int32_t coarse, int32_t rate);
  // Under lock_: the play stands at the start of a row (a start or a move).
  void ForgetRows();
  // Under lock_: whether any audio of the play has reached the listener.
  bool PlayHeard() const;
  // Audio thread, under lock_: the meters after a chunk of `frames` in `out`.
  void Meter(const float* out, int32_t frames, int32_t rate, int64_t audibleNs);
  // Under lock_: forgets the points mixed ahead and publishes `heard` as the status.
  void ResetHeard(const PlayPoint& heard);
  // Under lock_: renders on to `seconds` of song time within the row that plays,
  // dropping the frames; returns how many.
  int64_t SkipTo(double seconds);

  mutable std::mutex lock_;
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
  bool rampIn_ = false;         // the next frames start from silence (a jump mid-sound)
  bool gainSettled_ = false;    // false until the play's first frame: the gain jumps
  int32_t renderRate_ = 48000;  // the rate of the last block rendered
  bool movedSinceStart_ = false;
  // Row timing, in frames of the play, for NextChunk.
  int64_t played_ = 0;
  RowPredictor rows_;
  // Song time: libopenmpt's position counts rendered time, which a tempo factor
  // stretches; the song's own time advances by the rendered time times the factor and
  // takes libopenmpt's figure after a seek, which is song time; a loop starts it at 0.
  void FollowSongTime();
  double songSeconds_ = 0.0;
  double decoderSeconds_ = 0.0;
  double tempoFactor_ = 1.0;
  std::array<float, LevelBoard::kChannels> channelMeters_{};
  float masterMeters_[2] = {0.0f, 0.0f};
  int32_t meterFrames_ = 0;  // frames metered since the last entry pushed
  int64_t meterSpanNs_ = 0;  // when they are heard
  // Readable without the lock.
  std::atomic<int32_t> playHandle_{0};
  std::atomic<int32_t> volume_{64};
  std::atomic<int64_t> firstFrameNs_{0};
  std::atomic<int64_t> firstAudibleNs_{0};
  std::atomic<bool> endAtSongEnd_{false};
  bool ended_ = false;    // guarded by lock_: the song ended with endAtSongEnd_
  int32_t endedAt_ = -1;  // audio thread: see EndedAt()
  PlayStatusBoard board_;
  LevelBoard levels_;
};

}  // namespace songvane::playback
