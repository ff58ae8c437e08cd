#include "platform/headless_site.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "songvane/player.h"
#include "tools/paths.h"

namespace songvane::platform {

namespace {
// How often a real-clock RunUntil looks at its condition when nothing else wakes it
// (the condition may depend on another thread, such as the engine's). Timer ticks and
// Post wake the loop at once, so this only bounds the delay for a condition changed
// elsewhere without a Post; a short period would cost a playing host idle wake-ups.
constexpr int64_t kConditionPollMs = 100;
}  // namespace

HeadlessSite::HeadlessSite(Clock clock)
    : schedule_(std::make_shared<TimerSchedule>(clock == Clock::kVirtual)) {
  if (clock == Clock::kVirtual) {
    // A wait sleeps without handling messages: it only moves the clock.
    std::weak_ptr<TimerSchedule> schedule = schedule_;
    tools::SetWaitFunction([schedule](int32_t ms) {
      if (auto s = schedule.lock()) s->Sleep(ms);
    });
  }
}

HeadlessSite::~HeadlessSite() {
  if (schedule_->IsVirtual()) tools::SetWaitFunction(nullptr);
}

std::unique_ptr<Timer> HeadlessSite::CreateTimer(std::function<void()> onTick) {
  return schedule_->CreateTimer(std::move(onTick));
}

void HeadlessSite::PropertyChanged(const std::string& name) {
  propertyChanges_.push_back(name);
  if (propertyChangedHandler_) propertyChangedHandler_(name);
}

void HeadlessSite::SetSizeTwips(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
}

void HeadlessSite::Restore(Player& player, PropertyBag& bag) {
  const bool wasFrozen = eventsFrozen_;
  eventsFrozen_ = true;
  try {
    player.ReadProperties(bag);
  } catch (...) {
    eventsFrozen_ = wasFrozen;
    throw;
  }
  eventsFrozen_ = wasFrozen;
}

bool HeadlessSite::RunPosted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (posted_.empty()) return false;
    work.swap(posted_);
  }
  for (std::size_t i = 0; i < work.size(); ++i) {
    try {
      work[i]();
    } catch (...) {
      // What was not run yet goes back to the front of the queue.
      std::lock_guard<std::mutex> lock(mutex_);
      posted_.insert(posted_.begin(), std::make_move_iterator(work.begin() + i + 1),
                     std::make_move_iterator(work.end()));
      throw;
    }
  }
  return true;
}

void HeadlessSite::RunDueTimers() {
  const int64_t now = schedule_->Now();
  while (schedule_->RunNextDue(now)) {
  }
}

void HeadlessSite::DoEvents() {
  RunPosted();
  RunDueTimers();
}

void HeadlessSite::AdvanceBy(int64_t ms) {
  if (!schedule_->IsVirtual()) throw std::logic_error("AdvanceBy needs the virtual clock");
  const int64_t target = schedule_->Now() + std::max<int64_t>(ms, 0);
  RunPosted();
  while (schedule_->RunNextDue(target)) RunPosted();
  schedule_->AdvanceTo(target);
  RunPosted();
}

bool HeadlessSite::TakeQuit() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool quit = quit_;
  quit_ = false;
  return quit;
}

void HeadlessSite::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

void HeadlessSite::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(work));
  }
  wake_.notify_all();
}

void HeadlessSite::WaitForWork(int64_t untilMs) {
  const int64_t next = schedule_->NextDueTime();
  if (next >= 0) untilMs = std::min(untilMs, next);
  const int64_t delay = untilMs - schedule_->Now();
  if (delay <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(delay),
                 [this] { return quit_ || !posted_.empty(); });
}

void HeadlessSite::RunFor(int64_t ms) {
  if (schedule_->IsVirtual()) {
    AdvanceBy(ms);
    return;
  }
  RunUntil([] { return false; }, ms);
}

bool HeadlessSite::RunUntil(const std::function<bool()>& done, int64_t timeoutMs) {
  const int64_t deadline = schedule_->Now() + std::max<int64_t>(timeoutMs, 0);
  if (schedule_->IsVirtual()) {
    // Step from one due tick to the next; nothing else can change the condition.
    while (!done()) {
      if (TakeQuit()) return false;
      if (RunPosted()) continue;
      const int64_t next = schedule_->NextDueTime();
      if (next < 0 || next > deadline) {
        schedule_->AdvanceTo(deadline);
        return done();
      }
      schedule_->RunNextDue(next);
    }
    return true;
  }
  while (true) {
    DoEvents();
    if (done()) return true;
    if (TakeQuit()) return false;
    const int64_t now = schedule_->Now();
    if (now >= deadline) return false;
    WaitForWork(std::min(deadline, now + kConditionPollMs));
  }
}

}  // namespace songvane::platform
