// A Site without windows, for programs that play without a user interface and for the
// tests of a host.
//
// Clock. The site runs on the real clock (programs) or on a virtual one (tests). On
// the virtual clock time moves only when told: AdvanceBy runs every timer tick that
// falls due, in time order, at its exact time, so "100 ms later" is exactly 100 ms
// later and costs nothing; while such a site lives, the Player's own waits on its
// thread (the steps of a fade-out) move the clock instead of sleeping, and run no
// timers (a wait handles no messages). Keep one virtual-clock site per thread at a
// time: destroying one puts the real sleep back.
//
// Loop. RunFor and RunUntil run the loop on either clock: work posted from other
// threads and due timer ticks (the Player's 100 ms poll among them), until the time is
// up, the condition holds or Quit is called. DoEvents handles what is waiting right
// now and returns.
//
// Container. The site carries the user mode (running, by default) and the event
// freeze of a container, keeps the last PropertyChanged notices and tells a handler of
// each, and keeps the control's size. Restore reads a Player's saved options with events frozen, as
// a container does while it restores a control.
//
// Threading: everything on the thread that created the site (its user-interface
// thread), except Post and Quit, which any thread may call.
// Failures: what a timer callback or posted work throws (a Player event handler, for
// one) reaches the caller of DoEvents, AdvanceBy, RunFor or RunUntil; the site stays
// usable. AdvanceBy throws std::logic_error on the real clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "songvane/export.h"
#include "songvane/site.h"

namespace songvane {

class Player;

class SONGVANE_API HeadlessSite final : public Site {
 public:
  enum class Clock { kReal, kVirtual };

  explicit HeadlessSite(Clock clock = Clock::kReal);
  ~HeadlessSite() override;
  HeadlessSite(const HeadlessSite&) = delete;
  HeadlessSite& operator=(const HeadlessSite&) = delete;

  // --- Site ---------------------------------------------------------------------
  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  void PropertyChanged(const std::string& name) override;
  bool UserMode() const override;
  bool EventsFrozen() const override;
  // Posted work first, then every timer tick due now.
  void DoEvents() override;
  void SetSizeTwips(int32_t width, int32_t height) override;
  int32_t WidthTwips() const override;
  int32_t HeightTwips() const override;
  // What SetWindows and SetWindowToolkit gave; nullptr (the process's own) until then.
  std::shared_ptr<WindowFactory> Windows() const override;
  std::shared_ptr<Toolkit> WindowToolkit() const override;

  // --- Container ------------------------------------------------------------------
  // False while the host is being designed: the Player then shows no message when its
  // engine fails to start and ignores changed settings.
  void SetUserMode(bool userMode);
  // While frozen, the Player skips the delayed report of an engine that failed to
  // start (a container freezes events while it restores a control).
  void SetEventsFrozen(bool frozen);
  // Runs player.ReadProperties(bag) with events frozen; afterwards the freeze is as it
  // was. Throws what the bag throws.
  void Restore(Player& player, PropertyBag& bag);
  // The windows and the toolkit of the Players on this site (nullptr: the process's
  // own). Set them before a Player opens a window.
  void SetWindows(std::shared_ptr<WindowFactory> windows);
  void SetWindowToolkit(std::shared_ptr<Toolkit> toolkit);
  // Called with the key of every option the Player changes (its PropertyChanged
  // notice), so that a host can save it; none by default.
  void SetPropertyChangedHandler(std::function<void(const std::string& name)> handler);
  // The last kKeptPropertyChanges notices, oldest first (a long-running host keeps no
  // more than that), and a way to start afresh.
  static constexpr std::size_t kKeptPropertyChanges = 256;
  const std::vector<std::string>& PropertyChanges() const;
  void ClearPropertyChanges();

  // --- Clock and loop -----------------------------------------------------------
  Clock ClockKind() const;
  // Milliseconds since the site was created (virtual clock: as advanced so far).
  int64_t NowMs() const;
  // Virtual clock only: moves time forward by `ms`, handling posted work and running
  // each tick that falls due on the way at its own time.
  void AdvanceBy(int64_t ms);
  // Runs the loop for `ms` or until Quit. On the virtual clock this is AdvanceBy.
  void RunFor(int64_t ms);
  // Runs the loop until `done()` holds (checked before the first wait and after each
  // piece of work), `timeoutMs` has passed, or Quit is called. True when done() held.
  bool RunUntil(const std::function<bool()>& done, int64_t timeoutMs);
  // Ends the running RunFor or RunUntil (or the next one, when none runs). Any thread.
  void Quit();
  // Queues work for the site's thread; it runs in the next DoEvents or loop pass.
  // Any thread.
  void Post(std::function<void()> work);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace songvane
