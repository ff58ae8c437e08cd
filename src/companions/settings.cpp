// The integer keys of the settings and the values each accepts.
#include "songvane/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "tools/trimmed.h"

namespace songvane {

namespace {

// Built on first use: callers may ask during the static initialisation of other files.
const std::vector<IntegerKey>& KeyTable() {
  // Each row gives the name, the member, the lowest and highest value, one extra value allowed
  // outside that range, and the meaning. Code that walks the table, such as SettingsFile::Keys and
  // FormatSettings, keeps the order of these rows.
  static const std::vector<IntegerKey> keys{
      {"OutputMode", &Settings::OutputMode, 0, 2, std::nullopt,
       "output: 0 the sound server (SDL2's device without one), 1 silent output, 2 SDL2's "
       "device only"},
      {"MixingMode", &Settings::MixingMode, 0, 2, std::nullopt,
       "stereo handling: 0 stereo, 1 mono, 2 narrow stereo for headphones"},
      {"MixRate", &Settings::MixRate, 8000, 192000, 0,
       "mixing rate in Hz; 0 takes the device's own rate"},
      {"FilterMode", &Settings::FilterMode, 0, 4, std::nullopt,
       "interpolation: 0 default, 1 none, 2 linear, 3 cubic, 4 8-tap sinc"},
      {"MixBufLen", &Settings::MixBufLen, 10, 1000, std::nullopt, "mixing buffer length in ms"},
      {"Amplification", &Settings::Amplification, 0, 1000, std::nullopt,
       "amplification in percent, 100 = unity"},
      {"Volume", &Settings::Volume, 0, 64, std::nullopt, "music volume, 64 = full"},
      {"FadeoutTime", &Settings::FadeoutTime, 0, 60000, std::nullopt,
       "fade-out before a stop, in ms; 0 stops at once"},
  };
  return keys;
}

}  // namespace

// Looks only at the integer keys in the table; a change of LoadPath or Folders does not count as a
// difference here.
bool PlaybackDiffers(const Settings& a, const Settings& b) {
  for (const auto& key : KeyTable())
    if (a.*key.member != b.*key.member) return true;
  return false;
}

const std::vector<IntegerKey>& IntegerKeys() { return KeyTable(); }

bool operator==(const Settings& a, const Settings& b) {
  return !PlaybackDiffers(a, b) && a.LoadPath == b.LoadPath && a.Folders == b.Folders;
}

// The pointer leads into the static table, so callers need not free it. An unknown name gives
// null, and the match is case-sensitive.
const IntegerKey* FindIntegerKey(const std::string& name) {
  for (const auto& key : KeyTable())
    if (name == key.name) return &key;
  return nullptr;
}

bool IsAllowed(const IntegerKey& key, int32_t value) {
  // For MixRate, 0 passes through the second test although the range starts at 8000, while 4000
  // fails both.
  return (value >= key.low && value <= key.high) || (key.alsoAllowed && value == *key.alsoAllowed);
}

std::string AllowedText(const IntegerKey& key) {
  std::string text = std::to_string(key.low) + " to " + std::to_string(key.high);
  if (key.alsoAllowed) text += ", or " + std::to_string(*key.alsoAllowed);
  return text;
}

std::optional<int32_t> ParseInteger(const std::string& text) {
  std::string trimmed = tools::Trimmed(text, tools::kLineBlanks);
  if (trimmed.empty()) return std::nullopt;
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
  if (*begin == '+') ++begin;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The number must fill the whole text: "44100 Hz" stops early and is refused, as is a value too
  // big for 32 bits.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string DefaultSettingsPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored. Next come HOME, then the user's passwd entry, and
  // "/tmp" when there is no such entry.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0') {
      const passwd* entry = ::getpwuid(::getuid());
      home = entry ? entry->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/songvane/songvane.conf";
}

}  // namespace songvane
