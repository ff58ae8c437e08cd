// The settings file part of the text fuzzer: parsing arbitrary text, and writing
// arbitrary folder names and parsing them back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "companions/settings_file.h"

namespace songvane::fuzz {

inline void SettingsFail(const char* what, std::string_view input) {
  fprintf(stderr, "text_fuzzer (settings): %s\ninput: %.*s\n", what, static_cast<int>(input.size()),
          input.data());
  abort();
}

inline void CheckParsedRanges(const songvane::Settings& settings, std::string_view input) {
  for (const auto& key : songvane::IntegerKeys())
    if (!songvane::IsAllowed(key, settings.*(key.member)))
      SettingsFail("a parsed value is out of its range", input);
}

// A file's text, parsed: every value in range, and what was read survives being
// written and read again unchanged.
inline void CheckParse(std::string_view input) {
  const auto read = companions::ParseSettings(std::string(input));
  CheckParsedRanges(read.settings, input);
  const auto again = companions::ParseSettings(companions::FormatSettings(read.settings));
  if (!again.problems.empty()) SettingsFail("the written file has problems when read back", input);
  if (!(again.settings == read.settings))
    SettingsFail("parse-write-parse changed the settings", input);
}

// Folder names as a user's file system may give them (chunks separated by 0x01:
// the load folder, then the history): written and read back, they must never turn
// into other keys or more folders.
inline void CheckWrite(std::string_view input) {
  songvane::Settings settings;
  std::size_t start = 0;
  bool first = true;
  while (start <= input.size()) {
    std::size_t end = input.find('\x01', start);
    if (end == std::string_view::npos) end = input.size();
    std::string chunk(input.substr(start, end - start));
    if (first)
      settings.LoadPath = chunk;
    else
      settings.Folders.push_back(chunk);
    first = false;
    start = end + 1;
  }
  const auto read = companions::ParseSettings(companions::FormatSettings(settings));
  if (songvane::PlaybackDiffers(read.settings, settings))
    SettingsFail("a folder name changed a playback value", input);
  if (read.settings.Folders.size() > settings.Folders.size())
    SettingsFail("a folder name added folders", input);
  // Nothing is lost either: every name comes back as it was (empty history entries
  // are not written).
  std::vector<std::string> kept;
  for (const auto& folder : settings.Folders)
    if (!folder.empty()) kept.push_back(folder);
  if (read.settings.Folders != kept) SettingsFail("a folder name did not survive", input);
  if (read.settings.LoadPath != settings.LoadPath)
    SettingsFail("the load folder did not survive", input);
}

inline void CheckSettings(std::string_view input) {
  CheckParse(input);
  CheckWrite(input);
}

}  // namespace songvane::fuzz
