/*
 * Spreads numbered jobs over threads while the caller hears of them in order. Workers draw slots
 * from an atomic counter and mark each finished job in a shared array under a mutex; the calling
 * thread waits for the next unreported mark, then calls finished without holding the lock.
 */
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace songvane::cli {

namespace {
// How often the caller's `idle` runs while it waits (the progress display).
constexpr auto kIdleInterval = std::chrono::milliseconds(100);
}  // namespace

unsigned DefaultWorkers() { return std::max(1u, std::thread::hardware_concurrency()); }

void RunInOrder(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job,
                const std::function<void(std::size_t)>& finished, const std::function<void()>& idle,
                const std::vector<std::size_t>& startOrder) {
  // The clamp below needs an upper bound of at least 1.
  if (count == 0) return;
  // Eight workers for three jobs become three, and zero becomes one.
  workers = static_cast<unsigned>(std::clamp<std::size_t>(workers, 1, count));
  std::vector<char> done(count, 0);
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<std::size_t> next{0};

  auto work = [&] {
    for (std::size_t slot = next++; slot < count; slot = next++) {
      const std::size_t index = startOrder.size() == count ? startOrder[slot] : slot;
      job(index);
      {
        // Setting the mark under the lock means the caller cannot miss the wake-up between its
        // check and its sleep, and sees what the job wrote.
        std::lock_guard<std::mutex> lock(mutex);
        done[index] = 1;
      }
      changed.notify_one();
    }
  };

  std::vector<std::thread> threads;
  // One worker with nothing to show while it waits: the jobs run on this thread.
  if (workers == 1 && !idle && startOrder.empty()) {
    for (std::size_t index = 0; index < count; ++index) {
      job(index);
      finished(index);
    }
    return;
  }
  threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);

  for (std::size_t reported = 0; reported < count;) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, kIdleInterval, [&] { return done[reported] != 0; });
      if (!done[reported]) {
        // Released so that workers can record finished jobs while idle runs.
        lock.unlock();
        if (idle) idle();
        continue;
      }
    }
    finished(reported++);
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace songvane::cli
