#include <chrono>
#include <thread>

#include "tools/paths.h"

namespace songvane::tools {

namespace {
thread_local WaitFunction t_wait;
}  // namespace

void Wait(int32_t ms) {
  // A negative time waits not at all (never "forever").
  const int32_t duration = ms < 0 ? 0 : ms;
  if (t_wait) return t_wait(duration);
  std::this_thread::sleep_for(std::chrono::milliseconds(duration));
}

void SetWaitFunction(WaitFunction wait) { t_wait = std::move(wait); }

}  // namespace songvane::tools
