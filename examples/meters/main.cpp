// Shows the time and the levels of a playing song four times a second, as a host's
// display would: the audible time, the master's peak levels and each channel's.
//   songvane-meters-example SONG [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/standard_companions.h"

using namespace songvane;

int main(int argc, char** argv) {
  const bool help =
      argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc < 2 || help) {
    std::fprintf(help ? stdout : stderr,
                 "usage: %s SONG [SECONDS]\nPlays the song on silent output and shows its time "
                 "and levels four times a second for SECONDS (10 by default).\n",
                 argv[0]);
    return help ? 0 : 2;
  }
  const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10;

  auto site = std::make_shared<HeadlessSite>();
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.site = site;
  options.outputMode = OutputMode::kSilent;  // for this run; kSoundServer plays aloud
  RegisterStandardCompanions(registry, options);
  Player player(site, registry);
  if (!player.Load(argv[1])) return 1;  // AutoPlay starts it

  std::printf("%s: %d channels, %lld ms\n", player.Title().c_str(), player.Channels(),
              static_cast<long long>(player.DurationMs()));
  std::vector<float> channels(static_cast<size_t>(player.Channels()));
  for (long tick = 0; tick < seconds * 4; ++tick) {
    site->RunFor(250);  // the Player's poll and timers run meanwhile
    float left = 0, right = 0;
    player.MasterLevels(left, right);  // no lock, no allocation: fine for a 60 Hz display
    const std::size_t n = player.ChannelLevels(channels.data(), channels.size());
    const long long ms = static_cast<long long>(player.ElapsedMs());
    std::printf("%lld:%02lld.%03lld  L %.2f R %.2f |", ms / 60000, ms / 1000 % 60, ms % 1000, left,
                right);
    for (std::size_t c = 0; c < n; ++c) std::printf(" %.2f", channels[c]);
    std::printf("\n");
  }
  player.StopPlay();
  return 0;
}
