// Engine benchmarks. Run: <build>/bin/playback_bench
//   Throughput      real-time factor rendering the same generated module with
//                   libopenmpt's own read loop and with our mixer's Render (lock,
//                   snapshots, gain), in alternating rounds; the ratio is printed at the
//                   end (target: at least 0.95).
//   PlayStatus      ns per MIDASgetPlayStatus while the silent output renders
//                   (target: below 100 ns).
//   FirstFrame      time from starting a play to its first frames handed to the
//                   silent output (target: at most one buffer, 100 ms here);
//   FirstFrameDevice  the same on the default audio device, when there is one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <libopenmpt/libopenmpt.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine_abi/midas_api.h"
#include "fixtures/module_writer.h"
#include "playback/loaded_module.h"
#include "playback/mixer.h"
#include "playback/output.h"

namespace {

using namespace songvane;
constexpr int32_t kRate = 48000;
constexpr size_t kChunk = 1024;

// A busy song: 16 channels, a note on every channel every other row.
const std::string& BusyModulePath() {
  static const std::string path = [] {
    fixtures::Song song;
    song.title = "bench";
    song.channels = 16;
    song.instruments = {{"sq", "sq", fixtures::SquareWave(64, 60), true, 64},
                        {"tri", "tri", fixtures::TriangleWave(64, 90), true, 64},
                        {"sin", "sin", fixtures::SineWave(128, 90), true, 64},
                        {"hit", "hit", fixtures::Noise(4000, 80), false, 64}};
    for (int p = 0; p < 8; ++p) {
      fixtures::Pattern pattern;
      for (int r = 0; r < 64; r += 2) {
        for (int c = 0; c < 16; ++c) {
          pattern.cells.push_back(fixtures::Cell{static_cast<uint8_t>(r), static_cast<uint8_t>(c),
                                                 static_cast<uint8_t>(37 + (r + c * 5 + p) % 36),
                                                 static_cast<uint8_t>(1 + (c % 4)), 40});
        }
      }
      song.patterns.push_back(pattern);
      song.orders.push_back(p);
    }
    const std::string file =
        (std::filesystem::temp_directory_path() / "songvane-bench-busy.xm").string();
    fixtures::WriteFile(file, fixtures::Format::kXm, song);
    return file;
  }();
  return path;
}

std::vector<std::byte> FileBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<std::byte> data;
  std::byte buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  return data;
}

double g_bestRatio = 0, g_totalRatio = 0;

// Both render the same song in step, one second of audio each in turn, so that both
// see the same machine load; the ratio of the best rounds is the least noisy figure.
void Throughput(benchmark::State& state) {
  openmpt::module plain(FileBytes(BusyModulePath()), std::clog,
                        {{"play.at_end", "continue"}, {"seek.sync_samples", "1"}});
  plain.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 100);
  plain.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 0);
  auto module = playback::LoadedModule::Load(BusyModulePath().c_str(),
                                             playback::LoadedModule::AtEnd::kContinue);
  playback::Mixer mixer;
  mixer.SetRate(kRate);
  mixer.Start(module.get(), 1, 0, 0);
  std::vector<float> buf(2 * kChunk);
  using Clock = std::chrono::steady_clock;
  double plainTotal = 0, engineTotal = 0, plainBest = 1e9, engineBest = 1e9;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t done = 0; done < kRate; done += kChunk) {
      if (plain.read_interleaved_stereo(kRate, kChunk, buf.data()) == 0) {
        plain.read_interleaved_stereo(kRate, kChunk, buf.data());
      }
      benchmark::DoNotOptimize(buf.data());
    }
    auto t1 = Clock::now();
    for (size_t done = 0; done < kRate; done += kChunk) {
      mixer.Render(buf.data(), kChunk, playback::Mixer::NowNs());
      benchmark::DoNotOptimize(buf.data());
    }
    auto t2 = Clock::now();
    const double p = std::chrono::duration<double>(t1 - t0).count();
    const double e = std::chrono::duration<double>(t2 - t1).count();
    plainTotal += p;
    engineTotal += e;
    plainBest = std::min(plainBest, p);
    engineBest = std::min(engineBest, e);
  }
  mixer.Stop(1);
  g_bestRatio = plainBest / engineBest;
  g_totalRatio = plainTotal / engineTotal;
  state.counters["libopenmpt_x_realtime"] = 1.0 / plainBest;
  state.counters["engine_x_realtime"] = 1.0 / engineBest;
  state.counters["ratio_best"] = g_bestRatio;
  state.counters["ratio_total"] = g_totalRatio;
}
BENCHMARK(Throughput)->Iterations(200)->Unit(benchmark::kMillisecond);

void PlayStatus(benchmark::State& state) {
  MIDASstartup();
  MIDASsetOption(engine_options::kOutputMode, 1);
  MIDASsetOption(engine_options::kMixBufLen, 20);
  MIDASinit();
  MIDASstartBackgroundPlay(0);
  const int32_t module = MIDASloadModule(BusyModulePath().c_str());
  const int32_t play = MIDASplayModule(module, 1);
  PlayStatusRecord s{};
  for (auto _ : state) {
    MIDASgetPlayStatus(play, &s);
    benchmark::DoNotOptimize(s);
  }
  MIDASstopModule(play);
  MIDASfreeModule(module);
  MIDASstopBackgroundPlay();
  MIDASclose();
}
BENCHMARK(PlayStatus);

// Starts a play and waits for its first frames to reach the output; returns the time
// that took.
double SecondsToFirstFrame(playback::Mixer& mixer, playback::LoadedModule* module,
                           playback::Output& output, int32_t handle) {
  const int64_t t0 = playback::Mixer::NowNs();
  mixer.Start(module, handle, 0, 0);
  output.Wake(true);  // as the engine does after starting the only play
  while (mixer.FirstFrameNs() == 0) std::this_thread::yield();
  return (mixer.FirstFrameNs() - t0) / 1e9;
}

void FirstFrame(benchmark::State& state) {
  auto module = playback::LoadedModule::Load(BusyModulePath().c_str(),
                                             playback::LoadedModule::AtEnd::kContinue);
  playback::Mixer mixer;
  auto output = playback::MakeSilentOutput();
  std::string why;
  if (!output->Open({0, 100}, mixer, why)) {
    state.SkipWithError(why.c_str());
    for (auto _ : state) {
    }
    return;
  }
  mixer.SetRate(output->Rate());
  output->Resume();
  int32_t handle = 0;
  double worstMs = 0;
  for (auto _ : state) {
    const double seconds = SecondsToFirstFrame(mixer, module.get(), *output, ++handle);
    worstMs = std::max(worstMs, seconds * 1000);
    state.SetIterationTime(seconds);
    mixer.Stop(handle);
  }
  state.counters["worst_ms"] = worstMs;
  output->Close();
}
BENCHMARK(FirstFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The same on the default audio device, with a 100 ms buffer (skipped without one).
void FirstFrameDevice(benchmark::State& state) {
  auto module = playback::LoadedModule::Load(BusyModulePath().c_str(),
                                             playback::LoadedModule::AtEnd::kContinue);
  playback::Mixer mixer;
  auto output = playback::MakeSdlOutput();
  std::string why;
  if (!output->Open({0, 100}, mixer, why)) {
    state.SkipWithError(("no audio device: " + why).c_str());
    for (auto _ : state) {
    }
    return;
  }
  output->Resume();
  int32_t handle = 0;
  double worstMs = 0;
  std::vector<double> all;
  for (auto _ : state) {
    const double seconds = SecondsToFirstFrame(mixer, module.get(), *output, ++handle);
    worstMs = std::max(worstMs, seconds * 1000);
    state.SetIterationTime(seconds);
    all.push_back(seconds * 1000);
    mixer.Stop(handle);
  }
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = all[all.size() / 2];
  state.counters["worst_ms"] = worstMs;
  output->Close();
}
BENCHMARK(FirstFrameDevice)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_bestRatio > 0) {
    std::printf("engine / libopenmpt render rate: %.3f (best rounds), %.3f (all rounds)\n",
                g_bestRatio, g_totalRatio);
  }
  return 0;
}
