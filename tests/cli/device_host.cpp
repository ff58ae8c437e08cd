// A host that embeds the Player the way an application does and plays a module on the
// sound device until it is ended: what the signal tests end with SIGTERM. It prints
// "playing" once the song is under way.
// Usage: songvane_device_host <module>
#include <cstdio>
#include <memory>

#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/standard_companions.h"

using namespace songvane;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <module>\n", argv[0]);
    return 2;
  }
  auto site = std::make_shared<HeadlessSite>();
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.site = site;
  options.outputMode = 0;  // the sound device
  RegisterStandardCompanions(registry, options);
  Player player(site, registry);
  if (!player.Load(argv[1])) return 1;
  site->RunFor(300);
  std::printf("playing\n");
  std::fflush(stdout);
  site->RunFor(60 * 1000);
  return 0;
}
