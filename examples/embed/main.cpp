// A host without windows: plays a module on silent output and prints where it is,
// until the song starts over or the time is up.
// Usage: songvane-embed <module> [seconds]
#include <cstdio>
#include <cstdlib>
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
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <module> [seconds]\n", argv[0]);
    return 2;
  }
  const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 60;

  auto site = std::make_shared<HeadlessSite>();  // the real clock
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.site = site;     // the settings file is watched on the site's timers
  options.outputMode = 1;  // silent output for this run; 0 plays on the sound device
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
