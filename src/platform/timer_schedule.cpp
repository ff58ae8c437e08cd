/*
 * Keeps a site's timers in one list and fires them one at a time by due time, against the steady
 * clock or a counter moved by hand. A HeadlessTimer is the owner's handle: it changes its shared
 * Entry through the schedule and takes it off the list when destroyed. A loop can ask NextDueTime
 * how long to wait, then call RunNextDue until it returns false.
 */
#include "platform/timer_schedule.h"

#include <algorithm>

namespace songvane::platform {

namespace {

// A zero or negative interval keeps an enabled timer idle; rescheduling by it would never move the
// due time forward.
bool Running(const TimerSchedule::Entry& e) noexcept { return e.enabled && e.interval > 0; }

// A timer handed to the Player. It keeps its schedule alive, so timers and the site
// may be destroyed in either order.
class HeadlessTimer : public Timer {
 public:
  HeadlessTimer(std::shared_ptr<TimerSchedule> schedule,
                std::shared_ptr<TimerSchedule::Entry> entry)
      : schedule_(std::move(schedule)), entry_(std::move(entry)) {}
  ~HeadlessTimer() override { schedule_->Remove(entry_.get()); }

  void SetEnabled(bool enabled) override { schedule_->Enable(*entry_, enabled); }
  bool Enabled() const override { return entry_->enabled; }
  void SetInterval(int32_t ms) override { schedule_->SetInterval(*entry_, ms); }
  int32_t Interval() const override { return entry_->interval; }

 private:
  std::shared_ptr<TimerSchedule> schedule_;
  std::shared_ptr<TimerSchedule::Entry> entry_;
};

}  // namespace

TimerSchedule::TimerSchedule(bool virtualClock)
    : virtual_(virtualClock), origin_(std::chrono::steady_clock::now()) {}

int64_t TimerSchedule::Now() const noexcept {
  if (virtual_) return virtualNow_;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               origin_)
      .count();
}

// Fires nothing: ticks passed over here stay due and run late, at the next RunNextDue.
void TimerSchedule::Sleep(int64_t ms) noexcept {
  if (virtual_ && ms > 0) virtualNow_ += ms;
}

void TimerSchedule::AdvanceTo(int64_t time) noexcept {
  if (virtual_ && time > virtualNow_) virtualNow_ = time;
}

std::unique_ptr<Timer> TimerSchedule::CreateTimer(std::function<void()> onTick) {
  auto entry = std::make_shared<Entry>();
  entry->onTick = std::move(onTick);
  entry->order = nextOrder_++;
  entries_.push_back(entry);
  // shared_from_this needs the schedule to be owned by a std::shared_ptr already.
  return std::make_unique<HeadlessTimer>(shared_from_this(), std::move(entry));
}

void TimerSchedule::Enable(Entry& entry, bool enabled) noexcept {
  // Only the change from off to on starts a new interval; enabling an enabled timer again keeps
  // its due time.
  if (enabled && !entry.enabled) entry.due = Now() + entry.interval;
  entry.enabled = enabled;
}

void TimerSchedule::SetInterval(Entry& entry, int32_t ms) noexcept {
  entry.interval = ms;
  // Restarts the countdown: at time 1000, an interval of 200 gives due 1200, whatever was due
  // before.
  if (entry.enabled) entry.due = Now() + ms;
}

void TimerSchedule::Remove(const Entry* entry) noexcept {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [entry](const auto& e) { return e.get() == entry; });
  if (it != entries_.end()) entries_.erase(it);
}

int64_t TimerSchedule::NextDueTime() const noexcept {
  int64_t next = -1;
  for (const auto& e : entries_)
    if (Running(*e) && (next < 0 || e->due < next)) next = e->due;
  return next;
}

bool TimerSchedule::RunNextDue(int64_t limit) {
  const int64_t now = Now();
  std::shared_ptr<Entry> chosen;
  for (const auto& e : entries_) {
    if (!Running(*e) || e->due > limit) continue;
    if (!chosen || e->due < chosen->due || (e->due == chosen->due && e->order < chosen->order))
      chosen = e;
  }
  if (!chosen) return false;
  AdvanceTo(chosen->due);
  const int64_t tickTime = std::max(now, chosen->due);
  // Rescheduled before the callback runs, so a new interval set by the callback stands. With
  // interval 100, due 100 and now 350, the sum 200 is already past, so the next tick is due at 450
  // and the missed ones are dropped.
  chosen->due += chosen->interval;
  if (chosen->due <= tickTime) chosen->due = tickTime + chosen->interval;
  // `chosen` keeps the entry (and its callback) alive even if the callback destroys
  // its own timer.
  chosen->onTick();
  return true;
}

}  // namespace songvane::platform
