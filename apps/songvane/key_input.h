// The keys `play` takes on a terminal, decoded from the bytes the terminal sends, and
// the terminal's raw mode (no echo, no line buffering) for as long as it plays.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace songvane::cli {

enum class Key {
  kPauseResume,  // space
  kNext,         // n
  kPrevious,     // p
  kRandom,       // r
  kForward,      // right arrow
  kRewind,       // left arrow
  kHome,         // Home
  kVolumeUp,     // + (and =, the same key without shift)
  kVolumeDown,   // -
  kSeekForward,  // . (and >): five seconds on
  kSeekBack,     // , (and <): five seconds back
  kHelp,         // h, ?: the list of keys
  kQuit,         // q
  kInterrupt,    // Ctrl-C: quits like q, with the exit code of an interrupt
};

// The keys and what they do, one "key  what" line each, for the help and the manual.
const char* KeyHelpText();

// Turns bytes into keys. An escape sequence split across two reads is kept until the
// rest arrives; unknown keys and sequences are dropped.
class KeyDecoder {
 public:
  std::vector<Key> Feed(std::string_view bytes);

 private:
  std::string pending_;
};

// Raw mode on stdin while it lives; the old mode comes back at destruction, also
// when the program leaves through exit().
class RawTerminal {
 public:
  RawTerminal();  // does nothing when stdin is not a terminal
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};

// The bytes waiting on stdin, without blocking ("" when none).
std::string ReadWaitingInput();

}  // namespace songvane::cli
