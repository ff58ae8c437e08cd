// What the command line knows about where it writes: which streams are terminals,
// whether colour is wanted (never with NO_COLOR set, nor on a dumb terminal), whether
// a line may be redrawn in place (not on a dumb terminal), and
// the one way errors and warnings are written (on stderr, prefixed "songvane: ").
#pragma once

#include <string>

namespace songvane::cli {

// Exit codes of every subcommand.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,  // a file did not load, a file could not be written, a runtime failure
  kExitUsage = 2,    // the command line itself is wrong
};

struct Console {
  bool stdinIsTerminal = false;
  bool stdoutIsTerminal = false;
  bool stderrIsTerminal = false;
  bool colourOut = false;  // colour on stdout
  bool colourErr = false;  // colour on stderr
  // Lines redrawn in place (the status line on stdout, progress on stderr): only on a
  // terminal that understands it, never with TERM=dumb, where plain lines are written.
  bool liveOut = false;
  bool liveErr = false;

  static Console Detect();
  // Columns of the terminal on stdout (80 when unknown).
  int Columns() const;
};

void PrintError(const Console& console, const std::string& text);
void PrintWarning(const Console& console, const std::string& text);
void PrintNotice(const Console& console, const std::string& text);  // plain "songvane: text"

// Text styles, empty when colour is off.
std::string Bold(bool colour, const std::string& text);
std::string Dim(bool colour, const std::string& text);

}  // namespace songvane::cli
