// The timers of a headless site and the clock they run on. Internal to the headless
// site: HeadlessSite hands out HeadlessTimer objects that live in a TimerSchedule.
//
// A timer is due when it is enabled, its interval is above 0 and its due time has
// come. Enabling it (or changing its interval while enabled) starts a fresh interval
// from now. When it ticks, its next due time is one interval later; a tick that comes
// so late that the next one has already passed is not caught up: the timer then ticks
// again one interval after now, as a platform timer coalesces missed ticks.
//
// The clock is either virtual (time moves only when told: AdvanceTo, Sleep) or real
// (steady_clock since the schedule was made). Times are milliseconds.
//
// Threading: user-interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "songvane/site.h"

namespace songvane::platform {

class TimerSchedule : public std::enable_shared_from_this<TimerSchedule> {
 public:
  struct Entry {
    std::function<void()> onTick;
    bool enabled = false;
    int32_t interval = 0;
    int64_t due = 0;
    uint64_t order = 0;  // creation order: breaks ties between timers due together
  };

  explicit TimerSchedule(bool virtualClock);

  bool IsVirtual() const noexcept { return virtual_; }
  int64_t Now() const noexcept;
  // Virtual clock only (ignored on the real one): moves the clock forward.
  void Sleep(int64_t ms) noexcept;
  void AdvanceTo(int64_t time) noexcept;

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick);

  // Runs the timer that is due earliest at or before `limit` (ties in creation order)
  // and returns true, or returns false when none is. Its next due time is set before
  // its callback runs, so a nested message pump does not tick it again. A failure of
  // the callback reaches the caller; the schedule stays consistent.
  bool RunNextDue(int64_t limit);
  // The earliest due time of any running timer, or -1 when none runs.
  int64_t NextDueTime() const noexcept;

  // For HeadlessTimer.
  void Enable(Entry& entry, bool enabled) noexcept;
  void SetInterval(Entry& entry, int32_t ms) noexcept;
  void Remove(const Entry* entry) noexcept;

 private:
  bool virtual_;
  int64_t virtualNow_ = 0;
  std::chrono::steady_clock::time_point origin_;
  uint64_t nextOrder_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace songvane::platform
