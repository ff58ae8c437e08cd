/*
 * Mixes several plays into one interleaved stereo float buffer, each play held in a slot and
 * addressed by its handle. Control calls find the slot by handle and forward to it, while Render
 * walks the slots in index order and lets each one write or add its part. Slots are made on demand
 * from index 0 up and reused once their handle is back to 0, so a scan can end at the first null
 * pointer. Slot pointers, rate, amplification and the last started handle are atomics, because
 * they are shared between control calls and rendering.
 */
#include "playback/mixer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace songvane::playback {

// Room for one stereo chunk, two floats for each of kMaxChunk frames. Render hands this one buffer
// to each slot in turn, so two Render calls must not overlap.
Mixer::Mixer()
    : scratch_(std::make_unique<float[]>(2 * static_cast<size_t>(PlaySlot::kMaxChunk))) {}

Mixer::~Mixer() {
  // Deleting a null pointer does nothing, so unused entries need no check. No other call on the
  // mixer may still be running.
  for (auto& slot : slots_) delete slot.load(std::memory_order_acquire);
}

void Mixer::SetRate(int32_t rate) { rate_.store(rate, std::memory_order_release); }

PlaySlot* Mixer::Find(int32_t playHandle) const {
  // Handle 0 marks a free slot, so looking it up would match an idle one.
  if (playHandle <= 0) return nullptr;
  for (int i = 0; i < kMaxPlays; ++i) {
    PlaySlot* slot = SlotAt(i);
    if (slot == nullptr) break;
    if (slot->Handle() == playHandle) return slot;
  }
  return nullptr;
}

bool Mixer::Start(LoadedModule* module, int32_t playHandle, int32_t mixingMode,
                  int32_t filterMode) {
  // Refusing a handle already in use keeps Find unambiguous.
  if (module == nullptr || playHandle <= 0 || Find(playHandle) != nullptr) return false;
  for (int i = 0; i < kMaxPlays; ++i) {
    // Only the API thread takes or makes a slot, so a free one stays free until we
    // start it.
    PlaySlot* slot = SlotAt(i);
    if (slot == nullptr) {
      slot = new (std::nothrow) PlaySlot();
      if (slot == nullptr) return false;
      // The release store publishes the slot only after its construction, for threads that load
      // the pointer with acquire.
      slots_[static_cast<size_t>(i)].store(slot, std::memory_order_release);
    }
    if (slot->Handle() != 0) continue;
    slot->Start(module, playHandle, mixingMode, filterMode);
    lastStarted_.store(playHandle, std::memory_order_release);
    return true;
  }
  return false;
}

void Mixer::Stop(int32_t playHandle) {
  if (PlaySlot* slot = Find(playHandle)) slot->Stop();
}

void Mixer::StopAll() {
  for (int i = 0; i < kMaxPlays && SlotAt(i) != nullptr; ++i) {
    if (SlotAt(i)->Handle() != 0) SlotAt(i)->Stop();
  }
}

int Mixer::Plays() const {
  int n = 0;
  for (int i = 0; i < kMaxPlays && SlotAt(i) != nullptr; ++i) n += SlotAt(i)->Handle() != 0 ? 1 : 0;
  return n;
}

void Mixer::Hold() {
  // Reaches free slots too, unlike StopAll, which skips handle 0.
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

// True says only that the play was found; Seek and SelectSubsong also pass on the slot's own
// refusal.
bool Mixer::SeekMs(int32_t playHandle, int64_t ms) {
  PlaySlot* slot = Find(playHandle);
  if (slot == nullptr) return false;
  slot->SeekMs(ms);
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
  // An unknown handle still fills the whole output with zeros, so a meter shows silence instead of
  // old values.
  for (int c = 0; c < count; ++c) channels[c] = 0.0f;
  if (master != nullptr) master[0] = master[1] = 0.0f;
  return 0;
}

void Mixer::SetVolume(int32_t playHandle, int32_t volume) {
  if (PlaySlot* slot = Find(playHandle)) slot->SetVolume(volume);
}

void Mixer::SetAmplification(int32_t percent) {
  // Out-of-range values are clamped, not refused: 1500 becomes 1000 and -5 becomes 0. Render picks
  // the value up at its next call.
  amplification_.store(std::clamp(percent, 0, 1000), std::memory_order_relaxed);
}

void Mixer::ApplyRenderModes(int32_t mixingMode, int32_t filterMode) {
  for (int i = 0; i < kMaxPlays && SlotAt(i) != nullptr; ++i)
    SlotAt(i)->ApplyRenderModes(mixingMode, filterMode);
}

bool Mixer::Status(int32_t playHandle, PlayPoint& out) const {
  const PlaySlot* slot = Find(playHandle);
  return slot != nullptr && slot->Status(playHandle, NowNs(), out);
}

// Follows the newest play only: 0 once its handle is gone, even if older plays continue.
int64_t Mixer::FirstFrameAudibleNs() const {
  const PlaySlot* slot = Find(lastStarted_.load(std::memory_order_acquire));
  return slot == nullptr ? 0 : slot->FirstFrameAudibleNs();
}

int64_t Mixer::FirstFrameNs(int32_t playHandle) const {
  const PlaySlot* slot = Find(playHandle);
  return slot == nullptr ? 0 : slot->FirstFrameNs();
}

void Mixer::Render(float* interleaved, int32_t frames, int64_t firstFrameAudibleNs) {
  PlaySlot::Block block;
  block.frames = frames;
  // Read once, so all plays in this block share one rate. The chunk follows from it: 48000 gives
  // 480 frames if kMaxChunk allows, and 4000 gives 40, raised to 64.
  block.rate = rate_.load(std::memory_order_acquire);
  // 10 ms chunks, each with its own snapshot, shorter around row starts (see
  // PlaySlot::NextChunk); shorter ones everywhere would cost render speed in
  // libopenmpt's per-call overhead.
  block.chunk = std::clamp(block.rate / 100, 64, PlaySlot::kMaxChunk);
  block.amplification = amplification_.load(std::memory_order_relaxed);
  block.nowNs = NowNs();
  block.firstFrameAudibleNs = firstFrameAudibleNs;
  // The first play writes straight into the output's buffer, the others add to it.
  bool written = false;
  for (int i = 0; i < kMaxPlays; ++i) {
    PlaySlot* slot = SlotAt(i);
    if (slot == nullptr) break;
    // A slot that returns false leaves the flag alone, so the next one still overwrites the buffer
    // instead of adding to its old contents.
    if (slot->Render(block, interleaved, written, scratch_.get())) written = true;
  }
  // With no play writing, the buffer still holds whatever the caller left in it, so both channels
  // are cleared.
  if (!written) std::memset(interleaved, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
}

}  // namespace songvane::playback
