// A host without windows: plays a module on silent output and prints where it is,
// until the song starts over or the time is up.
// Usage: songvane-embed <module> [seconds]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/standard_companions.h"

using namespace songvane;

struct Printer : PlayerEvents {
  explicit Printer(HeadlessSite& site) : site(site) {}
  void PositionChange(int32_t& position) override { std::printf("position %d\n", position); }
  void ModuleRestart() override {
    std::printf("the song starts over\n");
    site.Quit();  // ends the loop below
  }
  HeadlessSite& site;
};

int main(int argc, char** argv) {
  const bool help =
      argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc < 2 || help) {
    std::fprintf(help ? stdout : stderr,
                 "usage: %s <module> [seconds]\nPlays the module on silent output until it "
                 "starts over or the time (60 s by default) is up.\n",
                 argv[0]);
    return help ? 0 : 2;
  }
  const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 60;

  auto site = std::make_shared<HeadlessSite>();  // the real clock
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.site = site;                       // the settings file is watched on the site's timers
  options.outputMode = OutputMode::kSilent;  // for this run; kSoundServer plays aloud
  RegisterStandardCompanions(registry, options);

  Player player(site, registry);  // the engine stays closed until the first Load
  Printer printer(*site);
  player.Connect(&printer);
  if (!player.Load(argv[1])) return 1;  // AutoPlay (on by default) starts playback
  site->RunFor(seconds * 1000);         // timer ticks (the 100 ms poll) and posted work
  player.StopPlay();                    // fades out over the Helper's fade-out time, then stops
  player.Disconnect(&printer);
  std::fflush(stdout);
  return 0;
}
