#include "key_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace songvane::cli {

namespace {

termios g_savedMode{};
bool g_saved = false;

void RestoreTerminal() {
  if (g_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
}

struct Sequence {
  std::string_view bytes;
  Key key;
};

// What terminals send for the arrows and Home (xterm, VT220 and rxvt forms).
constexpr Sequence kSequences[] = {
    {"\x1b[C", Key::kForward}, {"\x1bOC", Key::kForward}, {"\x1b[D", Key::kRewind},
    {"\x1bOD", Key::kRewind},  {"\x1b[H", Key::kHome},    {"\x1bOH", Key::kHome},
    {"\x1b[1~", Key::kHome},   {"\x1b[7~", Key::kHome},
};

// The key that one byte stands for, when it stands for one.
std::optional<Key> KeyOfByte(char byte) {
  switch (byte) {
    case ' ':
      return Key::kPauseResume;
    case 'n':
    case 'N':
      return Key::kNext;
    case 'p':
    case 'P':
      return Key::kPrevious;
    case 'r':
    case 'R':
      return Key::kRandom;
    case '+':
    case '=':
      return Key::kVolumeUp;
    case '-':
    case '_':
      return Key::kVolumeDown;
    case '.':
    case '>':
      return Key::kSeekForward;
    case ',':
    case '<':
      return Key::kSeekBack;
    case 'h':
    case 'H':
    case '?':
      return Key::kHelp;
    case 'q':
    case 'Q':
      return Key::kQuit;
    case '\x03':
      return Key::kInterrupt;
    default:
      return std::nullopt;
  }
}

}  // namespace

const char* KeyHelpText() {
  return "space    pause / resume\n"
         "n / p    next / previous file\n"
         "r        a random file\n"
         ". / ,    five seconds forward / back (also > and <)\n"
         "-> / <-  forward / back one position\n"
         "Home     back to the start of the song\n"
         "+ / -    music volume up / down (this run only)\n"
         "h, ?     this list\n"
         "q        stop with the fade-out and quit\n"
         "Ctrl-C   the same, with exit code 130\n";
}

std::vector<Key> KeyDecoder::Feed(std::string_view bytes) {
  std::vector<Key> keys;
  pending_.append(bytes);
  size_t i = 0;
  while (i < pending_.size()) {
    char c = pending_[i];
    if (c == '\x1b') {
      std::string_view rest(pending_.data() + i, pending_.size() - i);
      bool matched = false;
      bool prefix = false;
      for (const auto& sequence : kSequences) {
        if (rest.substr(0, sequence.bytes.size()) == sequence.bytes) {
          keys.push_back(sequence.key);
          i += sequence.bytes.size();
          matched = true;
          break;
        }
        if (sequence.bytes.substr(0, rest.size()) == rest) prefix = true;
      }
      if (matched) continue;
      if (prefix) break;  // the rest of the sequence comes with the next read
      // An unknown sequence: skip the escape and what belongs to it.
      ++i;
      if (i < pending_.size() && (pending_[i] == '[' || pending_[i] == 'O')) {
        ++i;
        while (i < pending_.size() && !(pending_[i] >= '@' && pending_[i] <= '~')) ++i;
        if (i < pending_.size()) ++i;
      }
      continue;
    }
    if (const std::optional<Key> key = KeyOfByte(c)) keys.push_back(*key);
    ++i;
  }
  pending_.erase(0, i);
  return keys;
}

RawTerminal::RawTerminal() {
  if (::isatty(STDIN_FILENO) != 1) return;
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  // Only the first mode seen is saved, so a later RawTerminal cannot replace it, and the exit
  // handler is registered just once.
  if (!g_saved) {
    g_savedMode = mode;
    g_saved = true;
    std::atexit(&RestoreTerminal);
  }
  // Keys arrive one by one and unechoed; Ctrl-C comes as a byte so that quitting
  // always goes through the fade-out and leaves the terminal as it was.
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  // With both at zero a read returns at once, with no bytes when none are waiting.
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
}

RawTerminal::~RawTerminal() {
  if (active_) RestoreTerminal();
}

std::string ReadWaitingInput() {
  std::string bytes;
  pollfd waiting{STDIN_FILENO, POLLIN, 0};
  while (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN)) {
    char buffer[64];
    ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input can keep poll reporting readable, so a read of zero bytes has to end the loop.
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace songvane::cli
