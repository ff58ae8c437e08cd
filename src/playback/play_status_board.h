// The play status as heard, published for lock-free readers.
//
// A sequence lock over atomic fields: writers (which the mixer serializes with its own
// lock) make the sequence odd, store, and make it even again; a reader retries while
// the sequence is odd or changed under it. Readers never block a writer and never
// allocate; all fields are atomics, so there is no data race even while a read retries.
#pragma once

#include <atomic>
#include <cstdint>

namespace songvane::playback {

struct PlayPoint {
  int32_t order = 0;
  int32_t pattern = 0;
  int32_t row = 0;
  int32_t loops = 0;
};

class PlayStatusBoard {
 public:
  // Writers must be serialized by the caller.
  void Publish(const PlayPoint& p) {
    const uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    // Release stores: none of them can move before the odd sequence above.
    order_.store(p.order, std::memory_order_release);
    pattern_.store(p.pattern, std::memory_order_release);
    row_.store(p.row, std::memory_order_release);
    loops_.store(p.loops, std::memory_order_release);
    sequence_.store(s + 2, std::memory_order_release);
  }

  // Any thread, lock-free.
  PlayPoint Read() const {
    for (;;) {
      const uint32_t before = sequence_.load(std::memory_order_acquire);
      PlayPoint p;
      // Acquire loads: the second sequence load cannot move before them, and a field
      // stored after an odd sequence makes that sequence visible here.
      p.order = order_.load(std::memory_order_acquire);
      p.pattern = pattern_.load(std::memory_order_acquire);
      p.row = row_.load(std::memory_order_acquire);
      p.loops = loops_.load(std::memory_order_acquire);
      const uint32_t after = sequence_.load(std::memory_order_relaxed);
      if (before == after && (before & 1u) == 0) return p;
    }
  }

 private:
  std::atomic<uint32_t> sequence_{0};
  std::atomic<int32_t> order_{0};
  std::atomic<int32_t> pattern_{0};
  std::atomic<int32_t> row_{0};
  std::atomic<int32_t> loops_{0};
};

}  // namespace songvane::playback
