// The headless site: one class for the project's programs, its tests and every host.
#include "songvane/headless_site.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/timer_schedule.h"

#include "songvane/player.h"
#include "tools/paths.h"

namespace songvane {

namespace {
// How often a real-clock RunUntil looks at its condition when nothing else wakes it
// (the condition may depend on another thread, such as the engine's). Timer ticks and
// Post wake the loop at once, so this only bounds the delay for a condition changed
// elsewhere without a Post; a short period would cost a playing host idle wake-ups.
constexpr int64_t kConditionPollMs = 100;
}  // namespace

// Defined in the class, so that none of it is exported with HeadlessSite.
struct HeadlessSite::Impl {
  explicit Impl(bool isVirtual) : schedule(std::make_shared<platform::TimerSchedule>(isVirtual)) {}

  bool RunPosted() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (posted.empty()) return false;
      work.swap(posted);
    }
    for (std::size_t i = 0; i < work.size(); ++i) {
      try {
        work[i]();
      } catch (...) {
        // What was not run yet goes back to the front of the queue.
        std::lock_guard<std::mutex> lock(mutex);
        posted.insert(posted.begin(), std::make_move_iterator(work.begin() + i + 1),
                      std::make_move_iterator(work.end()));
        throw;
      }
    }
    return true;
  }
  void RunDueTimers() {
    const int64_t now = schedule->Now();
    while (schedule->RunNextDue(now)) {
    }
  }
  bool TakeQuit() {
    std::lock_guard<std::mutex> lock(mutex);
    const bool was = quit;
    quit = false;
    return was;
  }
  void WaitForWork(int64_t untilMs) {
    const int64_t next = schedule->NextDueTime();
    if (next >= 0) untilMs = std::min(untilMs, next);
    const int64_t delay = untilMs - schedule->Now();
    if (delay <= 0) return;
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, std::chrono::milliseconds(delay),
                  [this] { return quit || !posted.empty(); });
  }

  std::shared_ptr<platform::TimerSchedule> schedule;
  bool userMode = true;
  bool eventsFrozen = false;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<std::string> propertyChanges;
  std::function<void(const std::string&)> propertyChangedHandler;
  std::shared_ptr<WindowFactory> windows;
  std::shared_ptr<Toolkit> toolkit;

  std::mutex mutex;  // guards posted and quit
  std::condition_variable wake;
  std::vector<std::function<void()>> posted;
  bool quit = false;
};

HeadlessSite::HeadlessSite(Clock clock) : impl_(std::make_unique<Impl>(clock == Clock::kVirtual)) {
  if (clock == Clock::kVirtual) {
    // A wait sleeps without handling messages: it only moves the clock.
    std::weak_ptr<platform::TimerSchedule> schedule = impl_->schedule;
    tools::SetWaitFunction([schedule](int32_t ms) {
      if (auto s = schedule.lock()) s->Sleep(ms);
    });
  }
}

HeadlessSite::~HeadlessSite() {
  if (impl_->schedule->IsVirtual()) tools::SetWaitFunction(nullptr);
}

std::unique_ptr<Timer> HeadlessSite::CreateTimer(std::function<void()> onTick) {
  return impl_->schedule->CreateTimer(std::move(onTick));
}

void HeadlessSite::PropertyChanged(const std::string& name) {
  auto& changes = impl_->propertyChanges;
  if (changes.size() == kKeptPropertyChanges) changes.erase(changes.begin());
  changes.push_back(name);
  if (impl_->propertyChangedHandler) impl_->propertyChangedHandler(name);
}

bool HeadlessSite::UserMode() const { return impl_->userMode; }
bool HeadlessSite::EventsFrozen() const { return impl_->eventsFrozen; }
void HeadlessSite::SetUserMode(bool userMode) { impl_->userMode = userMode; }
void HeadlessSite::SetEventsFrozen(bool frozen) { impl_->eventsFrozen = frozen; }
int32_t HeadlessSite::WidthTwips() const { return impl_->width; }
int32_t HeadlessSite::HeightTwips() const { return impl_->height; }

void HeadlessSite::SetSizeTwips(int32_t width, int32_t height) {
  impl_->width = width;
  impl_->height = height;
}

std::shared_ptr<WindowFactory> HeadlessSite::Windows() const { return impl_->windows; }
std::shared_ptr<Toolkit> HeadlessSite::WindowToolkit() const { return impl_->toolkit; }
void HeadlessSite::SetWindows(std::shared_ptr<WindowFactory> windows) {
  impl_->windows = std::move(windows);
}
void HeadlessSite::SetWindowToolkit(std::shared_ptr<Toolkit> toolkit) {
  impl_->toolkit = std::move(toolkit);
}

const std::vector<std::string>& HeadlessSite::PropertyChanges() const {
  return impl_->propertyChanges;
}
void HeadlessSite::ClearPropertyChanges() { impl_->propertyChanges.clear(); }
void HeadlessSite::SetPropertyChangedHandler(std::function<void(const std::string& name)> handler) {
  impl_->propertyChangedHandler = std::move(handler);
}

HeadlessSite::Clock HeadlessSite::ClockKind() const {
  return impl_->schedule->IsVirtual() ? Clock::kVirtual : Clock::kReal;
}
int64_t HeadlessSite::NowMs() const { return impl_->schedule->Now(); }

void HeadlessSite::Restore(Player& player, PropertyBag& bag) {
  const bool wasFrozen = impl_->eventsFrozen;
  impl_->eventsFrozen = true;
  try {
    player.ReadProperties(bag);
  } catch (...) {
    impl_->eventsFrozen = wasFrozen;
    throw;
  }
  impl_->eventsFrozen = wasFrozen;
}

void HeadlessSite::DoEvents() {
  impl_->RunPosted();
  impl_->RunDueTimers();
}

void HeadlessSite::AdvanceBy(int64_t ms) {
  if (!impl_->schedule->IsVirtual()) throw std::logic_error("AdvanceBy needs the virtual clock");
  const int64_t target = impl_->schedule->Now() + std::max<int64_t>(ms, 0);
  impl_->RunPosted();
  while (impl_->schedule->RunNextDue(target)) impl_->RunPosted();
  impl_->schedule->AdvanceTo(target);
  impl_->RunPosted();
}

void HeadlessSite::Quit() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->quit = true;
  }
  impl_->wake.notify_all();
}

void HeadlessSite::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->posted.push_back(std::move(work));
  }
  impl_->wake.notify_all();
}

void HeadlessSite::RunFor(int64_t ms) {
  if (impl_->schedule->IsVirtual()) {
    AdvanceBy(ms);
    return;
  }
  RunUntil([] { return false; }, ms);
}

bool HeadlessSite::RunUntil(const std::function<bool()>& done, int64_t timeoutMs) {
  const int64_t deadline = impl_->schedule->Now() + std::max<int64_t>(timeoutMs, 0);
  if (impl_->schedule->IsVirtual()) {
    // Step from one due tick to the next; nothing else can change the condition.
    while (!done()) {
      if (impl_->TakeQuit()) return false;
      if (impl_->RunPosted()) continue;
      const int64_t next = impl_->schedule->NextDueTime();
      if (next < 0 || next > deadline) {
        impl_->schedule->AdvanceTo(deadline);
        return done();
      }
      impl_->schedule->RunNextDue(next);
    }
    return true;
  }
  while (true) {
    DoEvents();
    if (done()) return true;
    if (impl_->TakeQuit()) return false;
    const int64_t now = impl_->schedule->Now();
    if (now >= deadline) return false;
    impl_->WaitForWork(std::min(deadline, now + kConditionPollMs));
  }
}

}  // namespace songvane
