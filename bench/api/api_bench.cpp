// Prints, side by side in one run:
//   - the Renderer (16-bit and float) against a bare libopenmpt read loop of the same
//     format on the same module and settings (48 kHz stereo, default interpolation),
//     rounds alternating, medians and their ratio;
//   - the cost of ElapsedMs, ChannelLevels and MasterLevels on a playing Player (real
//     engine, silent output) and the heap allocations they make (there must be none).
// Usage: api_bench [module]   (default: a generated 60 s song)
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "companions/recording_message_service.h"
#include "fixtures/module_writer.h"
#include "songvane/headless_site.h"
#include "songvane/memory_helper.h"
#include "songvane/player.h"
#include "songvane/renderer.h"
#include "support/allocation_counter.h"
#include "support/player_harness.h"

namespace {

using namespace songvane;
using Clock = std::chrono::steady_clock;
// Counted in stereo frames, so the buffers below hold twice as many samples.
constexpr size_t kBlock = 4096;
constexpr int kRate = 48000;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The clock starts after the buffer is allocated but before the module is built, so parsing counts
// as well as rendering. The elapsed time is taken before the module is destroyed. The loop ends
// when a read returns 0 frames.
template <class Sample>
double Bare(const std::vector<char>& bytes, size_t& frames) {
  std::vector<Sample> buffer(2 * kBlock);
  const auto t0 = Clock::now();
  openmpt::module m(bytes);
  frames = 0;
  while (size_t got = m.read_interleaved_stereo(kRate, kBlock, buffer.data())) frames += got;
  return Seconds(t0);
}

// Mirrors Bare step by step so that the two times can be compared: same block size, same buffer
// and construction inside the timed part. Changing what one of them times means changing the
// other. Renderer starts from a path, where Bare gets bytes already in memory.
template <class Sample>
double Ours(const std::string& path, size_t& frames) {
  std::vector<Sample> buffer(2 * kBlock);
  const auto t0 = Clock::now();
  Renderer r(path);
  frames = 0;
  while (size_t got = r.Read(buffer.data(), kBlock)) frames += got;
  return Seconds(t0);
}

// Takes its own copy because sorting reorders it, and needs at least one value. With the 11 rounds
// used here it picks the sixth smallest; an even count would give the upper of the two middle
// values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class Sample>
void CompareRender(const char* format, const std::string& path, const std::vector<char>& bytes) {
  std::vector<double> bare, ours;
  size_t bareFrames = 0, ourFrames = 0;
  for (int round = 0; round < 11; ++round) {
    // Running the two in turn spreads a slow spell of the machine over both series. The frame
    // counts are overwritten each round, so those printed come from the last one.
    bare.push_back(Bare<Sample>(bytes, bareFrames));
    ours.push_back(Ours<Sample>(path, ourFrames));
  }
  const double b = Median(bare), o = Median(ours);
  // The speed ratio is bare time over Renderer time, so above 1 means that Renderer is faster: 120
  // ms against 100 ms prints 1.200. The real-time factor divides the audio's seconds by the time
  // taken, so 480000 frames in 0.1 s is 100x.
  std::printf(
      "render %-6s bare libopenmpt %.1f ms (%zu frames, %.0fx real time), Renderer %.1f ms "
      "(%zu frames, %.0fx): speed ratio %.3f\n",
      format, b * 1e3, bareFrames, bareFrames / double(kRate) / b, o * 1e3, ourFrames,
      ourFrames / double(kRate) / o, b / o);
}

// The callable is a template parameter, so no std::function call is added to the cost being
// measured.
template <class F>
void Time(const char* what, F&& read) {
  constexpr long kCalls = 2'000'000;
  for (int i = 0; i < 1000; ++i) read();  // warm: the entry points are bound
  // Read after the warm-up calls, so that what they allocate is not charged to the measured ones.
  const long before = support::g_allocations.load();
  const auto t0 = Clock::now();
  for (long i = 0; i < kCalls; ++i) read();
  // Loop overhead is included. A total of 0.1 s over the two million calls comes to 50 ns each.
  const double ns = Seconds(t0) * 1e9 / kCalls;
  const long allocations = support::g_allocations.load() - before;
  std::printf("%-40s %6.1f ns a call, %ld allocations in %ld calls\n", what, ns, allocations,
              kCalls);
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = std::filesystem::temp_directory_path() / "songvane-api-bench";
  std::filesystem::create_directories(dir);
  std::string path = argc > 1 ? argv[1] : (dir / "long.xm").string();
  if (argc <= 1) {
    // 20 positions of 64 rows at speed 6, tempo 125: 61 s, four channels.
    fixtures::Song song = fixtures::ShortSong(20, 64, 6, 125);
    // Adds a cell on every fourth row for channels 1 to 3, 48 to a pattern, with notes rising from
    // 38 to 55.
    for (auto& p : song.patterns) {
      for (int row = 0; row < 64; row += 4)
        for (uint8_t ch = 1; ch < 4; ++ch)
          p.cells.push_back(
              {static_cast<uint8_t>(row), ch, static_cast<uint8_t>(37 + row / 4 + ch), 1});
    }
    fixtures::WriteFile(path, fixtures::Format::kXm, song);
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::printf("module %s\n", path.c_str());
  CompareRender<int16_t>("int16", path, bytes);
  CompareRender<float>("float", path, bytes);

  auto site = std::make_shared<HeadlessSite>();
  ComponentRegistry registry;
  auto helper = std::make_shared<MemoryHelper>();
  helper->SetOutputMode(1);
  // The lambda shares ownership of the one helper set up above, so each request gets that same
  // object with its output mode. The message service below is made anew per request instead.
  registry.Register<Helper>(class_names::kHelper, [helper] { return helper; });
  registry.Register<MessageService>(class_names::kMessageService, [] {
    return std::make_shared<companions::RecordingMessageService>();
  });
  support::RegisterNoFileCompanions(registry);
  Player player(site, registry);
  if (!player.Load(path)) {
    std::fprintf(stderr, "cannot load %s\n", path.c_str());
    return 1;
  }
  site->RunFor(300);  // something heard
  float levels[64];
  float left = 0, right = 0;
  // Writing each result to a volatile keeps the compiler from dropping calls whose values are
  // otherwise unused.
  volatile int64_t sink = 0;
  Time("Player::ElapsedMs", [&] { sink = sink + player.ElapsedMs(); });
  Time("Player::ChannelLevels (4 channels)",
       [&] { sink = sink + static_cast<int64_t>(player.ChannelLevels(levels, 64)); });
  Time("Player::MasterLevels", [&] {
    player.MasterLevels(left, right);
    sink = sink + (left > 0 ? 1 : 0);
  });
  // The levels are what the last timed calls left behind, while the elapsed time is read afresh.
  std::printf("heard at the end: %lld ms, master %.3f / %.3f, channel 0 %.3f\n",
              static_cast<long long>(player.ElapsedMs()), left, right, levels[0]);
  player.StopPlay();
  std::filesystem::remove_all(dir);
  return 0;
}
