// One song after another. Run: <build>/bin/transition_bench
//   CrossfadeCpu   the mixer rendering one second inside a crossfade (two plays, each
//                  through its equal-power gain) against the outgoing song's play alone
//                  and against the same two plays mixed without a fade, and one play
//                  with the next song primed and waiting (what a gapless list renders
//                  nearly all the time) against it alone, in thread CPU time, best of
//                  the rounds; prints the ratios.
//   JoinGap        the time from a song's end (as heard) to the next song's first frame
//                  (as heard) on the running engine with silent output: the next song
//                  primed with SONGVANEplayModuleAfter (gapless), against a host that
//                  polls every 100 ms as the Player does and then loads and starts the
//                  next song. Median of the rounds, in ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "engine_abi/midas_api.h"
#include "engine_abi/songvane_api.h"
#include "fixtures/module_writer.h"
#include "playback/loaded_module.h"
#include "playback/mixer.h"

namespace {

using namespace songvane;
constexpr int32_t kRate = 48000;
constexpr int32_t kChunk = 1024;

std::string Write(const std::string& name, const fixtures::Song& song) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("songvane-bench-" + name + ".xm")).string();
  fixtures::WriteFile(file, fixtures::Format::kXm, song);
  return file;
}

// The dense 16-channel song (about 61 s) and a short one (about 2 s).
const std::string& Dense() {
  static const std::string path = Write("transition-dense", fixtures::DenseSong());
  return path;
}
const std::string& Short(int which) {
  static const std::string a = Write("transition-a", fixtures::ShortSong(4, 16, 3));
  static const std::string b = Write("transition-b", fixtures::ShortSong(4, 16, 3));
  return which == 0 ? a : b;
}

std::unique_ptr<playback::LoadedModule> Load(const std::string& path) {
  return playback::LoadedModule::Load(path.c_str(), playback::LoadedModule::AtEnd::kContinue);
}

double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double RenderSecond(playback::Mixer& mixer, std::vector<float>& buf) {
  const double t0 = ThreadCpu();
  for (int32_t done = 0; done < kRate; done += kChunk) {
    mixer.Render(buf.data(), kChunk, 0);
    benchmark::DoNotOptimize(buf.data());
  }
  return ThreadCpu() - t0;
}

double g_fadeOverOne = 0, g_fadeOverTwo = 0, g_waitingOverOne = 0;

void CrossfadeCpu(benchmark::State& state) {
  std::vector<float> buf(2 * kChunk);
  double bestOne = 1e9, bestTwo = 1e9, bestFade = 1e9, bestWaiting = 1e9;
  for (auto _ : state) {
    auto a1 = Load(Dense()), a2 = Load(Dense()), b2 = Load(Dense()), a3 = Load(Dense()),
         b3 = Load(Dense()), a4 = Load(Dense()), b4 = Load(Dense());
    playback::Mixer one, two, fade, waiting;
    for (auto* m : {&one, &two, &fade, &waiting}) m->SetRate(kRate);
    waiting.Start(a4.get(), 1, 0, 0);
    waiting.StartAfter(b4.get(), 2, 1, 0, 0, 0);
    bestWaiting = std::min(bestWaiting, RenderSecond(waiting, buf));
    one.Start(a1.get(), 1, 0, 0);
    two.Start(a2.get(), 1, 0, 0);
    two.Start(b2.get(), 2, 0, 0);
    fade.Start(a3.get(), 1, 0, 0);
    // A crossfade of the longest kind, so that the measured second lies inside it.
    fade.StartAfter(b3.get(), 2, 1, 30000, 0, 0);
    // Into the song's second half, where the crossing runs.
    bestOne = std::min(bestOne, RenderSecond(one, buf));
    for (int s = 0; s < 40; ++s) {
      for (auto* m : {&one, &two, &fade}) RenderSecond(*m, buf);
    }
    bestOne = std::min(bestOne, RenderSecond(one, buf));
    bestTwo = std::min(bestTwo, RenderSecond(two, buf));
    bestFade = std::min(bestFade, RenderSecond(fade, buf));
    if (fade.Waiting(2)) state.SkipWithError("the crossfade had not begun");
  }
  g_fadeOverOne = bestFade / bestOne;
  g_fadeOverTwo = bestFade / bestTwo;
  g_waitingOverOne = bestWaiting / bestOne;
  state.counters["one_play_ms"] = bestOne * 1000;
  state.counters["two_plays_ms"] = bestTwo * 1000;
  state.counters["crossfade_ms"] = bestFade * 1000;
  state.counters["one_waiting_ms"] = bestWaiting * 1000;
}
BENCHMARK(CrossfadeCpu)->Iterations(5)->Unit(benchmark::kMillisecond);

// The engine opened on the silent output.
struct SilentEngine {
  SilentEngine() {
    MIDASstartup();
    MIDASsetOption(engine_options::kOutputMode, 1);
    MIDASsetOption(engine_options::kMixBufLen, 20);
    MIDASinit();
    MIDASstartBackgroundPlay(0);
  }
  ~SilentEngine() {
    MIDASstopBackgroundPlay();
    MIDASclose();
  }
};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int32_t Loops(int32_t play) {
  PlayStatusRecord s{};
  return MIDASgetPlayStatus(play, &s) == 1 ? s.songLoopCount : -1;
}

// One join: the first song plays to its end; returns the ms between its end being
// heard and the next song's first frame being heard. Both are watched every 0.2 ms.
double JoinOnce(bool gapless) {
  const int32_t a = MIDASloadModule(Short(0).c_str());
  const int32_t b = MIDASloadModule(Short(1).c_str());
  const int32_t first = MIDASplayModule(a, 1);
  int32_t next = gapless ? SONGVANEplayModuleAfter(b, first, 0) : 0;
  int64_t endNs = 0, nextNs = 0, lastPollNs = NowNs();
  const int64_t limit = NowNs() + 20'000'000'000;
  while (NowNs() < limit && nextNs == 0) {
    if (endNs == 0 && Loops(first) >= 1) endNs = NowNs();
    if (!gapless && next == 0 && NowNs() - lastPollNs >= 100'000'000) {
      // The host's poll, every 100 ms: at the end it loads and starts the next song.
      lastPollNs = NowNs();
      if (Loops(first) >= 1) {
        MIDASstopModule(first);
        MIDASfreeModule(b);
        next = MIDASplayModule(MIDASloadModule(Short(1).c_str()), 1);
      }
    }
    int64_t ms = 0;
    if (next > 0 && SONGVANEgetPlayTime(next, &ms) == 1 && ms > 0) nextNs = NowNs();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  MIDASstopModule(first);
  MIDASstopModule(next);
  MIDASfreeModule(a);
  MIDASfreeModule(b);
  if (endNs == 0 || nextNs == 0) return -1;
  // The play time counts from the end of the first 10 ms chunk heard: take that off.
  return std::max(0.0, static_cast<double>(nextNs - endNs) / 1e6 - 10.0);
}

double g_gaplessMs = -1, g_pollingMs = -1;

void JoinGap(benchmark::State& state) {
  SilentEngine engine;
  std::vector<double> gapless, polling;
  for (auto _ : state) {
    gapless.push_back(JoinOnce(true));
    polling.push_back(JoinOnce(false));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
  };
  g_gaplessMs = median(gapless);
  g_pollingMs = median(polling);
  state.counters["gapless_ms"] = g_gaplessMs;
  state.counters["polling_host_ms"] = g_pollingMs;
}
BENCHMARK(JoinGap)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_fadeOverOne > 0) {
    std::printf(
        "a crossfade's second: %.2f x one play, %.3f x the same two plays unfaded; "
        "one play with the next one waiting: %.3f x one play alone\n",
        g_fadeOverOne, g_fadeOverTwo, g_waitingOverOne);
  }
  if (g_gaplessMs >= 0) {
    std::printf(
        "from a song's end to the next one's first frame, as heard: %.1f ms gapless, "
        "%.1f ms for a host that polls every 100 ms and then loads (median)\n",
        g_gaplessMs, g_pollingMs);
  }
  return 0;
}
