// The standard Helper's settings and the INI file that keeps them between runs.
//
// The file holds the eight playback values (named as the Helper's properties), the
// last load folder and the destination folder history:
//
//   [Playback]
//   OutputMode=0
//   ...
//   [Paths]
//   LoadPath=/home/me/music/
//   [Folders]
//   Folder1=/home/me/keep/
//
// Reading never fails: what is missing, unreadable, malformed or out of range takes
// its default, and every such problem is described so that the caller can warn once.
// Writing is atomic: a temporary file in the same folder, flushed to disk, then renamed
// over the old one, so an interrupted or failed write leaves the old file whole.
//
// Threading: plain functions on values; no shared state.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/host_internal.h"

namespace songvane::companions {

struct Settings {
  int32_t OutputMode = 0;       // 0 sound server (else SDL2), 1 silent output, 2 SDL2 only
  int32_t MixingMode = 0;       // 0 stereo, 1 mono, 2 narrow stereo
  int32_t MixRate = 48000;      // Hz; 0 = the device's own rate
  int32_t FilterMode = 0;       // interpolation: 0 default, 1 none, 2 linear, 3 cubic, 4 sinc
  int32_t MixBufLen = 100;      // ms; long enough to play without gaps on a busy desktop
  int32_t Amplification = 100;  // percent, 100 = unity
  int32_t Volume = 64;          // music volume 0..64
  int32_t FadeoutTime = 1000;   // ms
  std::string LoadPath;
  std::vector<std::string> Folders;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// True when the eight playback values differ (the paths are not compared).
bool PlaybackDiffers(const Settings& a, const Settings& b);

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
SONGVANE_HOST_INTERNAL std::span<const IntegerKey> IntegerKeys();
SONGVANE_HOST_INTERNAL const IntegerKey* FindIntegerKey(
    const std::string& name);  // case-sensitive; nullptr if none
SONGVANE_HOST_INTERNAL bool IsAllowed(const IntegerKey& key, int32_t value);
SONGVANE_HOST_INTERNAL std::string AllowedText(const IntegerKey& key);  // "8000 to 192000, or 0"

inline constexpr const char* kLoadPathKey = "LoadPath";
inline constexpr const char* kFolderKeyPrefix = "Folder";  // Folder1, Folder2, ...

// Parses a whole decimal 32-bit integer (surrounding blanks allowed); nullopt otherwise.
SONGVANE_HOST_INTERNAL std::optional<int32_t> ParseInteger(const std::string& text);

// $XDG_CONFIG_HOME/songvane/songvane.conf, or ~/.config/songvane/songvane.conf when
// XDG_CONFIG_HOME is unset, empty or not absolute.
SONGVANE_HOST_INTERNAL std::string DefaultSettingsPath();

struct ReadResult {
  Settings settings;
  std::vector<std::string> problems;  // empty when the file was missing or sound
};
// Reads the file at `path`. A missing file is no problem: it gives the defaults.
ReadResult ReadSettingsFile(const std::string& path);
// Parses INI text (what ReadSettingsFile does after reading the file).
ReadResult ParseSettings(const std::string& text);
// The file's text for these settings.
std::string FormatSettings(const Settings& settings);

// What identifies one version of a file on disk, to notice changes by polling.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
FileStamp StampOf(const std::string& path);

// The system calls an atomic write makes, replaceable so tests can make any step fail.
// Each returns what the system call returns (-1 with errno on failure).
struct SONGVANE_HOST_INTERNAL FileSystemCalls {
  std::function<long(int fd, const void* data, unsigned long size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(const char* from, const char* to)> rename;
  static FileSystemCalls Real();
};

struct WriteResult {
  bool ok = false;
  std::string error;  // why it failed, for the user
  FileStamp stamp;    // the new file's stamp when ok
};
// Writes `content` to `path` atomically, creating the folder when needed. A `path` that
// is a symbolic link is written through to its target, which must be a regular file or
// not exist yet: a device, a FIFO or a folder there is refused. On failure the old file
// is untouched and no temporary file is left behind.
WriteResult WriteFileAtomically(const std::string& path, const std::string& content,
                                const FileSystemCalls& calls = FileSystemCalls::Real());

// The advisory lock (flock on `<settings path>.lock`) that every read-change-write of
// the settings file holds around its re-read and its atomic write, so that programs
// changing the file at once take turns instead of losing each other's changes. Readers
// need none: every write replaces the file whole. Blocks until the lock is held; where
// the lock file cannot be made (a read-only folder) it holds nothing, and the write
// that follows reports the fault.
class SettingsLock {
 public:
  explicit SettingsLock(const std::string& settingsPath);
  ~SettingsLock();
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace songvane::companions
