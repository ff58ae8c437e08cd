// What one poll costs: binding::GetPlayStatus on a playing module, against the fake
// engine with its call log off. Also counts heap allocations per call (expected 0):
// this program replaces operator new with a counting one.
#include <benchmark/benchmark.h>

#include "binding/binding.h"
#include "support/allocation_counter.h"
#include "support/fake_engine.h"

namespace {

using namespace songvane;

void BM_GetPlayStatus(benchmark::State& state) {
  fake::ScopedFakeEngine engine;
  if (!binding::Load("/bench/song.xm")) state.SkipWithError("load failed");
  binding::GetModuleInfo();
  binding::Play(1);
  fake::SetLogging(false);
  fake::SetPlayStatus(1, 2, 3, 0);
  binding::GetPlayStatus();  // binds the entry point outside the measurement

  const long before = support::g_allocations.load();
  for (auto _ : state) {
    binding::GetPlayStatus();
    benchmark::DoNotOptimize(binding::State().g_Row);
  }
  const long allocations = support::g_allocations.load() - before;
  state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocations) /
                                                         static_cast<double>(state.iterations()));
  if (binding::State().g_Row != 4) state.SkipWithError("wrong row");
}
BENCHMARK(BM_GetPlayStatus);

// The same call with nothing playing: the refusing path (a trace to the discarding sink).
void BM_GetPlayStatusRefused(benchmark::State& state) {
  fake::ScopedFakeEngine engine;
  for (auto _ : state) {
    binding::GetPlayStatus();
    benchmark::DoNotOptimize(binding::State().g_Row);
  }
}
BENCHMARK(BM_GetPlayStatusRefused);

}  // namespace

BENCHMARK_MAIN();
