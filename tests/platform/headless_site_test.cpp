// The headless site: timers on the virtual and the real clock, the wait that only
// moves the clock, posted work from other threads, and the container settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory_property_bag.h"
#include "songvane/error.h"
#include "songvane/headless_site.h"
#include "tools/paths.h"

namespace songvane::platform {
namespace {

using Clock = HeadlessSite::Clock;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records "<name>@<time>" for every tick.
struct TickLog {
  HeadlessSite& site;
  std::vector<std::string> ticks;
  // The callback captures this and reads the clock when it runs, so the log must stay in place and
  // outlive the ticks; the tests declare it before their timers.
  std::function<void()> Recorder(std::string name) {
    return [this, name] { ticks.push_back(name + "@" + std::to_string(site.NowMs())); };
  }
};

TEST(HeadlessSiteTest, VirtualTimersTickAtTheirExactTimesInTimeOrder) {
  HeadlessSite site(Clock::kVirtual);
  TickLog log{site, {}};
  auto a = site.CreateTimer(log.Recorder("a"));
  auto b = site.CreateTimer(log.Recorder("b"));
  EXPECT_FALSE(a->Enabled());
  EXPECT_EQ(a->Interval(), 0);
  a->SetInterval(100);
  b->SetInterval(30);
  a->SetEnabled(true);
  b->SetEnabled(true);
  site.AdvanceBy(99);
  EXPECT_THAT(log.ticks, ElementsAre("b@30", "b@60", "b@90"));
  // The end of the span is included: 99 + 21 = 120, and b's tick due at exactly 120 runs.
  site.AdvanceBy(21);
  EXPECT_THAT(log.ticks, ElementsAre("b@30", "b@60", "b@90", "a@100", "b@120"));
  b->SetInterval(80);  // a fresh interval from now (120)
  log.ticks.clear();
  site.AdvanceBy(80);
  EXPECT_THAT(log.ticks, ElementsAre("a@200", "b@200"));  // a tie goes in creation order
  EXPECT_EQ(site.NowMs(), 200);
}

TEST(HeadlessSiteTest, EnablingStartsAFreshIntervalAndZeroNeverTicks) {
  HeadlessSite site(Clock::kVirtual);
  TickLog log{site, {}};
  auto t = site.CreateTimer(log.Recorder("t"));
  t->SetInterval(100);
  t->SetEnabled(true);
  site.AdvanceBy(50);
  t->SetEnabled(true);  // already running: no restart
  // Had the second enable restarted the interval, the tick would come at 150 and not at 100.
  site.AdvanceBy(50);
  EXPECT_THAT(log.ticks, ElementsAre("t@100"));
  t->SetEnabled(false);
  // Time spent disabled earns no credit: the clock goes from 100 to 600, and a full interval from
  // there gives 700.
  site.AdvanceBy(500);
  t->SetEnabled(true);
  site.AdvanceBy(100);
  EXPECT_THAT(log.ticks, ElementsAre("t@100", "t@700"));
  t->SetInterval(0);
  site.AdvanceBy(1000);
  EXPECT_EQ(log.ticks.size(), 2u);
}

TEST(HeadlessSiteTest, AWaitMovesTheVirtualClockWithoutRunningTimers) {
  HeadlessSite site(Clock::kVirtual);
  TickLog log{site, {}};
  auto t = site.CreateTimer(log.Recorder("t"));
  t->SetInterval(100);
  t->SetEnabled(true);
  // Wait is given no site, yet it moves this one's clock; the ten due times from 100 to 1000 pass
  // without a tick.
  tools::Wait(1050);
  EXPECT_EQ(site.NowMs(), 1050);
  EXPECT_THAT(log.ticks, IsEmpty());
  // The missed ticks are not caught up: one tick, then the usual interval.
  site.DoEvents();
  // The next interval counts from the late tick, 1050 + 100 = 1150, not from the old due times,
  // which would give 1100.
  site.AdvanceBy(100);
  EXPECT_THAT(log.ticks, ElementsAre("t@1050", "t@1150"));
}

TEST(HeadlessSiteTest, ATickThatWaitsDoesNotTickAgainForTheTimeItSlept) {
  HeadlessSite site(Clock::kVirtual);
  TickLog log{site, {}};
  auto recorder = log.Recorder("t");
  auto t = site.CreateTimer([&] {
    // Recorded before the wait, so the log shows when a tick began. The first begins at 100 and
    // sleeps to 350, past the due times 200 and 300, which become one tick at 350. That one sleeps
    // to 600, beyond the target of 400, so no third tick follows.
    recorder();
    tools::Wait(250);
  });
  t->SetInterval(100);
  t->SetEnabled(true);
  site.AdvanceBy(400);
  EXPECT_THAT(log.ticks, ElementsAre("t@100", "t@350"));
}

TEST(HeadlessSiteTest, TimersMayBeDestroyedInTheirOwnTickAndOutliveTheSite) {
  auto site = std::make_unique<HeadlessSite>(Clock::kVirtual);
  std::unique_ptr<Timer> self;
  int ticks = 0;
  self = site->CreateTimer([&] {
    ++ticks;
    // Destroys the timer while its own callback is running, so the site must not need the timer
    // once the callback returns. An interval of 10 over 100 ms would otherwise give ten ticks.
    self.reset();
  });
  self->SetInterval(10);
  self->SetEnabled(true);
  site->AdvanceBy(100);
  EXPECT_EQ(ticks, 1);
  auto survivor = site->CreateTimer([] {});
  site.reset();
  survivor->SetEnabled(true);  // the schedule is still there
  survivor.reset();
}

TEST(HeadlessSiteTest, AFailingTickReachesTheCallerAndTheSiteGoesOn) {
  HeadlessSite site(Clock::kVirtual);
  int ticks = 0;
  auto t = site.CreateTimer([&] {
    if (++ticks == 1) throw Error(5, "tick", "failed");
  });
  t->SetInterval(100);
  t->SetEnabled(true);
  // The exception leaves through AdvanceBy with the clock at 100 and the timer still enabled, so
  // the next 100 ms bring the second tick at 200.
  EXPECT_THROW(site.AdvanceBy(100), Error);
  site.AdvanceBy(100);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(site.NowMs(), 200);
}

TEST(HeadlessSiteTest, RealClockLoopRunsPostedWorkFromOtherThreadsAndQuits) {
  HeadlessSite site(Clock::kReal);
  const auto owner = std::this_thread::get_id();
  std::atomic<int> done{0};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      site.Post([&] {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        ++done;
      });
  });
  // An EXPECT, not an ASSERT: returning early with the worker still joinable would end the process
  // in std::thread's destructor.
  EXPECT_TRUE(site.RunUntil([&] { return done == 3; }, 10000));
  worker.join();

  int ticks = 0;
  auto t = site.CreateTimer([&] { ++ticks; });
  t->SetInterval(1);
  t->SetEnabled(true);
  EXPECT_TRUE(site.RunUntil([&] { return ticks >= 3; }, 10000));

  // Nothing makes the Quit wait for RunFor to begin, so it may arrive before the loop does.
  std::thread quitter([&] { site.Quit(); });
  site.RunFor(60000);  // ends at the Quit, not after a minute
  quitter.join();
  EXPECT_FALSE(site.RunUntil([] { return false; }, 1));
}

TEST(HeadlessSiteTest, AdvanceByNeedsTheVirtualClock) {
  HeadlessSite site(Clock::kReal);
  EXPECT_THROW(site.AdvanceBy(10), std::logic_error);
}

TEST(HeadlessSiteTest, VirtualRunUntilStepsToTheTickThatMakesItTrue) {
  HeadlessSite site(Clock::kVirtual);
  int ticks = 0;
  auto t = site.CreateTimer([&] { ++ticks; });
  t->SetInterval(100);
  t->SetEnabled(true);
  // Stops at the third tick, 3 * 100 = 300, without using up the limit of 1000. The second call
  // never sees its condition met and runs its whole limit, 300 + 250 = 550, past the last tick at
  // 500.
  EXPECT_TRUE(site.RunUntil([&] { return ticks == 3; }, 1000));
  EXPECT_EQ(site.NowMs(), 300);
  EXPECT_FALSE(site.RunUntil([&] { return ticks == 100; }, 250));
  EXPECT_EQ(site.NowMs(), 550);
}

TEST(HeadlessSiteTest, ContainerSettingsAndNotices) {
  HeadlessSite site;
  EXPECT_TRUE(site.UserMode());
  EXPECT_FALSE(site.EventsFrozen());
  site.SetUserMode(false);
  site.SetEventsFrozen(true);
  EXPECT_FALSE(site.UserMode());
  EXPECT_TRUE(site.EventsFrozen());
  std::vector<std::string> seen;
  site.SetPropertyChangedHandler([&](const std::string& n) { seen.push_back(n); });
  site.PropertyChanged("AutoPlay");
  // A repeated name is not merged: the site's record and the handler both get it twice.
  site.PropertyChanged("AutoPlay");
  EXPECT_THAT(site.PropertyChanges(), ElementsAre("AutoPlay", "AutoPlay"));
  EXPECT_EQ(seen, site.PropertyChanges());
  site.SetSizeTwips(585, 615);
  EXPECT_EQ(site.WidthTwips(), 585);
  EXPECT_EQ(site.HeightTwips(), 615);
}

TEST(MemoryPropertyBagTest, ReadsDefaultsHoldsWritesAndFailsWhenTold) {
  MemoryPropertyBag bag;
  EXPECT_EQ(bag.ReadProperty("A", -1), -1);
  bag.WriteProperty("A", 0, -1);
  EXPECT_EQ(bag.ReadProperty("A", -1), 0);
  // Naming a property limits the failure to it, so A still reads; the later call without a name
  // makes A fail too.
  bag.FailReads(true, "B");
  EXPECT_EQ(bag.ReadProperty("A", -1), 0);
  EXPECT_THROW(bag.ReadProperty("B", 0), Error);
  bag.FailReads(true);
  EXPECT_THROW(bag.ReadProperty("A", 0), Error);
  bag.FailWrites(true);
  EXPECT_THROW(bag.WriteProperty("A", 5, 0), Error);
  // The refused write leaves the stored 0 in place, and Get still answers while reads are set to
  // fail.
  EXPECT_EQ(bag.Get("A"), 0);
  // Failed reads are listed too, B and the last A among them, but the Get is not.
  EXPECT_THAT(bag.Reads(), ElementsAre("A", "A", "A", "B", "A"));
}

}  // namespace
}  // namespace songvane::platform
