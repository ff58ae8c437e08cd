// songvane-automation: the JSON-RPC bridge on standard input and output.
#include <csignal>
#include <iostream>

#include "bridge.h"

int main() {
  // A reader that goes away must end the session cleanly, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  return songvane::bridge::Run(std::cin, std::cout);
}
