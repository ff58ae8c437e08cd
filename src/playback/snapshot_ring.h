// Where the song stood at the start of each rendered chunk, and when that chunk will be
// heard. The mixer pushes one entry per chunk and, before each render, takes the newest
// entry whose time has come: that is the status the listener hears. Fixed capacity, no
// allocation; when full, the oldest entries are dropped. Not thread-safe: the mixer's
// lock guards it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "playback/play_status_board.h"

namespace songvane::playback {

class SnapshotRing {
 public:
  void Clear() { head_ = tail_ = 0; }
  void Push(const TimedPoint& e) {
    if (head_ - tail_ == kCapacity) ++tail_;
    entries_[head_ % kCapacity] = e;
    ++head_;
  }
  // Drops every entry already heard at `nowNs` and returns the newest of them.
  std::optional<PlayPoint> TakeHeard(int64_t nowNs) {
    std::optional<PlayPoint> heard;
    while (tail_ != head_ && entries_[tail_ % kCapacity].audibleNs <= nowNs) {
      heard = entries_[tail_ % kCapacity].point;
      ++tail_;
    }
    return heard;
  }
  // Moves the entries due in [fromNs, toNs[ by `deltaNs` (the output learnt when they
  // are really heard), never before the entry ahead of them.
  void Shift(int64_t fromNs, int64_t toNs, int64_t deltaNs) {
    int64_t previous = INT64_MIN;
    for (uint64_t i = tail_; i != head_; ++i) {
      int64_t& at = entries_[i % kCapacity].audibleNs;
      if (at >= fromNs && at < toNs) at = std::max(previous, at + deltaNs);
      previous = at;
    }
  }
  // Copies the oldest pending entries (up to `max`) to `out`; returns how many.
  int CopyPending(TimedPoint* out, int max) const {
    int n = 0;
    for (uint64_t i = tail_; i != head_ && n < max; ++i) out[n++] = entries_[i % kCapacity];
    return n;
  }

 private:
  // The mixer's chunks last 10 ms (5.3 ms at 192 kHz, where they hit their size cap):
  // 1000 ms of buffered audio needs at most about 190 entries.
  static constexpr uint64_t kCapacity = 1024;
  std::array<TimedPoint, kCapacity> entries_{};
  uint64_t head_ = 0;
  uint64_t tail_ = 0;
};

}  // namespace songvane::playback
