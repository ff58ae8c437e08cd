// songvane automation: the JSON-RPC bridge on standard input and output.
#include <iostream>
#include <memory>

#include "bridge.h"
#include "commands.h"
#include "songvane/settings.h"

namespace songvane::cli {

// Registers the subcommand with its flag and help; nothing runs until parsing fires the callback,
// which serves requests until standard input ends and leaves the result in `context`, so `context`
// must outlive the parse.
void AddAutomationCommand(CLI::App& app, CommandContext& context) {
  // Shared because CLI11 writes the flag through a reference after this function has returned; the
  // callback's copy keeps it alive.
  auto silent = std::make_shared<bool>(false);
  CLI::App* command = app.add_subcommand(
      "automation", "Drive a player with JSON-RPC 2.0, one request per line on stdin");
  command->add_flag("--silent", *silent, "Play on silent output (no sound device)");
  command->footer(
      "Example: {\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"Load\",\"params\":[\"song.xm\"]}\n"
      "Replies, events and messages come back one per line on stdout.\n\n"
      "Exit codes: 0 standard input ended; 1 the bridge could not run; 2 the command line\n"
      "is wrong.");
  command->callback([&context, silent] {
    bridge::BridgeOptions options;
    if (*silent) {
      options.helperValues.emplace_back("OutputMode",
                                        Value(static_cast<int32_t>(OutputMode::kSilent)));
    }
    // Has to precede any standard stream I/O to take effect reliably.
    std::ios::sync_with_stdio(false);
    context.exitCode = bridge::Run(std::cin, std::cout, options);
  });
}

}  // namespace songvane::cli
