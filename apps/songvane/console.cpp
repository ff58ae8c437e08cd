/*
 * Finds out what the standard streams can show and writes messages to suit. Detect stores the
 * answers of isatty and the environment in a Console, which the message functions consult for
 * colour. Messages pass through TerminalText on their way to stderr, while Bold and Dim wrap text
 * as given and leave escaping to the caller.
 */
#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "songvane/message_text.h"

namespace songvane::cli {

namespace {

bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term && std::strcmp(term, "dumb") == 0;
}

bool ColourWanted(bool terminal) {
  const char* noColour = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset; any other value, even 0, turns colour off.
  if (noColour && noColour[0] != '\0') return false;
  return terminal && !DumbTerminal();
}

}  // namespace

Console Console::Detect() {
  Console console;
  console.stdinIsTerminal = ::isatty(STDIN_FILENO) == 1;
  console.stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  console.stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  // Judged per stream: with stdout sent to a file and stderr on a terminal, only stderr gets
  // colour.
  console.colourOut = ColourWanted(console.stdoutIsTerminal);
  console.colourErr = ColourWanted(console.stderrIsTerminal);
  console.liveOut = console.stdoutIsTerminal && !DumbTerminal();
  console.liveErr = console.stderrIsTerminal && !DumbTerminal();
  return console;
}

int Console::Columns() const {
  winsize size{};
  if (stdoutIsTerminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

void PrintError(const Console& console, const std::string& text) {
  // stdout has its own buffer, so flushing it first keeps the message after the output that
  // preceded it.
  std::cout.flush();
  std::cerr << (console.colourErr ? "\x1b[1;31msongvane: error:\x1b[0m " : "songvane: error: ")
            << TerminalText(text) << "\n"
            << std::flush;
}

void PrintWarning(const Console& console, const std::string& text) {
  std::cout.flush();
  std::cerr << (console.colourErr ? "\x1b[1;33msongvane: warning:\x1b[0m " : "songvane: warning: ")
            << TerminalText(text) << "\n"
            << std::flush;
}

void PrintNotice(const Console& /*console*/, const std::string& text) {
  std::cout.flush();
  std::cerr << "songvane: " << TerminalText(text) << "\n" << std::flush;
}

std::string Bold(bool colour, const std::string& text) {
  return colour ? "\x1b[1m" + text + "\x1b[0m" : text;
}

std::string Dim(bool colour, const std::string& text) {
  return colour ? "\x1b[2m" + text + "\x1b[0m" : text;
}

}  // namespace songvane::cli
