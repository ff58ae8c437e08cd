// Several plays at once. Run: <build>/bin/multiplay_bench
//   MixTwo          the mixer rendering two plays together against the same two plays
//                   rendered alone, one second of audio each in alternating rounds, in
//                   thread CPU time; prints together / (first alone + second alone) of
//                   the best rounds (target: at most 1.05).
//   PlayStatusOf8   ns per MIDASgetPlayStatus of one play while 8 plays run on the
//                   silent output (target: below 100 ns).
//   AudioThreadAllocations8
//                   heap allocations while 8 plays run on the silent output and the
//                   calling thread only sleeps, and while the mixer renders 8 plays
//                   (target: 0 for both).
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
#include "fixtures/module_writer.h"
#include "playback/loaded_module.h"
#include "playback/mixer.h"
#include "support/allocation_counter.h"

namespace {

using namespace songvane;
constexpr int32_t kRate = 48000;
constexpr int32_t kChunk = 1024;
constexpr int kPlays = 8;

// A busy song of `channels` channels, a note on every channel every other row.
std::string BusyModule(const std::string& name, int channels, int seed) {
  fixtures::Song song;
  song.title = name;
  song.channels = channels;
  song.instruments = {{"sq", "sq", fixtures::SquareWave(64, 60), true, 64},
                      {"tri", "tri", fixtures::TriangleWave(64, 90), true, 64},
                      {"sin", "sin", fixtures::SineWave(128, 90), true, 64},
                      {"hit", "hit", fixtures::Noise(4000, 80, seed), false, 64}};
  for (int p = 0; p < 8; ++p) {
    fixtures::Pattern pattern;
    for (int r = 0; r < 64; r += 2) {
      for (int c = 0; c < channels; ++c) {
        pattern.cells.push_back(
            fixtures::Cell{static_cast<uint8_t>(r), static_cast<uint8_t>(c),
                           static_cast<uint8_t>(37 + (r + c * 5 + p + seed) % 36),
                           static_cast<uint8_t>(1 + (c % 4)), 40});
      }
    }
    song.patterns.push_back(pattern);
    song.orders.push_back(p);
  }
  const std::string file =
      (std::filesystem::temp_directory_path() / ("songvane-bench-" + name + ".xm")).string();
  fixtures::WriteFile(file, fixtures::Format::kXm, song);
  return file;
}

const std::string& First() {
  static const std::string path = BusyModule("multi-a", 16, 1);
  return path;
}
const std::string& Second() {
  static const std::string path = BusyModule("multi-b", 12, 7);
  return path;
}

std::unique_ptr<playback::LoadedModule> Load(const std::string& path) {
  return playback::LoadedModule::Load(path.c_str(), playback::LoadedModule::AtEnd::kContinue);
}

double g_mixRatio = 0;
long g_engineAllocations = -1, g_mixerAllocations = -1;

void MixTwo(benchmark::State& state) {
  auto a1 = Load(First()), b1 = Load(Second()), a2 = Load(First()), b2 = Load(Second());
  playback::Mixer aloneA, aloneB, together;
  for (auto* m : {&aloneA, &aloneB, &together}) m->SetRate(kRate);
  aloneA.Start(a1.get(), 1, 0, 0);
  aloneB.Start(b1.get(), 2, 0, 0);
  together.Start(a2.get(), 1, 0, 0);
  together.Start(b2.get(), 2, 0, 0);
  std::vector<float> buf(2 * kChunk);
  // The thread's CPU time, so that being preempted on a busy machine is not counted.
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  auto second = [&](playback::Mixer& m) {
    const double t0 = cpu();
    for (int32_t done = 0; done < kRate; done += kChunk) {
      m.Render(buf.data(), kChunk, playback::Mixer::NowNs());
      benchmark::DoNotOptimize(buf.data());
    }
    return cpu() - t0;
  };
  double bestA = 1e9, bestB = 1e9, bestTogether = 1e9;
  for (auto _ : state) {
    bestA = std::min(bestA, second(aloneA));
    bestB = std::min(bestB, second(aloneB));
    bestTogether = std::min(bestTogether, second(together));
  }
  g_mixRatio = bestTogether / (bestA + bestB);
  state.counters["alone_a_ms"] = bestA * 1000;
  state.counters["alone_b_ms"] = bestB * 1000;
  state.counters["together_ms"] = bestTogether * 1000;
  state.counters["together_over_sum"] = g_mixRatio;
}
BENCHMARK(MixTwo)->Iterations(150)->Unit(benchmark::kMillisecond);

// The engine opened on the silent output with `kPlays` plays running.
struct EightPlays {
  EightPlays() {
    MIDASstartup();
    MIDASsetOption(engine_options::kOutputMode, 1);
    MIDASsetOption(engine_options::kMixBufLen, 20);
    MIDASinit();
    MIDASstartBackgroundPlay(0);
    for (int i = 0; i < kPlays; ++i) {
      modules.push_back(MIDASloadModule((i % 2 ? Second() : First()).c_str()));
      plays.push_back(MIDASplayModule(modules.back(), 1));
    }
  }
  ~EightPlays() {
    for (int32_t p : plays) MIDASstopModule(p);
    for (int32_t m : modules) MIDASfreeModule(m);
    MIDASstopBackgroundPlay();
    MIDASclose();
  }
  bool AllRun() const {
    PlayStatusRecord s{};
    for (int32_t p : plays) {
      if (p <= 0 || MIDASgetPlayStatus(p, &s) != 1) return false;
    }
    return true;
  }
  std::vector<int32_t> modules, plays;
};

void PlayStatusOf8(benchmark::State& state) {
  EightPlays engine;
  if (!engine.AllRun()) state.SkipWithError("the eight plays did not start");
  const int32_t play = engine.plays[kPlays / 2];
  PlayStatusRecord s{};
  for (auto _ : state) {
    MIDASgetPlayStatus(play, &s);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlayStatusOf8);

void AudioThreadAllocations8(benchmark::State& state) {
  for (auto _ : state) {
    {
      EightPlays engine;
      // Past the start of every play, then a second of rendering with this thread
      // asleep: whatever is allocated meanwhile, the audio thread allocated.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const long before = support::g_allocations.load();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      g_engineAllocations = support::g_allocations.load() - before;
      if (!engine.AllRun()) state.SkipWithError("the eight plays did not run");
    }
    std::vector<std::unique_ptr<playback::LoadedModule>> modules;
    playback::Mixer mixer;
    mixer.SetRate(kRate);
    for (int i = 0; i < kPlays; ++i) {
      modules.push_back(Load(i % 2 ? Second() : First()));
      mixer.Start(modules.back().get(), i + 1, 0, 0);
    }
    std::vector<float> buf(2 * 4096);
    mixer.Render(buf.data(), 4096, playback::Mixer::NowNs());
    const long before = support::g_allocations.load();
    for (int block = 0; block < 50; ++block) {
      mixer.Render(buf.data(), 4096, playback::Mixer::NowNs());
    }
    g_mixerAllocations = support::g_allocations.load() - before;
  }
  state.counters["engine_audio_thread_allocations"] = static_cast<double>(g_engineAllocations);
  state.counters["mixer_render_allocations"] = static_cast<double>(g_mixerAllocations);
}
BENCHMARK(AudioThreadAllocations8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_mixRatio > 0) {
    std::printf("two plays mixed / sum of each alone: %.3f (best rounds)\n", g_mixRatio);
  }
  if (g_engineAllocations >= 0) {
    std::printf("allocations with 8 plays: %ld on the running engine, %ld in 50 mixer renders\n",
                g_engineAllocations, g_mixerAllocations);
  }
  return 0;
}
