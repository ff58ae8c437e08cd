// A host in another project: plays a song on the silent output until it comes round to
// its start, then prints its title. Exit 0 when it played, 1 otherwise.
#include <cstdio>
#include <memory>

#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/standard_companions.h"

namespace {

struct UntilRestart : songvane::PlayerEvents {
  explicit UntilRestart(songvane::HeadlessSite& site) : site(site) {}
  void ModuleRestart() override {
    restarted = true;
    site.Quit();
  }
  songvane::HeadlessSite& site;
  bool restarted = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto site = std::make_shared<songvane::HeadlessSite>();
  songvane::ComponentRegistry registry;
  songvane::StandardCompanionOptions options;
  options.site = site;
  options.outputMode = songvane::OutputMode::kSilent;
  songvane::RegisterStandardCompanions(registry, options);
  songvane::Player player(site, registry);
  UntilRestart events(*site);
  player.Connect(&events);
  if (!player.Load(argv[1])) return 1;
  site->RunFor(20000);
  player.Disconnect(&events);
  std::printf("played \"%s\" to its end\n", player.Title().c_str());
  return events.restarted ? 0 : 1;
}
