// The C API against the C++ API it wraps, side by side in one run.
//   capi_bench                  the cost of a call through the C API over the C++ call
//                               (a Player's figure, its title, a Renderer's position, a
//                               read of 64 frames), in ns, medians of 7 rounds
//   capi_bench --render FILE N  seconds of N C++ Renderer passes over FILE (float,
//                               4096-frame blocks), one line each, for the Python bench
//   capi_bench --write-dense FILE        the dense 16-channel, 61 s song
//   capi_bench --write-many FOLDER N     N short songs of different lengths
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/module_writer.h"
#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/renderer.h"
#include "songvane/songvane.h"
#include "songvane/standard_companions.h"

namespace {

using namespace songvane;
using Clock = std::chrono::steady_clock;

// Takes its own copy, so the sort leaves the caller's order alone. The list must not be empty. An
// odd count gives the true middle (index 3 of 7), an even one the upper of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ns per call of `call`, the median of 7 rounds of `n` calls.
template <class Call>
double NsPerCall(int n, Call&& call) {
  std::vector<double> rounds;
  for (int round = 0; round < 7; ++round) {
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) call();
    rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / n);
  }
  return Median(rounds);
}

// Stores to a volatile must really happen, so writing each result here keeps the compiler from
// dropping the measured calls.
volatile int64_t sink;

// The overhead is signed: 3.0 ns against 5.5 ns prints +2.5, and a C call that measured faster
// prints a minus. `n` is only printed, so it has to match the count given to NsPerCall.
void Compare(const char* what, int n, double cpp, double c) {
  std::printf("%-34s C++ %8.1f ns   C API %8.1f ns   overhead %+7.1f ns (%d calls a round)\n", what,
              cpp, c, c - cpp, n);
}

int Overhead() {
  // The process id in the name keeps runs at the same time out of each other's folder.
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("capi-bench-" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(dir);
  const std::string song = dir + "/song.xm";
  const std::string settings = dir + "/songvane.conf";
  if (!fixtures::WriteShortSong(song, 8, 64)) return 1;
  std::FILE* f = std::fopen(settings.c_str(), "w");
  std::fputs("OutputMode=1\nFadeoutTime=0\n", f);
  // Closing flushes the text to disk before either player is given the path.
  std::fclose(f);

  auto site = std::make_shared<HeadlessSite>();
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.settingsPath = settings;
  options.outputMode = OutputMode::kSilent;
  RegisterStandardCompanions(registry, options);
  Player cpp(site, registry);
  cpp.Load(song);

  songvane_player_options copt;
  songvane_player_options_init(&copt);
  // Set after the init call, so that it cannot overwrite them. The pointer refers to `settings`,
  // which outlives the player.
  copt.settings_path = settings.c_str();
  copt.output_mode = 1;
  songvane_player* c = nullptr;
  // The || stops at the first failure, so the load never gets a handle whose creation failed.
  if (songvane_player_create(&copt, &c) != SONGVANE_OK ||
      songvane_player_load(c, song.c_str()) != SONGVANE_OK)
    return 1;

  constexpr int kCalls = 1000000;
  int32_t value = 0;
  // Both measurements are arguments of one call, and C++ leaves their order open: neither lambda
  // may rely on the other having run.
  Compare("Player row (a figure)", kCalls, NsPerCall(kCalls, [&] { sink = cpp.CurrentRow(); }),
          NsPerCall(kCalls, [&] {
            songvane_player_figure_value(c, SONGVANE_FIGURE_ROW, &value);
            sink = value;
          }));
  char title[64];
  Compare("Player title (a string)", kCalls / 4,
          NsPerCall(kCalls / 4, [&] { sink = static_cast<int64_t>(cpp.Title().size()); }),
          NsPerCall(kCalls / 4, [&] {
            songvane_player_title(c, title, sizeof title, nullptr);
            sink = title[0];
          }));
  float left = 0, right = 0;
  Compare("Player master levels", kCalls,
          NsPerCall(kCalls,
                    [&] {
                      cpp.MasterLevels(left, right);
                      sink = static_cast<int64_t>(left);
                    }),
          NsPerCall(kCalls, [&] {
            songvane_player_master_levels(c, &left, &right);
            sink = static_cast<int64_t>(left);
          }));

  // Two separate renderers on the same song, so reads through one do not move the other.
  Renderer renderer(song);
  songvane_renderer* cr = nullptr;
  songvane_renderer_open(song.c_str(), nullptr, &cr);
  int64_t ms = 0;
  Compare("Renderer position", kCalls, NsPerCall(kCalls, [&] { sink = renderer.PositionMs(); }),
          NsPerCall(kCalls, [&] {
            songvane_renderer_position_ms(cr, &ms);
            sink = ms;
          }));
  // Two floats a frame, so 128 for the 64 frames asked for.
  float frames[2 * 64];
  std::size_t written = 0;
  constexpr int kReads = 20000;  // 64 frames each: about 27 s of the song, which loops
  Compare("Renderer read of 64 frames", kReads,
          NsPerCall(kReads,
                    [&] {
                      // A read of 0 frames means the end: going back to the start keeps later
                      // calls rendering. The position carries over from round to round.
                      if (renderer.Read(frames, 64) == 0) renderer.SeekMs(0);
                    }),
          NsPerCall(kReads, [&] {
            songvane_renderer_read_float(cr, frames, 64, &written);
            if (written == 0) songvane_renderer_seek_ms(cr, 0);
          }));
  songvane_renderer_close(cr);
  songvane_player_close(c);
  std::filesystem::remove_all(dir);
  return 0;
}

// The clock starts before the Renderer is built, so opening the file counts, while allocating the
// shared buffer does not. Each line holds the seconds and the frames read.
int RenderRounds(const std::string& path, int rounds) {
  std::vector<float> buffer(2 * 4096);
  for (int round = 0; round < rounds; ++round) {
    const auto t0 = Clock::now();
    Renderer r(path);
    std::size_t frames = 0;
    while (std::size_t got = r.Read(buffer.data(), 4096)) frames += got;
    std::printf("%.6f %zu\n", std::chrono::duration<double>(Clock::now() - t0).count(), frames);
  }
  return 0;
}

int WriteMany(const std::string& folder, int count) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    // The cast relies on Format's values following the order of kExt. For i = 5 both pick entry 1,
    // giving "/song0005.s3m" with 7 and 48 as the next arguments; the combination repeats every 84
    // files.
    const auto format = static_cast<fixtures::Format>(i % 4);
    static const char* const kExt[] = {"mod", "s3m", "xm", "it"};
    char name[64];
    std::snprintf(name, sizeof name, "/song%04d.%s", i, kExt[i % 4]);
    if (!fixtures::WriteShortSong(folder + name, 2 + i % 14, 16 + (i % 3) * 16, 3, 125, format))
      return 1;
  }
  return 0;
}

}  // namespace

// A mode needs both its name and its exact argument count; anything else prints the usage and
// returns 2, apart from the 1 of a failed run.
int main(int argc, char** argv) {
  if (argc == 1) return Overhead();
  if (argc == 4 && std::strcmp(argv[1], "--render") == 0) {
    return RenderRounds(argv[2], std::atoi(argv[3]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-dense") == 0) {
    return fixtures::WriteFile(argv[2], fixtures::Format::kXm, fixtures::DenseSong()) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--write-many") == 0) {
    return WriteMany(argv[2], std::atoi(argv[3]));
  }
  std::fprintf(stderr, "usage: %s | --render FILE N | --write-dense FILE | --write-many FOLDER N\n",
               argv[0]);
  return 2;
}
