// A host that embeds the Player the way an application does and plays a module on the
// sound device until it is ended: what the signal tests end with SIGTERM. It prints
// "playing" once the song is under way.
// Usage: songvane_device_host <module>
#include <cstdio>
#include <cstring>
#include <memory>

#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/standard_companions.h"

using namespace songvane;

int main(int argc, char** argv) {
  const bool help =
      argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc != 2 || help) {
    std::fprintf(help ? stdout : stderr,
                 "usage: %s <module>\nPlays the module on the sound device for a minute.\n",
                 argv[0]);
    return help ? 0 : 2;
  }
  auto site = std::make_shared<HeadlessSite>();
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.site = site;
  options.outputMode = OutputMode::kSoundServer;
  RegisterStandardCompanions(registry, options);
  Player player(site, registry);
  if (!player.Load(argv[1])) return 1;
  site->RunFor(300);
  std::printf("playing\n");
  std::fflush(stdout);
  site->RunFor(60 * 1000);
  return 0;
}
