// The persisted configuration: the playback settings a Player takes from its Helper,
// as the standard Helper keeps them in the settings file (the eight playback values,
// named as the Helper's properties, the last load folder and the destination folder
// history), the table of the integer keys with the values each accepts, and
// SettingsFile, which reads and writes the file's keys one at a time.
//
// SettingsFile: every read takes the file as it is now; every write re-reads it under
// the settings lock, changes the one key and replaces the file atomically, so a value
// another program has just written is kept. A Player whose Helper is the standard one
// watches the file: a change written here reaches it as any settings change does
// (within the watch's interval, on the Player's thread): the buffer length,
// amplification, volume and fade-out retune the playing song; the output mode, mixing
// mode, rate and filter reopen the engine and reload the song.
//
// Threading: the values and the key table are plain data, any thread; separate
// SettingsFile objects (and other programs) may write the same file at once, the lock
// makes them take turns.
// Failures: the key table throws nothing beyond allocation failure. SettingsFile:
// reading never fails (what is missing or wrong in the file reads as its default); Set
// throws Error 9 for an unknown key, 380 for a value the key does not accept (with the
// values it does in the description), 57 when the file cannot be written (then the old
// file is kept whole).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "songvane/export.h"

namespace songvane {

// Where the sound goes: the values of the OutputMode setting (engine option 2), named.
enum class OutputMode : int32_t {
  kSoundServer = 0,  // the desktop's sound server (PulseAudio or PipeWire); SDL2's default
                     // device where none answers
  kSilent = 1,       // no device: plays on its own clock and discards the sound
  kSdl = 2,          // SDL2's default device only
};

struct Settings {
  int32_t OutputMode = 0;       // an OutputMode's value: 0 sound server, 1 silent, 2 SDL2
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
[[nodiscard]] SONGVANE_API bool PlaybackDiffers(const Settings& a, const Settings& b);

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
[[nodiscard]] SONGVANE_API const IntegerKey* FindIntegerKey(
    const std::string& name);  // case-sensitive; nullptr if none
[[nodiscard]] SONGVANE_API bool IsAllowed(const IntegerKey& key, int32_t value);
[[nodiscard]] SONGVANE_API std::string AllowedText(
    const IntegerKey& key);  // "8000 to 192000, or 0"

inline constexpr const char* kLoadPathKey = "LoadPath";
inline constexpr const char* kFolderKeyPrefix = "Folder";  // Folder1, Folder2, ...

// Parses a whole decimal 32-bit integer (surrounding blanks allowed); nullopt otherwise.
[[nodiscard]] SONGVANE_API std::optional<int32_t> ParseInteger(const std::string& text);

// $XDG_CONFIG_HOME/songvane/songvane.conf, or ~/.config/songvane/songvane.conf when
// XDG_CONFIG_HOME is unset, empty or not absolute.
[[nodiscard]] SONGVANE_API std::string DefaultSettingsPath();

struct SettingInfo {
  std::string key;
  std::string defaultValue;
  std::string allowed;  // "8000 to 192000, or 0"; "a folder" for LoadPath
  std::string meaning;  // one line
};

class SONGVANE_API SettingsFile {
 public:
  // The file at `path`; empty: $XDG_CONFIG_HOME/songvane/songvane.conf (or
  // ~/.config/songvane/songvane.conf). Nothing is read or created yet.
  explicit SettingsFile(std::string path = {});
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  const std::string& Path() const noexcept;

  // Every key, in the order of the settings table.
  static std::vector<SettingInfo> Keys();

  // The value in the file now, as text (integers in decimal). Error 9 for an unknown key.
  std::string Get(const std::string& key) const;
  // An integer key's value. Error 9 for an unknown key or LoadPath.
  int32_t GetInt(const std::string& key) const;
  // Every key and its value, in the order of Keys().
  std::vector<std::pair<std::string, std::string>> All() const;

  // Writes one key (integers as decimal text, surrounding blanks allowed).
  void Set(const std::string& key, const std::string& value);
  void SetInt(const std::string& key, int32_t value);

 private:
  std::string path_;
};

}  // namespace songvane
