// songvane play FILE... [--loop] [--shuffle] [--silent] [--duration SECONDS] [--no-fallback]
#include <cmath>
#include <cstdlib>
#include <memory>

#include "commands.h"
#include "play_session.h"
#include "songvane/error.h"

namespace songvane::cli {

void AddPlayCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<PlayOptions>();
  auto duration = std::make_shared<double>(0);
  CLI::App* command = app.add_subcommand("play", "Play modules through the default audio device");
  command->add_option("FILE", options->files, "Modules (XM, IT, S3M, MOD), played in turn")
      ->required();
  command->add_flag("--loop", options->loop, "Play each song again when it ends");
  command->add_flag("--shuffle", options->shuffle, "Pick the songs at random from the files");
  command->add_flag("--silent", options->silent, "Play on silent output (no sound device)");
  command->add_flag("--no-fallback", options->noFallback,
                    "Exit with an error when the audio device cannot be opened, instead of "
                    "going on silently");
  // Checked here rather than by a range: NaN would pass one. "inf" means no limit.
  CLI::Validator seconds(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0' || std::isnan(value) || value < 0)
          return "a number of seconds, 0 or more, is needed, not \"" + text + "\"";
        return "";
      },
      "SECONDS");
  CLI::Option* durationOption =
      command->add_option("--duration", *duration, "Stop after SECONDS")->check(seconds);
  command->footer(
      "Keys on a terminal: space pause/resume, n/p next/previous file, r random file,\n"
      "right/left forward/back one position, Home start of the song, +/- volume, q quit.\n"
      "Without a terminal, one line per position change is printed.");
  command->callback([&context, options, duration, durationOption] {
    if (durationOption->count() > 0) options->durationSeconds = *duration;
    PlaySession session(context.console, *options);
    context.exitCode = session.Run();
  });
}

}  // namespace songvane::cli
