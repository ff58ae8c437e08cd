// songvane: the command-line player.
#include <malloc.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "command_line_hints.h"
#include "commands.h"
#include "songvane/error.h"
#include "songvane/standard_helper.h"

#ifndef SONGVANE_VERSION
#define SONGVANE_VERSION "0.0.0"
#endif

namespace {

constexpr const char* kExitCodes =
    "Exit codes: 0 success; 1 a file did not load, could not be written, or the run failed;\n"
    "2 the command line is wrong.";

#ifndef SONGVANE_BUILT_WITH
#define SONGVANE_BUILT_WITH "unknown versions"
#endif

// The libraries of the command line itself and of the sound server output, after the
// about box's notes.
constexpr const char* kCommandLineLibraries =
    "libpulse (LGPL 2.1 or later) plays through the sound server, libsndfile (LGPL 2.1 or\n"
    "later) writes audio files, CLI11 (BSD 3-Clause License) reads the command line and\n"
    "nlohmann-json (MIT License) reads and writes JSON.\n"
    "Built with " SONGVANE_BUILT_WITH ".";

}  // namespace

int main(int argc, char** argv) {
  using namespace songvane::cli;
  // Every song loaded takes and frees a few MB (the decoder's player state). Handing
  // that back to the system at each free and faulting it in again, zeroed, at the next
  // load cost more than reading the songs (info of 1,000 files: 2 s of 3.3 s was the
  // kernel's): the memory is kept for the next song instead. Blocks of 4 MB and more
  // (a large module's samples, the decoder's read buffers while it loads one) still
  // get their own mapping, handed back when freed: kept in the heap, a 32 MB module's
  // load peaked 8 MB higher.
  constexpr int kKeepBytes = 256 << 20;
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, kKeepBytes);
  CommandContext context;
  context.console = Console::Detect();

  CLI::App app("Songvane plays tracker modules (XM, IT, S3M, MOD).", "songvane");
  // The version, then the licence notes of the about box.
  std::string about = songvane::AboutText();
  if (!about.empty() && about.back() == '\n') about.pop_back();  // CLI11 ends the line
  app.set_version_flag("--version", std::string("songvane ") + SONGVANE_VERSION + "\n" +
                                        about.substr(about.find('\n') + 1) + "\n" +
                                        kCommandLineLibraries);
  app.require_subcommand(1);
  app.footer(kExitCodes);
  AddPlayCommand(app, context);
  AddInfoCommand(app, context);
  AddRenderCommand(app, context);
  AddConfigCommand(app, context);
  AddAutomationCommand(app, context);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    const std::string unknown = UnknownWordMessage(app);
    if (unknown.empty()) {
      app.exit(error);  // prints what is wrong on stderr
    } else {
      PrintError(context.console, unknown);
      std::cerr << "Run with --help for more information.\n";
    }
    return kExitUsage;
  } catch (const songvane::Error& error) {
    PrintError(context.console,
               error.Description() + (error.Source().empty() ? "" : " (" + error.Source() + ")"));
    return kExitFailure;
  } catch (const std::exception& error) {
    PrintError(context.console, error.what());
    return kExitFailure;
  }
  return context.exitCode;
}
