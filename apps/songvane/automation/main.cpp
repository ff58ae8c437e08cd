// songvane-automation: the JSON-RPC bridge on standard input and output.
//   songvane-automation [--silent]     --silent plays on the silent output
#include <csignal>
#include <cstring>
#include <iostream>

#include "bridge.h"
#include "songvane/settings.h"

int main(int argc, char** argv) {
  songvane::bridge::BridgeOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--silent") == 0) {
      options.helperValues.emplace_back(
          "OutputMode", songvane::Value(static_cast<int32_t>(songvane::OutputMode::kSilent)));
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << "usage: songvane-automation [--silent]\n"
                   "The JSON-RPC 2.0 bridge to the player control: one request per line on\n"
                   "standard input, replies and events on standard output.\n"
                   "  --silent  play on the silent output\n";
      return 0;
    } else {
      std::cerr << "usage: songvane-automation [--silent]\n";
      return 2;
    }
  }
  // A reader that goes away must end the session cleanly, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return songvane::bridge::Run(std::cin, std::cout, options);
}
