// The playback settings a Player takes from its Helper, as the standard Helper keeps
// them in the settings file: the eight playback values (named as the Helper's
// properties), the last load folder and the destination folder history; and the table
// of the integer keys with the values each accepts, for hosts that show or edit them.
//
// Threading: plain values and functions without shared state; any thread.
// Failures: nothing here throws beyond allocation failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "songvane/export.h"

namespace songvane {

struct Settings {
  int32_t OutputMode = 0;       // 0 default audio device, 1 silent output
  int32_t MixingMode = 0;       // 0 stereo, 1 mono, 2 narrow stereo
  int32_t MixRate = 48000;      // Hz; 0 = the device's own rate
  int32_t FilterMode = 0;       // interpolation: 0 default, 1 none, 2 linear, 3 cubic, 4 sinc
  int32_t MixBufLen = 100;      // ms; long enough to play without gaps on a busy desktop
  int32_t Amplification = 100;  // percent, 100 = unity
  int32_t Volume = 64;          // music volume 0..64
  int32_t FadeoutTime = 1000;   // ms
  std::string LoadPath;
  std::vector<std::string> Folders;
};

// Every value alike, the paths and the folder history too.
SONGVANE_API bool operator==(const Settings& a, const Settings& b);
inline bool operator!=(const Settings& a, const Settings& b) { return !(a == b); }

// True when the eight playback values differ (the paths are not compared).
SONGVANE_API bool PlaybackDiffers(const Settings& a, const Settings& b);

// One integer key of the file: its name, where it lives in Settings and the values
// it accepts (low..high, plus `alsoAllowed` when that is set).
struct IntegerKey {
  const char* name;
  int32_t Settings::*member;
  int32_t low;
  int32_t high;
  std::optional<int32_t> alsoAllowed;
  const char* meaning;  // one line for `config list` and the settings page
};
// The eight keys, in the file's order.
SONGVANE_API const std::vector<IntegerKey>& IntegerKeys();
SONGVANE_API const IntegerKey* FindIntegerKey(
    const std::string& name);  // case-sensitive; nullptr if none
SONGVANE_API bool IsAllowed(const IntegerKey& key, int32_t value);
SONGVANE_API std::string AllowedText(const IntegerKey& key);  // "8000 to 192000, or 0"

inline constexpr const char* kLoadPathKey = "LoadPath";
inline constexpr const char* kFolderKeyPrefix = "Folder";  // Folder1, Folder2, ...

// Parses a whole decimal 32-bit integer (surrounding blanks allowed); nullopt otherwise.
SONGVANE_API std::optional<int32_t> ParseInteger(const std::string& text);

// $XDG_CONFIG_HOME/songvane/songvane.conf, or ~/.config/songvane/songvane.conf when
// XDG_CONFIG_HOME is unset, empty or not absolute.
SONGVANE_API std::string DefaultSettingsPath();

}  // namespace songvane
