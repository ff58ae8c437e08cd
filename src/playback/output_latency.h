// What an output may believe about its latency: a sound server's report is taken as it
// is, unless it is nonsense (nothing at all, or longer than any buffer we asked for
// could explain). Then it is clamped into what the buffer allows, and the process says
// so once on stderr, since a wrong latency misplaces every position report.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace songvane::playback {

// A latency below this is not a real device's: even a null sink takes a block.
inline constexpr int64_t kMinLatencyNs = 1000000;  // 1 ms
// Beyond the buffer we asked for, a server may add its own sink's buffer; more than
// this on top is a fault (a sink reporting minutes), not a latency.
inline constexpr int64_t kMaxExtraLatencyNs = 2000000000;  // 2 s

// The latency to use for a report of `reportedNs` on a buffer of `bufferMs`. Notes the
// first clamp of the process on stderr. Any thread; no allocation.
inline int64_t SaneLatencyNs(int64_t reportedNs, int32_t bufferMs) {
  const int64_t most = static_cast<int64_t>(bufferMs) * 1000000 + kMaxExtraLatencyNs;
  const int64_t sane = std::clamp(reportedNs, kMinLatencyNs, most);
  if (sane != reportedNs) {
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true, std::memory_order_relaxed)) {
      std::fprintf(stderr,
                   "songvane: the sound server reports an output latency of %.1f ms; "
                   "using %.1f ms\n",
                   static_cast<double>(reportedNs) / 1e6, static_cast<double>(sane) / 1e6);
    }
  }
  return sane;
}

}  // namespace songvane::playback
