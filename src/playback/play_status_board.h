// The play status as heard, published for lock-free readers.
//
// The audio thread mixes ahead of what the listener hears. After each render it
// publishes what is heard now and the points still ahead, each with the time it will
// be heard; a reader picks the newest point whose time has come. So the status
// follows the audio closely even when the output asks for large blocks at a time.
//
// A sequence lock over atomic fields: writers (which the mixer serializes with its own
// lock) make the sequence odd, store, and make it even again; a reader retries while
// the sequence is odd or changed under it. Readers never block a writer and never
// allocate; all fields are atomics, so there is no data race even while a read retries.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace songvane::playback {

// The board's time base: the steady clock in nanoseconds.
inline int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What one play publishes as heard. Per-play figures that must reach a poll without a
// lock belong here: they travel with the position through the snapshot ring and the
// board (add the field here and to the board's Slot).
struct PlayPoint {
  int32_t order = 0;
  int32_t pattern = 0;
  int32_t row = 0;
  int32_t loops = 0;
  int64_t ms = 0;  // song time at this point, from the subsong's start
};

struct TimedPoint {
  int64_t audibleNs = 0;  // steady clock
  PlayPoint point;
};

class PlayStatusBoard {
 public:
  // Points ahead kept for readers. The mixer takes a point every 10 ms and a few more
  // around each row start (every quarter millisecond over the interval the row is due
  // in, about a millisecond once the rows are measured), so with rows as short as
  // 10 ms this covers about half a second of output blocks, the largest SDL takes at
  // the longest buffer. Points further ahead are published with the next render.
  static constexpr int kUpcoming = 256;

  // Writers must be serialized by the caller. `upcoming` is sorted by time.
  void Publish(const PlayPoint& heard, const TimedPoint* upcoming = nullptr, int count = 0) {
    if (count > kUpcoming) count = kUpcoming;
    const uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    // Release stores: none of them can move before the odd sequence above.
    Store(heard_, TimedPoint{0, heard});
    for (int i = 0; i < count; ++i) Store(upcoming_[i], upcoming[i]);
    count_.store(count, std::memory_order_release);
    sequence_.store(s + 2, std::memory_order_release);
  }

  // Any thread, lock-free: the status heard at `nowNs`.
  PlayPoint Read(int64_t nowNs) const {
    for (int attempt = 1;; ++attempt) {
      // A writer preempted halfway would keep us spinning: let it run.
      if (attempt % 64 == 0) std::this_thread::yield();
      const uint32_t before = sequence_.load(std::memory_order_acquire);
      // Acquire loads: the second sequence load cannot move before them, and a field
      // stored after an odd sequence makes that sequence visible here.
      PlayPoint p = Load(heard_).point;
      const int count = count_.load(std::memory_order_acquire);
      for (int i = 0; i < count && i < kUpcoming; ++i) {
        const TimedPoint t = Load(upcoming_[i]);
        if (t.audibleNs > nowNs) break;
        p = t.point;
      }
      const uint32_t after = sequence_.load(std::memory_order_relaxed);
      if (before == after && (before & 1u) == 0) return p;
    }
  }

 private:
  struct Slot {
    std::atomic<int64_t> audibleNs{0};
    std::atomic<int32_t> order{0}, pattern{0}, row{0}, loops{0};
    std::atomic<int64_t> ms{0};
  };
  static void Store(Slot& slot, const TimedPoint& t) {
    slot.audibleNs.store(t.audibleNs, std::memory_order_release);
    slot.order.store(t.point.order, std::memory_order_release);
    slot.pattern.store(t.point.pattern, std::memory_order_release);
    slot.row.store(t.point.row, std::memory_order_release);
    slot.loops.store(t.point.loops, std::memory_order_release);
    slot.ms.store(t.point.ms, std::memory_order_release);
  }
  static TimedPoint Load(const Slot& slot) {
    TimedPoint t;
    t.audibleNs = slot.audibleNs.load(std::memory_order_acquire);
    t.point.order = slot.order.load(std::memory_order_acquire);
    t.point.pattern = slot.pattern.load(std::memory_order_acquire);
    t.point.row = slot.row.load(std::memory_order_acquire);
    t.point.loops = slot.loops.load(std::memory_order_acquire);
    t.point.ms = slot.ms.load(std::memory_order_acquire);
    return t;
  }

  std::atomic<uint32_t> sequence_{0};
  Slot heard_;
  std::atomic<int> count_{0};
  std::array<Slot, kUpcoming> upcoming_;
};

}  // namespace songvane::playback
