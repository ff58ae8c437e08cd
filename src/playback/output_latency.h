// What an output may believe about its latency. A sound server's report is taken as it
// is unless it is nonsense: nothing at all while we know audio is queued, or longer
// than any buffer we asked for could explain (a sink reporting minutes). Then the
// output's own estimate (what it wrote, less what has played since, plus the sink's
// delay seen last) stands in, clamped to the plausible range, and the process says so
// once on stderr, since a wrong latency misplaces every position report.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace songvane::playback {

// Beyond the buffer we asked for, a server may add its own sink's buffer; more than
// this on top is a fault, not a latency.
inline constexpr int64_t kMaxExtraLatencyNs = 2000000000;  // 2 s
// Queued audio of at least this long cannot be heard with no delay at all.
inline constexpr int64_t kSurelyQueuedNs = 1000000;  // 1 ms

inline int64_t MostLatencyNs(int32_t bufferMs) {
  return static_cast<int64_t>(bufferMs) * 1000000 + kMaxExtraLatencyNs;
}

// Whether a nonsense report was noted: once a process.
inline std::atomic<bool> g_latencyNoted{false};

// The latency to use, given the server's `reportedNs` and the output's own
// `estimateNs`, on a buffer of `bufferMs`. Notes the first nonsense report (the first
// that finds `noted` false) on stderr. Any thread; no allocation.
inline int64_t SaneLatencyNs(int64_t reportedNs, int64_t estimateNs, int32_t bufferMs,
                             std::atomic<bool>& noted = g_latencyNoted) {
  const int64_t most = MostLatencyNs(bufferMs);
  const bool nonsense = reportedNs > most || (reportedNs <= 0 && estimateNs >= kSurelyQueuedNs);
  if (!nonsense) return std::max<int64_t>(0, reportedNs);
  const int64_t used = std::clamp<int64_t>(estimateNs, 0, most);
  if (!noted.exchange(true, std::memory_order_relaxed)) {
    std::fprintf(stderr,
                 "songvane: the sound server reports an output latency of %.1f ms; using %.1f ms "
                 "(noted once)\n",
                 static_cast<double>(reportedNs) / 1e6, static_cast<double>(used) / 1e6);
  }
  return used;
}

}  // namespace songvane::playback
