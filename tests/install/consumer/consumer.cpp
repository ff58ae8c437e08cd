// Plays a song on silent output until its second position, then prints where the core
// and the engine library were loaded from (the test wants both from the prefix).
// Usage: consumer <module>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/standard_companions.h"

namespace {

struct Position : songvane::PlayerEvents {
  void PositionChange(int32_t& position) override { latest = position; }
  int32_t latest = -1;
};

void PrintLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::string last;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path != last && path.find("/libsongvane") != std::string::npos) {
      std::printf("loaded %s\n", path.c_str());
    }
    last = path;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto site = std::make_shared<songvane::HeadlessSite>();
  songvane::ComponentRegistry registry;
  songvane::StandardCompanionOptions options;
  options.outputMode = songvane::OutputMode::kSilent;
  songvane::RegisterStandardCompanions(registry, options);
  songvane::Player player(site, registry);
  Position position;
  player.Connect(&position);
  if (!player.Load(argv[1])) return 1;
  if (!site->RunUntil([&] { return position.latest >= 1; }, 30000)) return 3;
  std::printf("reached position %d\n", position.latest);
  PrintLibraries();
  player.Disconnect(&position);
  return 0;
}
