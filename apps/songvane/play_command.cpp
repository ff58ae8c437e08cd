// songvane play FILE... [--subsong N] [--start TIME] [--end TIME] [--repeat N | --loop]
//   [--shuffle] [--crossfade MS] [--no-gapless] [--silent] [--duration SECONDS]
//   [--no-fallback] [this run's settings]
#include <cmath>
#include <cstdlib>
#include <memory>

#include "commands.h"
#include "key_input.h"
#include "module_arguments.h"
#include "play_session.h"
#include "songvane/error.h"

namespace songvane::cli {

// Only declares the options; the work happens in the callback, during parsing. CLI11 writes into
// `options` and `duration` after this function has returned, so the callback's copies of the
// shared pointers keep them alive. `context` is held by reference and must outlive the parse.
void AddPlayCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<PlayOptions>();
  auto duration = std::make_shared<double>(0);
  CLI::App* command = app.add_subcommand("play", "Play modules through the default audio device");
  command
      ->add_option("FILE", options->files,
                   "Modules (XM, IT, S3M, MOD, MTM, 669, ...) or folders of them, played in turn")
      ->required();
  command->add_flag("--shuffle", options->shuffle, "Play the files in a random order, each once");
  command->add_flag("--gapless,!--no-gapless", options->gapless,
                    "The next song follows the last frame of the one before with no gap (on "
                    "by default; --no-gapless loads it when the song has ended)");
  command
      ->add_option("--crossfade", options->crossfadeMs,
                   "Cross from one song into the next over MS milliseconds")
      ->check(CLI::Range(0, 30000))
      ->type_name("MS");
  command->add_flag("--silent", options->silent, "Play on silent output (no sound device)");
  command->add_flag("--no-fallback", options->noFallback,
                    "Exit with an error when the audio device cannot be opened, instead of "
                    "going on silently");
  // Checked here rather than by a range: NaN would pass one. "inf" means no limit.
  CLI::Validator seconds(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        // The whole text has to be a number: for "1.5s" strtod stops at the "s", so *end is not
        // the terminator and the value is refused. An empty text leaves `end` at its start.
        if (end == text.c_str() || *end != '\0' || std::isnan(value) || value < 0)
          return "a number of seconds, 0 or more, is needed, not \"" + text + "\"";
        return "";
      },
      "SECONDS");
  // Kept so that the callback can tell "--duration 0", a limit of no time, from no --duration at
  // all; *duration is 0 in both cases.
  CLI::Option* durationOption =
      command->add_option("--duration", *duration, "Stop the whole run after SECONDS")
          ->check(seconds);
  AddSongRangeOptions(*command, options->range, true);
  AddRunSettingOptions(*command, options->run, true);
  command->footer(std::string("Keys on a terminal:\n") + KeyHelpText() +
                  "Without a terminal (or with TERM=dumb), one line per position change is "
                  "printed.\n\n"
                  "Exit codes: 0 every song played; 1 a file did not load or the sound device "
                  "failed\n(--no-fallback); 2 the command line is wrong; 130 Ctrl-C (after the "
                  "fade-out),\n128 + N another signal N.");
  command->callback([&context, options, duration, durationOption] {
    // Comes before the session is made, which looks at the number of files: one folder argument
    // may stand for many songs, and only with more than one is a second Player used.
    options->files = ExpandFolders(options->files);
    // Needs no loaded song, so a bad range ends here with the usage code. Limits that depend on a
    // song are checked in PlaySession::Prepare, which skips that song.
    std::string wrong = CheckRange(options->range);
    if (!wrong.empty()) {
      PrintError(context.console, wrong);
      context.exitCode = kExitUsage;
      return;
    }
    if (durationOption->count() > 0) options->durationSeconds = *duration;
    // The session takes a copy of the options, so every change to them has to be made above. Run()
    // returns when playing is over.
    PlaySession session(context.console, *options);
    context.exitCode = session.Run();
  });
}

}  // namespace songvane::cli
