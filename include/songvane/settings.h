// The persisted configuration, read and written by a host: the keys of the settings
// file (OutputMode, MixingMode, MixRate, FilterMode, MixBufLen, Amplification, Volume,
// FadeoutTime, LoadPath), as `songvane config` shows them.
//
// Every read takes the file as it is now; every write re-reads it under the settings
// lock, changes the one key and replaces the file atomically, so a value another
// program has just written is kept. A Player whose Helper is the standard one watches
// the file: a change written here reaches it as any settings change does (within the
// watch's interval, on the Player's thread): the buffer length, amplification, volume
// and fade-out retune the playing song; the output mode, mixing mode, rate and filter
// reopen the engine and reload the song.
//
// Threading: any thread; separate SettingsFile objects (and other programs) may write
// the same file at once, the lock makes them take turns.
// Failures: reading never fails (what is missing or wrong in the file reads as its
// default); Set throws Error 9 for an unknown key, 380 for a value the key does not
// accept (with the values it does in the description), 57 when the file cannot be
// written (then the old file is kept whole).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "songvane/export.h"

namespace songvane {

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
