// songvane info FILE... [--json] [-j N]: what each module says about itself (format,
// tracker, duration, subsongs, title, artist, message, instrument and sample names),
// read by a Renderer, which loads without opening any sound output. Files are read
// in parallel and reported in the order given, each as soon as it and those before it
// are read. A file that does not load gives the load-failure message; the others are
// still listed.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "load_failure.h"
#include "module_arguments.h"
#include "parallel.h"
#include "songvane/error.h"
#include "songvane/message_text.h"
#include "songvane/renderer.h"
#include "time_text.h"

namespace songvane::cli {

namespace {

struct InfoRequest {
  std::vector<std::string> files;
  bool json = false;
  unsigned jobs = 0;  // 0: the cores
};

struct ModuleFacts {
  std::string file;
  std::optional<SongInfo> info;  // none when it did not load
  std::string error;
};

ModuleFacts Read(const std::string& file) {
  ModuleFacts facts;
  facts.file = file;
  try {
    Renderer renderer(file);
    facts.info = renderer.Info();
  } catch (const Error& error) {
    facts.error = WithLoadFailureReason(error.Description(), file);
  } catch (const std::exception& error) {
    facts.error = file + ": " + error.what();
  }
  return facts;
}

std::string Numbered(size_t number, const std::string& text) {
  std::string digits = std::to_string(number);
  return "    " + std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits + "  " +
         text + "\n";
}

// A length that was cut (the song goes on past what was followed of it) says so.
std::string DurationText(int64_t ms, bool complete) {
  return (complete ? "" : "at least ") + FormatDuration(ms);
}

std::string FormatText(const SongInfo& info) {
  std::string text = info.formatName;
  if (!info.formatId.empty())
    text += (text.empty() ? "" : " ") + std::string("(") + info.formatId + ")";
  return text;
}

void PrintText(const Console& console, const ModuleFacts& facts, bool first) {
  // Every text here comes from the module (the file name from the user's disk): what
  // reaches the terminal has its control characters escaped (TerminalText).
  const SongInfo& info = *facts.info;
  std::string out = first ? "" : "\n";
  out += Bold(console.colourOut, TerminalText(facts.file)) + "\n";
  out += "  Title:       " + TerminalText(info.title) + "\n";
  if (!info.artist.empty()) out += "  Artist:      " + TerminalText(info.artist) + "\n";
  out += "  Format:      " + TerminalText(FormatText(info)) + "\n";
  if (!info.tracker.empty()) out += "  Tracker:     " + TerminalText(info.tracker) + "\n";
  out += "  Duration:    " + DurationText(info.durationMs, info.durationComplete) + "\n";
  out += "  Length:      " + std::to_string(info.orders) +
         (info.orders == 1 ? " position" : " positions") + "\n";
  out += "  Patterns:    " + std::to_string(info.patterns) + "\n";
  out += "  Channels:    " + std::to_string(info.channels) + "\n";
  out += "  Subsongs:    " + std::to_string(info.subsongs.size()) + "\n";
  if (info.subsongs.size() > 1) {
    for (size_t i = 0; i < info.subsongs.size(); ++i) {
      const auto& subsong = info.subsongs[i];
      out += Numbered(i + 1, DurationText(subsong.durationMs, subsong.durationComplete) +
                                 (subsong.name.empty() ? "" : "  " + TerminalText(subsong.name)));
    }
  }
  out += "  Instruments: " + std::to_string(info.instrumentNames.size()) + "\n";
  for (size_t i = 0; i < info.instrumentNames.size(); ++i)
    out += Numbered(i + 1, TerminalText(info.instrumentNames[i]));
  out += "  Samples:     " + std::to_string(info.sampleNames.size()) + "\n";
  for (size_t i = 0; i < info.sampleNames.size(); ++i)
    out += Numbered(i + 1, TerminalText(info.sampleNames[i]));
  if (!info.message.empty()) {
    out += "  Message:\n";
    size_t start = 0;
    while (start <= info.message.size()) {
      size_t end = info.message.find('\n', start);
      if (end == std::string::npos) end = info.message.size();
      out += "    " + TerminalText(info.message.substr(start, end - start)) + "\n";
      start = end + 1;
    }
  }
  std::cout << out;
}

nlohmann::json AsJson(const ModuleFacts& facts) {
  nlohmann::json entry = {{"file", facts.file}, {"loaded", facts.info.has_value()}};
  if (!facts.info) {
    entry["error"] = facts.error;
    return entry;
  }
  const SongInfo& info = *facts.info;
  entry["title"] = info.title;
  entry["artist"] = info.artist;
  entry["message"] = info.message;
  entry["format"] = info.formatId;
  entry["formatName"] = info.formatName;
  entry["tracker"] = info.tracker;
  entry["durationMs"] = info.durationMs;
  entry["duration"] = FormatDuration(info.durationMs);
  entry["durationComplete"] = info.durationComplete;
  entry["length"] = info.orders;
  entry["patterns"] = info.patterns;
  entry["channels"] = info.channels;
  nlohmann::json subsongs = nlohmann::json::array();
  for (const auto& subsong : info.subsongs)
    subsongs.push_back({{"name", subsong.name},
                        {"durationMs", subsong.durationMs},
                        {"duration", FormatDuration(subsong.durationMs)},
                        {"durationComplete", subsong.durationComplete}});
  entry["subsongs"] = subsongs;
  entry["instruments"] = info.instrumentNames;
  entry["samples"] = info.sampleNames;
  return entry;
}

// Names come from the files: invalid UTF-8 is replaced, never a failure.
std::string Dump(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

int Info(const Console& console, const InfoRequest& request) {
  std::vector<ModuleFacts> all(request.files.size());
  int exitCode = kExitOk;
  bool first = true;
  // The array is written as it grows, an object at a time, so that a long list shows
  // its first files at once.
  if (request.json) std::cout << "[";
  RunInOrder(
      all.size(), request.jobs > 0 ? request.jobs : DefaultWorkers(),
      [&](size_t index) { all[index] = Read(request.files[index]); },
      [&](size_t index) {
        ModuleFacts facts = std::move(all[index]);
        if (!facts.info) {
          exitCode = kExitFailure;
          PrintError(console, facts.error);
        }
        if (request.json) {
          std::string object = Dump(AsJson(facts), 2);
          // Indented one level inside the array.
          std::string indented;
          for (char c : object) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
          std::cout << (first ? "\n  " : ",\n  ") << indented;
          first = false;
        } else if (facts.info) {
          PrintText(console, facts, first);
          first = false;
        }
        std::cout.flush();
      });
  if (request.json) std::cout << (first ? "]\n" : "\n]\n");
  std::cout.flush();
  return exitCode;
}

}  // namespace

void AddInfoCommand(CLI::App& app, CommandContext& context) {
  auto request = std::make_shared<InfoRequest>();
  CLI::App* command = app.add_subcommand(
      "info", "Show duration, format, subsongs, title, artist, message, instruments and samples");
  command
      ->add_option("FILE", request->files,
                   "Modules (XM, IT, S3M, MOD, MTM, 669, ...) or folders of them")
      ->required();
  command->add_flag("--json", request->json, "Print one JSON array, an object per file");
  command->add_option("-j,--jobs", request->jobs, "Read N files at once (default: the cores)")
      ->check(CLI::Range(1u, 1024u))
      ->type_name("N");
  command->footer(
      "Durations are m:ss.mmm, one pass of each subsong as it plays with its loops;\n"
      "\"at least\" before one (durationComplete false in JSON) says the song goes on\n"
      "past what was followed of it (one that runs for hours or never ends).\n\n"
      "Exit codes: 0 every file was read; 1 a file did not load (the others are still\n"
      "listed); 2 the command line is wrong.");
  command->callback([&context, request] {
    request->files = ExpandFolders(request->files);
    context.exitCode = Info(context.console, *request);
  });
}

}  // namespace songvane::cli
