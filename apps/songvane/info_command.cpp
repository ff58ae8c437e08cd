// songvane info FILE... [--json]: what the control reads from each module, loaded with
// AutoPlay off. A file that does not load gives the control's load-failure message;
// the others are still listed.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "host.h"
#include "songvane/error.h"
#include "songvane/message_text.h"

namespace songvane::cli {

namespace {

struct InfoRequest {
  std::vector<std::string> files;
  bool json = false;
};

struct ModuleFacts {
  std::string file;
  bool loaded = false;
  std::string title;
  int32_t length = 0;
  int32_t patterns = 0;
  int32_t channels = 0;
  std::vector<std::string> instruments;
};

ModuleFacts Read(Player& player, const std::string& file) {
  ModuleFacts facts;
  facts.file = file;
  facts.loaded = player.Load(file);
  if (!facts.loaded) return facts;
  facts.title = player.Title();
  facts.length = player.Length();
  facts.patterns = player.Patterns();
  facts.channels = player.Channels();
  auto instruments = player.Instruments();
  for (int32_t i = 1; i <= instruments->Count(); ++i)
    facts.instruments.push_back(instruments->Item(i)->Text());
  player.CloseModule();
  return facts;
}

void PrintText(const Console& console, const ModuleFacts& facts, bool first) {
  if (!first) std::cout << "\n";
  // Names come from the module (and the file name from the user's disk): what reaches
  // the terminal has its control characters escaped.
  std::cout << Bold(console.colourOut, TerminalText(facts.file)) << "\n"
            << "  Title:       " << TerminalText(facts.title) << "\n"
            << "  Length:      " << facts.length << (facts.length == 1 ? " position" : " positions")
            << "\n"
            << "  Patterns:    " << facts.patterns << "\n"
            << "  Channels:    " << facts.channels << "\n"
            << "  Instruments: " << facts.instruments.size() << "\n";
  for (size_t i = 0; i < facts.instruments.size(); ++i) {
    std::string number = std::to_string(i + 1);
    std::cout << "    " << std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') << number
              << "  " << TerminalText(facts.instruments[i]) << "\n";
  }
}

nlohmann::json AsJson(const ModuleFacts& facts) {
  nlohmann::json entry = {{"file", facts.file}, {"loaded", facts.loaded}};
  if (!facts.loaded) return entry;
  entry["title"] = facts.title;
  entry["length"] = facts.length;
  entry["patterns"] = facts.patterns;
  entry["channels"] = facts.channels;
  entry["instruments"] = facts.instruments;
  return entry;
}

int Info(const Console& console, const InfoRequest& request) {
  Host host(console);
  // Reading a module needs no sound: the engine opens on silent output.
  host.Helper().SetSessionOutputMode(1);
  Player& player = host.Player();
  player.SetAutoPlay(false);
  player.SetDisplayLoadFailure(true);

  int exitCode = kExitOk;
  nlohmann::json all = nlohmann::json::array();
  bool first = true;
  for (const auto& file : request.files) {
    ModuleFacts facts = Read(player, file);
    if (!facts.loaded) exitCode = kExitFailure;
    if (request.json) {
      all.push_back(AsJson(facts));
    } else if (facts.loaded) {
      PrintText(console, facts, first);
      first = false;
    }
  }
  // Names come from the files: invalid UTF-8 is replaced, never a failure.
  if (request.json)
    std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  std::cout.flush();
  return exitCode;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandContext& context) {
  auto request = std::make_shared<InfoRequest>();
  CLI::App* command =
      app.add_subcommand("info", "Show title, length, patterns, channels and instruments");
  command->add_option("FILE", request->files, "Modules (XM, IT, S3M, MOD)")->required();
  command->add_flag("--json", request->json, "Print one JSON array, an object per file");
  command->callback([&context, request] { context.exitCode = Info(context.console, *request); });
}

}  // namespace songvane::cli
