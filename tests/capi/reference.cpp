// Writes the fixture set into a folder with reference.json beside it: what the C++ API
// says of each fixture (the Renderer's SongInfo, or the error of a file that does not
// load) and the events the C++ Player raises for a scripted Load, Pause, Play, Stop.
// The Python package's tests compare the package with these figures.
// Usage: songvane_capi_reference <folder>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capi/fixture_set.h"
#include "songvane/error.h"
#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/renderer.h"
#include "songvane/standard_companions.h"

using namespace songvane;
using nlohmann::json;

namespace {

json InfoOf(const std::string& path) {
  try {
    Renderer renderer(path);
    const SongInfo& info = renderer.Info();
    json subsongs = json::array();
    for (const auto& s : info.subsongs)
      subsongs.push_back({{"name", s.name},
                          {"duration_ms", s.durationMs},
                          {"duration_complete", s.durationComplete}});
    return {{"title", info.title},
            {"artist", info.artist},
            {"message", info.message},
            {"format_name", info.formatName},
            {"format_id", info.formatId},
            {"tracker", info.tracker},
            {"channels", info.channels},
            {"patterns", info.patterns},
            {"length", info.orders},
            {"duration_ms", info.durationMs},
            {"duration_complete", info.durationComplete},
            {"subsongs", subsongs},
            {"instrument_names", info.instrumentNames},
            {"sample_names", info.sampleNames}};
  } catch (const Error& e) {
    return {{"error", e.Number()}, {"message", e.Description()}};
  }
}

// The load failure of the scripted sequence is expected: it is not shown.
struct QuietMessages : MessageService {
  void ShowMessage(const std::string&, const ValueList&) override {}
};

struct Recorder : PlayerEvents {
  std::vector<std::string> log;
  void Add(std::string name, const int32_t* value = nullptr) {
    if (value != nullptr) name += "(" + std::to_string(*value) + ")";
    log.push_back(std::move(name));
  }
  void BeforeLoad() override { Add("BeforeLoad"); }
  void AfterLoad() override { Add("AfterLoad"); }
  void BeforePlay() override { Add("BeforePlay"); }
  void AfterPlay() override { Add("AfterPlay"); }
  void BeforeStop() override { Add("BeforeStop"); }
  void AfterStop() override { Add("AfterStop"); }
  void BeforePause() override { Add("BeforePause"); }
  void AfterPause() override { Add("AfterPause"); }
  void BeforeClose() override { Add("BeforeClose"); }
  void AfterClose() override { Add("AfterClose"); }
  void BeforeFadeout() override { Add("BeforeFadeout"); }
  void AfterFadeout() override { Add("AfterFadeout"); }
  void ModuleRestart() override { Add("ModuleRestart"); }
  void InitFailed() override { Add("InitFailed"); }
  void PositionChange(int32_t& v) override { Add("PositionChange", &v); }
  void PatternChange(int32_t& v) override { Add("PatternChange", &v); }
  void RowChange(int32_t& v) override { Add("RowChange", &v); }
};

// Load (AutoPlay plays), Pause, Play, Stop, then a file that does not load; no loop
// runs between them, so no poll tick adds events.
json EventsOf(const std::string& folder, const std::string& file) {
  auto site = std::make_shared<HeadlessSite>();
  ComponentRegistry registry;
  StandardCompanionOptions options;
  options.settingsPath = folder + "/songvane.conf";
  options.site = site;
  options.outputMode = OutputMode::kSilent;
  RegisterStandardCompanions(registry, options);
  registry.Register<MessageService>(class_names::kMessageService,
                                    [] { return std::make_shared<QuietMessages>(); });
  Player player(site, registry);
  Recorder recorder;
  player.Connect(&recorder);
  json steps = json::object();
  auto step = [&](const char* name, auto&& command) {
    recorder.log.clear();
    command();
    steps[name] = recorder.log;
  };
  step("load", [&] { player.Load(folder + "/" + file); });
  step("pause", [&] { player.Pause(); });
  step("play", [&] { player.Play(); });
  step("stop", [&] { player.StopPlay(); });
  step("load_bad", [&] { player.Load(folder + "/not_a_module.xm"); });
  player.Disconnect(&recorder);
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (!capi_tests::WriteFixtureSet(folder)) {
    std::fprintf(stderr, "cannot write the fixtures into %s\n", folder.c_str());
    return 1;
  }
  // Silent output and a fade-out of 200 ms, so the stop's fade events are in the order.
  std::ofstream(folder + "/songvane.conf") << "OutputMode=1\nFadeoutTime=200\n";
  json reference;
  reference["info"] = json::object();
  for (const auto& fixture : capi_tests::FixtureSet()) {
    reference["info"][fixture.file] = InfoOf(folder + "/" + fixture.file);
  }
  reference["info"]["missing.xm"] = InfoOf(folder + "/missing.xm");
  reference["events"] = EventsOf(folder, "four.xm");
  std::ofstream(folder + "/reference.json") << reference.dump(2) << "\n";
  return 0;
}
