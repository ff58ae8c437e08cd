// A play's levels as heard, published for lock-free readers.
//
// The audio thread mixes ahead of what the listener hears. After each chunk it pushes
// that chunk's meter values with the time the chunk will be heard; a reader takes the
// newest entry whose time has come. Levels are stored as 16-bit fractions of full
// scale: a meter needs no more.
//
// Each entry carries its own sequence (odd while written, 2 * index + 2 when done): a
// reader copies an entry and keeps it only when the sequence was the expected even
// value before and after, so an entry overwritten under it is skipped, never torn.
// Writers are serialized by the caller (the play's lock). Readers never block a
// writer and never allocate; every field is an atomic, so there is no data race.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace songvane::playback {

class LevelBoard {
 public:
  // Channels metered; a module with more reports its first kChannels.
  static constexpr int kChannels = 64;
  // Entries kept: the play pushes one per 5 to 10 ms of audio, so this covers more than
  // the longest buffer (1000 ms) plus the output's own latency.
  static constexpr uint64_t kCapacity = 256;

  // Writer: what was pushed before is no longer reported (a new play, a jump).
  void Reset() {
    validFrom_.store(head_.load(std::memory_order_relaxed), std::memory_order_release);
  }

  // Writer: levels 0..1 (clamped) of a chunk heard from `audibleNs` on.
  void Push(int64_t audibleNs, const float* channels, int count, float left, float right) {
    const uint64_t index = head_.load(std::memory_order_relaxed);
    Entry& e = entries_[index % kCapacity];
    e.sequence.store(static_cast<uint32_t>(2 * index + 1), std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    count = std::clamp(count, 0, kChannels);
    e.audibleNs.store(audibleNs, std::memory_order_relaxed);
    e.count.store(count, std::memory_order_relaxed);
    for (int c = 0; c < count; ++c)
      e.levels[c].store(Quantize(channels[c]), std::memory_order_relaxed);
    e.left.store(Quantize(left), std::memory_order_relaxed);
    e.right.store(Quantize(right), std::memory_order_relaxed);
    e.sequence.store(static_cast<uint32_t>(2 * index + 2), std::memory_order_release);
    head_.store(index + 1, std::memory_order_release);
  }

  // Any thread, lock-free: the levels heard at `nowNs`, zeros when nothing pushed since
  // the last Reset is heard yet. Writes min(count, metered channels) channel levels and
  // the master's two (when `master` is not null); returns how many channel levels.
  int Read(int64_t nowNs, float* channels, int count, float* master) const {
    const uint64_t head = head_.load(std::memory_order_acquire);
    const uint64_t validFrom = validFrom_.load(std::memory_order_acquire);
    const uint64_t oldest = std::max(validFrom, head > kCapacity ? head - kCapacity : 0);
    for (uint64_t k = head; k > oldest;) {
      --k;
      const Entry& e = entries_[k % kCapacity];
      const auto expected = static_cast<uint32_t>(2 * k + 2);
      if (e.sequence.load(std::memory_order_acquire) != expected) continue;
      if (e.audibleNs.load(std::memory_order_relaxed) > nowNs) continue;
      const int n = std::min(std::max(count, 0), e.count.load(std::memory_order_relaxed));
      for (int c = 0; c < n; ++c) channels[c] = Expand(e.levels[c].load(std::memory_order_relaxed));
      float left = Expand(e.left.load(std::memory_order_relaxed));
      float right = Expand(e.right.load(std::memory_order_relaxed));
      std::atomic_thread_fence(std::memory_order_acquire);
      if (e.sequence.load(std::memory_order_relaxed) != expected) continue;  // overwritten
      for (int c = n; c < count; ++c) channels[c] = 0.0f;
      if (master != nullptr) {
        master[0] = left;
        master[1] = right;
      }
      return n;
    }
    for (int c = 0; c < count; ++c) channels[c] = 0.0f;
    if (master != nullptr) master[0] = master[1] = 0.0f;
    return 0;
  }

 private:
  static uint16_t Quantize(float v) {
    return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
  }
  static float Expand(uint16_t v) { return static_cast<float>(v) / 65535.0f; }

  struct Entry {
    std::atomic<uint32_t> sequence{0};
    std::atomic<int32_t> count{0};
    std::atomic<int64_t> audibleNs{0};
    std::array<std::atomic<uint16_t>, kChannels> levels{};
    std::atomic<uint16_t> left{0}, right{0};
  };

  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> validFrom_{0};
  std::array<Entry, kCapacity> entries_{};
};

}  // namespace songvane::playback
