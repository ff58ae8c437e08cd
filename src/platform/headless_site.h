// A Site without windows, for programs (the command-line player, the automation
// bridge) and for tests.
//
// Clock. A site runs on a real clock (programs) or on a virtual one (tests). On the
// virtual clock time moves only when told: AdvanceBy runs every timer tick that falls
// due, in time order, at its exact time, so "100 ms later" is exactly 100 ms later and
// costs nothing. While a virtual-clock site lives, tools::Wait on its thread moves the
// clock forward instead of sleeping, and runs no timers (a wait handles no messages).
// Keep one virtual-clock site per thread at a time: destroying one puts the real sleep
// back.
//
// Loop. RunFor and RunUntil run the loop on either clock: posted work and due timer
// ticks, until the time is up, the condition holds or Quit is called. DoEvents handles
// what is waiting right now and returns.
//
// Container. The site records every PropertyChanged notice, carries a settable user
// mode and event freeze, and keeps the control's size. Restore runs a Player's
// ReadProperties with events frozen, as a container does while it restores a control.
//
// Threading: everything on the thread that created the site (its user-interface
// thread), except Post and Quit, which any thread may call.
// Failures: a failure of a timer callback or of posted work reaches the caller of
// DoEvents, AdvanceBy, RunFor or RunUntil; the site stays usable.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/timer_schedule.h"
#include "songvane/site.h"
#include "tools/host_internal.h"

namespace songvane {
class Player;
}

namespace songvane::platform {

enum class Clock { kReal, kVirtual };

class SONGVANE_HOST_INTERNAL HeadlessSite : public Site {
 public:
  explicit HeadlessSite(Clock clock = Clock::kReal);
  ~HeadlessSite() override;
  HeadlessSite(const HeadlessSite&) = delete;
  HeadlessSite& operator=(const HeadlessSite&) = delete;

  // --- Site ---------------------------------------------------------------------
  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  void PropertyChanged(const std::string& name) override;
  bool UserMode() const override { return userMode_; }
  bool EventsFrozen() const override { return eventsFrozen_; }
  // Posted work first, then every timer tick due now (on the virtual clock: due at
  // the current virtual time).
  void DoEvents() override;
  void SetSizeTwips(int32_t width, int32_t height) override;
  int32_t WidthTwips() const override { return width_; }
  int32_t HeightTwips() const override { return height_; }

  // --- Container settings ---------------------------------------------------------
  void SetUserMode(bool userMode) { userMode_ = userMode; }
  void SetEventsFrozen(bool frozen) { eventsFrozen_ = frozen; }
  // Restores the player from the bag with events frozen for the call; afterwards the
  // freeze is as it was before.
  void Restore(Player& player, PropertyBag& bag);

  // Every PropertyChanged notice, oldest first; and an optional handler for each.
  const std::vector<std::string>& PropertyChanges() const { return propertyChanges_; }
  void ClearPropertyChanges() { propertyChanges_.clear(); }
  void SetPropertyChangedHandler(std::function<void(const std::string& name)> handler) {
    propertyChangedHandler_ = std::move(handler);
  }

  // --- Clock and loop -----------------------------------------------------------
  Clock ClockKind() const { return schedule_->IsVirtual() ? Clock::kVirtual : Clock::kReal; }
  // Milliseconds since the site was created (virtual: as advanced so far).
  int64_t NowMs() const { return schedule_->Now(); }
  // Virtual clock: moves time forward by `ms`, handling posted work and running each
  // tick that falls due on the way at its own time. Throws std::logic_error on the
  // real clock.
  void AdvanceBy(int64_t ms);
  // Runs the loop for `ms` (or until Quit). On the virtual clock this is AdvanceBy.
  void RunFor(int64_t ms);
  // Runs the loop until `done()` holds (checked before the first wait and after each
  // piece of work), `timeoutMs` has passed, or Quit is called. True when done() held.
  bool RunUntil(const std::function<bool()>& done, int64_t timeoutMs);
  // Ends the running RunFor/RunUntil (or the next one, when none runs). Any thread.
  void Quit();

  // Queues work for the site's thread; it runs in the next DoEvents or loop pass.
  // Any thread.
  void Post(std::function<void()> work);

 private:
  bool RunPosted();
  void RunDueTimers();
  bool TakeQuit();
  void WaitForWork(int64_t untilMs);

  std::shared_ptr<TimerSchedule> schedule_;
  bool userMode_ = true;
  bool eventsFrozen_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<std::string> propertyChanges_;
  std::function<void(const std::string&)> propertyChangedHandler_;

  std::mutex mutex_;  // guards posted_ and quit_
  std::condition_variable wake_;
  std::vector<std::function<void()>> posted_;
  bool quit_ = false;
};

}  // namespace songvane::platform
