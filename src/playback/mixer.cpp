/*
 * Mixes the running plays into one interleaved stereo buffer. Each play lives in a slot that is
 * made on demand in index order and kept until the mixer is destroyed, so a walk over the slots
 * can stop at the first null one. A slot's entry in links_ holds the handle its play waits for, or
 * 0 when it waits for none; control calls set it, and whoever clears it lets the play in. Render
 * takes a short path while no play waits or fades, and otherwise goes through RenderFrom and
 * RenderPiece, which hand over from one play to the next at the exact frame.
 */
#include "playback/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace songvane::playback {

// Two floats per frame for the largest chunk, allocated here so that the mixer allocates nothing
// itself while rendering.
Mixer::Mixer()
    : scratch_(std::make_unique<float[]>(2 * static_cast<size_t>(PlaySlot::kMaxChunk))),
      fadeScratch_(std::make_unique<float[]>(2 * static_cast<size_t>(PlaySlot::kMaxChunk))) {}

// Slots are freed without any handshake, so no other thread may still be using the mixer.
Mixer::~Mixer() {
  for (auto& slot : slots_) delete slot.load(std::memory_order_acquire);
}

void Mixer::SetRate(int32_t rate) { rate_.store(rate, std::memory_order_release); }

PlaySlot* Mixer::Find(int32_t playHandle) const {
  // Handle 0 marks a free slot, so without this check a search for 0 would return one. Stop relies
  // on it when it looks up a predecessor that may be 0.
  if (playHandle <= 0) return nullptr;
  for (int i = 0; i < kMaxPlays; ++i) {
    PlaySlot* slot = SlotAt(i);
    if (slot == nullptr) break;
    if (slot->Handle() == playHandle) return slot;
  }
  return nullptr;
}

// Same search as Find, for callers that need the index: links_ and fades_ are indexed like slots_.
int Mixer::IndexOf(int32_t playHandle) const {
  if (playHandle <= 0) return -1;
  for (int i = 0; i < kMaxPlays; ++i) {
    PlaySlot* slot = SlotAt(i);
    if (slot == nullptr) break;
    if (slot->Handle() == playHandle) return i;
  }
  return -1;
}

// Reuses the lowest free slot before making a new one; -1 when all are taken or the allocation
// fails.
int Mixer::FreeSlot() {
  for (int i = 0; i < kMaxPlays; ++i) {
    // Only the API thread takes or makes a slot, so a free one stays free until we
    // start it.
    PlaySlot* slot = SlotAt(i);
    if (slot == nullptr) {
      slot = new (std::nothrow) PlaySlot();
      if (slot == nullptr) return -1;
      // Stored only once the slot is constructed, with release order, so a thread that acquires
      // the pointer sees a complete object.
      slots_[static_cast<size_t>(i)].store(slot, std::memory_order_release);
    }
    if (slot->Handle() == 0) return i;
  }
  return -1;
}

bool Mixer::Start(LoadedModule* module, int32_t playHandle, int32_t mixingMode,
                  int32_t filterMode) {
  if (module == nullptr || playHandle <= 0 || Find(playHandle) != nullptr) return false;
  const int i = FreeSlot();
  if (i < 0) return false;
  // Cleared before the slot gets its handle: a leftover value would make Render treat this play as
  // waiting.
  links_[static_cast<size_t>(i)].after.store(0, std::memory_order_release);
  SlotAt(i)->Start(module, playHandle, mixingMode, filterMode);
  lastStarted_.store(playHandle, std::memory_order_release);
  return true;
}

// The handle must not be 0, which would match a slot whose play waits for nothing; the callers
// here have all found a live play first. StartAfter refuses a second follower, so the first match
// is the only one.
int Mixer::FollowerOf(int32_t playHandle) const {
  for (int i = 0; i < kMaxPlays; ++i) {
    if (SlotAt(i) == nullptr) break;
    if (links_[static_cast<size_t>(i)].after.load(std::memory_order_acquire) == playHandle)
      return i;
  }
  return -1;
}

bool Mixer::StartAfter(LoadedModule* module, int32_t playHandle, int32_t previousHandle,
                       int32_t crossfadeMs, int32_t mixingMode, int32_t filterMode) {
  PlaySlot* previous = Find(previousHandle);
  if (module == nullptr || playHandle <= 0 || previous == nullptr || Find(playHandle) != nullptr ||
      FollowerOf(previousHandle) >= 0) {
    return false;
  }
  const int i = FreeSlot();
  if (i < 0) return false;
  // The link before the handle: the audio thread never sees this play unlinked.
  Link& link = links_[static_cast<size_t>(i)];
  // Relaxed is enough: the release store to `after` that follows publishes this value to whoever
  // acquires the link.
  link.crossfadeMs.store(std::max(0, crossfadeMs), std::memory_order_relaxed);
  link.after.store(previousHandle, std::memory_order_release);
  SlotAt(i)->Start(module, playHandle, mixingMode, filterMode);
  // The new play comes in at the end of the previous one, so that one must not carry on past its
  // song's end.
  previous->SetEndAtSongEnd(true);
  lastStarted_.store(playHandle, std::memory_order_release);
  return true;
}

bool Mixer::SetEndAtSongEnd(int32_t playHandle, bool on) {
  PlaySlot* slot = Find(playHandle);
  if (slot == nullptr) return false;
  // A play that another one follows must end there: that is the follower's to undo.
  if (!on && FollowerOf(playHandle) >= 0) return true;
  slot->SetEndAtSongEnd(on);
  return true;
}

// False for an unknown handle as well as for a play that has already come in.
bool Mixer::Waiting(int32_t playHandle) const {
  const int i = IndexOf(playHandle);
  return i >= 0 && links_[static_cast<size_t>(i)].after.load(std::memory_order_acquire) != 0;
}

void Mixer::Stop(int32_t playHandle) {
  const int i = IndexOf(playHandle);
  if (i < 0) return;
  Link& link = links_[static_cast<size_t>(i)];
  // A play that waited no longer ends the one before it.
  const int32_t before = link.after.exchange(0, std::memory_order_acq_rel);
  // `before` is 0 when this play was not waiting or has already been let in; Find then returns
  // null and the other play keeps its setting.
  if (PlaySlot* previous = Find(before)) previous->SetEndAtSongEnd(false);
  SlotAt(i)->Stop();
  // The play waiting for this one comes in now.
  const int follower = FollowerOf(playHandle);
  if (follower >= 0) {
    // The audio thread may be letting the follower in at this same moment, so the link is cleared
    // only if it still names this play.
    int32_t expected = playHandle;
    links_[static_cast<size_t>(follower)].after.compare_exchange_strong(expected, 0,
                                                                        std::memory_order_acq_rel);
  }
}

// Unlike Stop, this does not reset the end-at-song-end setting of a play that had a follower,
// since that play is stopped too.
void Mixer::StopAll() {
  for (int i = 0; i < kMaxPlays && SlotAt(i) != nullptr; ++i) {
    links_[static_cast<size_t>(i)].after.store(0, std::memory_order_release);
    if (SlotAt(i)->Handle() != 0) SlotAt(i)->Stop();
  }
}

// Waiting plays count too, since they already have a handle.
int Mixer::Plays() const {
  int n = 0;
  for (int i = 0; i < kMaxPlays && SlotAt(i) != nullptr; ++i) n += SlotAt(i)->Handle() != 0 ? 1 : 0;
  return n;
}

void Mixer::Hold() {
  for (int i = 0; i < kMaxPlays && SlotAt(i) != nullptr; ++i) SlotAt(i)->Hold();
}

bool Mixer::Seek(int32_t playHandle, int32_t order) {
  PlaySlot* slot = Find(playHandle);
  return slot != nullptr && slot->Seek(order);
}

bool Mixer::SelectSubsong(int32_t playHandle, int32_t index) {
  PlaySlot* slot = Find(playHandle);
  return slot != nullptr && slot->SelectSubsong(index);
}

// The result says only that the play was found, not where the seek landed.
bool Mixer::SeekMs(int32_t playHandle, int64_t ms, bool exact) {
  PlaySlot* slot = Find(playHandle);
  if (slot == nullptr) return false;
  slot->SeekMs(ms, exact);
  return true;
}

bool Mixer::SetFactor(int32_t playHandle, bool pitch, double factor) {
  PlaySlot* slot = Find(playHandle);
  if (slot == nullptr) return false;
  slot->SetFactor(pitch, factor);
  return true;
}

bool Mixer::SetChannelMuted(int32_t playHandle, int32_t channel, bool muted) {
  PlaySlot* slot = Find(playHandle);
  return slot != nullptr && slot->SetChannelMuted(channel, muted);
}

int Mixer::Levels(int32_t playHandle, float* channels, int count, float* master) const {
  if (const PlaySlot* slot = Find(playHandle))
    return slot->Levels(playHandle, NowNs(), channels, count, master);
  // For an unknown handle the caller's arrays are still filled, with silence, so it never reads
  // stale levels.
  for (int c = 0; c < count; ++c) channels[c] = 0.0f;
  if (master != nullptr) master[0] = master[1] = 0.0f;
  return 0;
}

void Mixer::SetVolume(int32_t playHandle, int32_t volume) {
  if (PlaySlot* slot = Find(playHandle)) slot->SetVolume(volume);
}

void Mixer::SetAmplification(int32_t percent) {
  // Limited to 0 to 1000, so 1500 becomes 1000. Render reads it once per block, so a change is
  // heard from the next block on.
  amplification_.store(std::clamp(percent, 0, 1000), std::memory_order_relaxed);
}

void Mixer::ApplyRenderModes(int32_t mixingMode, int32_t filterMode) {
  for (int i = 0; i < kMaxPlays && SlotAt(i) != nullptr; ++i)
    SlotAt(i)->ApplyRenderModes(mixingMode, filterMode);
}

bool Mixer::Status(int32_t playHandle, int64_t nowNs, PlayPoint& out) const {
  const PlaySlot* slot = Find(playHandle);
  return slot != nullptr && slot->Status(playHandle, nowNs, out);
}

void Mixer::Postpone(int64_t fromNs, int64_t toNs, int64_t deltaNs) {
  for (int i = 0; i < kMaxPlays && SlotAt(i) != nullptr; ++i)
    SlotAt(i)->Postpone(fromNs, toNs, deltaNs);
}

// A play queued by StartAfter counts as the last started at once, even while it waits. The result
// is 0 when that play no longer holds a slot.
int64_t Mixer::FirstFrameAudibleNs() const {
  const PlaySlot* slot = Find(lastStarted_.load(std::memory_order_acquire));
  return slot == nullptr ? 0 : slot->FirstFrameAudibleNs();
}

int64_t Mixer::FirstFrameNs(int32_t playHandle) const {
  const PlaySlot* slot = Find(playHandle);
  return slot == nullptr ? 0 : slot->FirstFrameNs();
}

void Mixer::Render(float* interleaved, int32_t frames, int64_t firstFrameAudibleNs, int64_t nowNs,
                   int64_t spanNs) {
  PlaySlot::Block block;
  block.frames = frames;
  // Read once, so the whole block uses one rate. At 48000 the chunk below is 480 frames before the
  // upper limit; at 4000 it is raised from 40 to 64.
  block.rate = rate_.load(std::memory_order_acquire);
  // 10 ms chunks, each with its own snapshot, shorter around row starts (see
  // PlaySlot::NextChunk); shorter ones everywhere would cost render speed in
  // libopenmpt's per-call overhead.
  block.chunk = std::clamp(block.rate / 100, 64, PlaySlot::kMaxChunk);
  block.amplification = amplification_.load(std::memory_order_relaxed);
  block.nowNs = nowNs;
  block.firstFrameAudibleNs = firstFrameAudibleNs;
  if (spanNs > 0 && frames > 0) block.nsPerFrame = static_cast<double>(spanNs) / frames;
  if (AnyTransition()) {
    // A play may start or end inside this block: every play adds into silence.
    std::memset(interleaved, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    renderedNow_.fill(false);
    for (int i = 0; i < kMaxPlays; ++i) {
      PlaySlot* slot = SlotAt(i);
      if (slot == nullptr) break;
      // RenderFrom may already have rendered this slot: if slot 2 ends and lets in slot 5, the
      // link of slot 5 is clear by the time the loop gets there, and without the flag it would be
      // rendered twice.
      if (slot->Handle() == 0 || renderedNow_[static_cast<size_t>(i)]) continue;
      // A waiting play comes in when the one before it renders its end.
      if (links_[static_cast<size_t>(i)].after.load(std::memory_order_acquire) != 0) continue;
      RenderFrom(i, block, interleaved, 0);
    }
    return;
  }
  // The first play writes straight into the output's buffer, the others add to it.
  bool written = false;
  for (int i = 0; i < kMaxPlays; ++i) {
    PlaySlot* slot = SlotAt(i);
    if (slot == nullptr) break;
    // `written` tells the slot whether to add to the buffer or overwrite it, which saves clearing
    // it first.
    if (slot->Render(block, interleaved, written, scratch_.get())) written = true;
  }
  if (!written) std::memset(interleaved, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
}

bool Mixer::AnyTransition() const {
  for (int i = 0; i < kMaxPlays; ++i) {
    const PlaySlot* slot = SlotAt(i);
    if (slot == nullptr) break;
    const int32_t handle = slot->Handle();
    if (handle == 0) continue;
    if (links_[static_cast<size_t>(i)].after.load(std::memory_order_acquire) != 0) return true;
    // A fade left by an earlier play in this slot has another handle and does not count.
    if (fades_[static_cast<size_t>(i)].handle == handle) return true;
  }
  return false;
}

// Renders slot i from frame `from` to the block's end and, if its song ends or its crossfade
// begins on the way, continues with the follower from that frame. The recursion lets several short
// songs follow each other within one block; it ends because each step first clears a link.
void Mixer::RenderFrom(int i, const PlaySlot::Block& block, float* out, int32_t from) {
  renderedNow_[static_cast<size_t>(i)] = true;
  PlaySlot* slot = SlotAt(i);
  int32_t handle = slot->Handle();
  if (handle == 0) return;
  const int next = FollowerOf(handle);
  if (next >= 0) {
    Link& link = links_[static_cast<size_t>(next)];
    const int64_t fadeFrames =
        int64_t{link.crossfadeMs.load(std::memory_order_relaxed)} * block.rate / 1000;
    if (fadeFrames > 0) {
      // With 96200 frames left and a fade of 96000, the crossfade starts 200 frames after `from`.
      // With fewer frames left than the fade needs, it starts at `from`, and the outgoing play can
      // end before its fade does.
      const int64_t start = from + std::max<int64_t>(0, slot->FramesToEnd(block.rate) - fadeFrames);
      int32_t expected = handle;
      if (start < block.frames) {
        const auto at = static_cast<int32_t>(start);
        // When the crossfade starts right at `from` this piece is empty and returns -1, so the
        // handover still goes ahead.
        const int32_t ended = RenderPiece(i, block, out, from, at);
        if (ended < 0 &&
            link.after.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
          // The crossfade begins here, for both plays at the same frame.
          fades_[static_cast<size_t>(i)] = Fade{handle, 0, fadeFrames, false};
          // Both fades start at position 0 with the same length, which keeps their gains matched.
          fades_[static_cast<size_t>(next)] = Fade{SlotAt(next)->Handle(), 0, fadeFrames, true};
          RenderPiece(i, block, out, at, block.frames);
          RenderFrom(next, block, out, at);
          return;
        }
        // Either the song ended early, or Stop cleared the link first; in the latter case the play
        // goes on from `at` without a fade.
        from = ended < 0 ? at : ended;
        if (ended >= 0) {
          // The exchange above was skipped because `ended` was not negative, so `expected` still
          // holds this play's handle.
          if (link.after.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            RenderFrom(next, block, out, ended);
          return;
        }
      }
    }
  }
  const int32_t ended = RenderPiece(i, block, out, from, block.frames);
  if (ended < 0 || next < 0) return;
  int32_t expected = handle;
  // Its song ended: the next play's first frame follows the last one in this block.
  if (links_[static_cast<size_t>(next)].after.compare_exchange_strong(expected, 0,
                                                                      std::memory_order_acq_rel)) {
    RenderFrom(next, block, out, ended);
  }
}

// Adds frames [from, to) of one play to the block, with its fade if it has one. Returns the block
// frame at which the play ended, or -1 if it did not.
int32_t Mixer::RenderPiece(int i, const PlaySlot::Block& block, float* out, int32_t from,
                           int32_t to) {
  if (from >= to) return -1;
  PlaySlot* slot = SlotAt(i);
  Fade& fade = fades_[static_cast<size_t>(i)];
  const int32_t handle = slot->Handle();
  if (fade.handle != handle) fade.handle = 0;  // a fade of an earlier play in this slot
  // Only a rising fade is dropped when done, and the play goes on at full gain. A falling one
  // stays, holding the gain at practically zero; without it the outgoing play would come back at
  // full volume.
  if (fade.handle != 0 && fade.rising && fade.position >= fade.length) fade.handle = 0;
  PlaySlot::Block piece = block;
  const auto offsetNs = [&](int32_t frame) { return PlaySlot::FrameOffsetNs(block, frame); };
  if (fade.handle == 0) {
    piece.frames = to - from;
    piece.firstFrameAudibleNs = block.firstFrameAudibleNs + offsetNs(from);
    slot->Render(piece, out + 2 * static_cast<size_t>(from), true, scratch_.get());
    // EndedAt counts from the start of the piece: with `from` 200 and an end at 100, the block
    // frame is 300.
    return slot->EndedAt() < 0 ? -1 : from + slot->EndedAt();
  }
  // Equal-power: sin rising, cos falling, over the fade's length; so the two plays'
  // powers add up to one all along the crossing.
  constexpr double kQuarterTurn = 1.5707963267948966;
  float* buffer = fadeScratch_.get();
  for (int32_t at = from; at < to;) {
    // The fade buffer holds kMaxChunk frames, so longer stretches are rendered in parts.
    const int32_t n = std::min(to - at, PlaySlot::kMaxChunk);
    piece.frames = n;
    piece.firstFrameAudibleNs = block.firstFrameAudibleNs + offsetNs(at);
    if (slot->Render(piece, buffer, false, nullptr)) {
      float* target = out + 2 * static_cast<size_t>(at);
      for (int32_t k = 0; k < n; ++k) {
        // Halfway, at position 48000 of 96000, t is 0.5 and both gains are about 0.707, whose
        // squares add up to 1. Past the end t stays at 1.
        const double t = std::min(
            1.0, static_cast<double>(fade.position + k) / static_cast<double>(fade.length));
        const auto gain = static_cast<float>(fade.rising ? std::sin(kQuarterTurn * t)
                                                         : std::cos(kQuarterTurn * t));
        target[2 * k] += buffer[2 * k] * gain;
        target[2 * k + 1] += buffer[2 * k + 1] * gain;
      }
    }
    // Advanced even when the slot rendered nothing, so the fade keeps to the block's time.
    fade.position += n;
    if (slot->EndedAt() >= 0) return at + slot->EndedAt();
    at += n;
  }
  return -1;
}

}  // namespace songvane::playback
