// The JSON-RPC bridge: hosts one Player on a headless site and lets a program in any
// language drive it through JSON-RPC 2.0, one JSON value per line, on a pair of
// streams (standard input and output for the `songvane automation` command).
//
//   -> {"jsonrpc":"2.0","id":1,"method":"Load","params":["/music/a.xm"]}
//   <- {"jsonrpc":"2.0","id":1,"result":true}
//
// Methods are the Player's members by name ("Play", "Title", case-insensitive) or by
// DISPID ("#0x600300AC", "#-552"), members of the objects it hands out ("FileList.GetNext",
// "Instruments.Item"), and the bridge's own: "$wait" (run the user-interface loop for
// that many ms: timers tick, events flow), "$helper" (set Helper values and raise its
// ConfigChanged) and "$answer" (queue a user's answer for the next window or dialog).
// Events and messages arrive as notifications ("event", "message") while a request
// runs, before its reply. docs/automation.md describes the whole protocol.
//
// Threading: Run uses the calling thread as the Player's user-interface thread; one
// Run at a time per thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "songvane/value.h"

namespace songvane::bridge {

struct BridgeOptions {
  // The engine library to bind; empty: the binding's default lookup ($SONGVANE_ENGINE,
  // else the engine beside the core library).
  std::string engineLibrary;
  // Helper values set before the Player is created, as "$helper" takes them
  // ({"OutputMode", 1} plays silently).
  std::vector<std::pair<std::string, Value>> helperValues;
  // Time runs on a virtual clock: "$wait" then moves it at once instead of waiting
  // (for tests).
  bool virtualClock = false;
  // The longest "$wait" accepted, in ms.
  int64_t maxWaitMs = 10 * 60 * 1000;
  // The longest request line accepted, in bytes; longer lines are refused unread.
  size_t maxLineBytes = 1 << 20;
};

// Serves requests from `in` until its end, then closes the module (with its events)
// and the engine. Returns 0, or 1 when the Player could not be created (a "message"
// notification says why) or `out` failed. Never throws; bad input gets JSON-RPC
// errors.
int Run(std::istream& in, std::ostream& out, const BridgeOptions& options = {});

}  // namespace songvane::bridge
