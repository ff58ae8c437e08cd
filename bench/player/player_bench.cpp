// Also: ShowLoad filling the play list from a choice of tens of thousands of files.
//
// A poll tick of a playing Player whose figures do not change: one timer tick of the
// headless site's virtual clock, the poll, one engine status read (the recording fake
// engine with its log off), four comparisons and no event. Also counts the heap
// allocations made while ticking: there must be none, or the benchmark fails.
#include <benchmark/benchmark.h>

#include "companions/recording_message_service.h"
#include "scripted/scripted_dialogs.h"
#include "songvane/headless_site.h"
#include "songvane/memory_helper.h"
#include "songvane/player.h"
#include "support/allocation_counter.h"
#include "support/fake_engine.h"
#include "support/player_harness.h"

namespace {

using namespace songvane;

// Counts events, so that the run can show none was raised.
class CountingSink : public PlayerEvents {
 public:
  long events = 0;
  void PositionChange(int32_t&) override { ++events; }
  void PatternChange(int32_t&) override { ++events; }
  void RowChange(int32_t&) override { ++events; }
  void ModuleRestart() override { ++events; }
};

// A Helper in memory, a MessageService that records, no file dialog or shell.
void RegisterBenchCompanions(ComponentRegistry& registry) {
  auto helper = std::make_shared<MemoryHelper>();
  registry.Register<Helper>(class_names::kHelper, [helper] { return helper; });
  registry.Register<MessageService>(class_names::kMessageService, [] {
    return std::make_shared<companions::RecordingMessageService>();
  });
  support::RegisterNoFileCompanions(registry);
}

void BM_PollTickUnchanged(benchmark::State& state) {
  fake::ScopedFakeEngine engine;
  auto site = std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  ComponentRegistry registry;
  RegisterBenchCompanions(registry);
  Player player(site, registry);
  CountingSink sink;
  player.Connect(&sink);
  if (!player.Load("/m/bench.xm") || !player.IsPlaying()) {
    state.SkipWithError("the module does not play");
    return;
  }
  fake::SetLogging(false);
  site->AdvanceBy(100);  // the first tick after Play
  sink.events = 0;

  const long before = support::g_allocations.load();
  for (auto _ : state) site->AdvanceBy(100);  // exactly one tick of timMain
  const long allocations = support::g_allocations.load() - before;

  state.counters["allocs/tick"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["events"] = static_cast<double>(sink.events);
  if (allocations != 0) state.SkipWithError("the poll tick allocated");
  if (sink.events != 0) state.SkipWithError("the poll tick raised an event");
  fake::SetLogging(true);
}
BENCHMARK(BM_PollTickUnchanged);

// ShowLoad with a choice of many files: the dialog's answer fills the play list and the
// first file loads (the fake engine). Each file is read from the dialog on its own, so
// the time grows with the number of files, not with its square.
void BM_ShowLoadFillsThePlayList(benchmark::State& state) {
  fake::ScopedFakeEngine engine;
  fake::SetLogging(false);
  auto site = std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  ComponentRegistry registry;
  RegisterBenchCompanions(registry);
  auto answers = std::make_shared<scripted::AnswerQueue>();
  registry.Register<FileDialog>(class_names::kFileDialog, [answers] {
    return std::make_shared<scripted::ScriptedFileDialog>(answers);
  });
  std::vector<std::string> files;
  for (int64_t i = 0; i < state.range(0); ++i)
    files.push_back("/music/a folder of modules/song " + std::to_string(i) + ".xm");
  Player player(site, registry);
  player.SetAllowMultiOpen(true);
  for (auto _ : state) {
    answers->Push({"open", files, {}, {}, {}, ""});
    if (!player.ShowLoad() || player.FileList()->Count() != state.range(0)) {
      state.SkipWithError("the play list was not filled");
      break;
    }
  }
  state.counters["files"] = static_cast<double>(state.range(0));
  fake::SetLogging(true);
}
BENCHMARK(BM_ShowLoadFillsThePlayList)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
