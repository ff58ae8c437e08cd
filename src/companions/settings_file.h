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

#include "songvane/settings.h"

namespace songvane::companions {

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
struct FileSystemCalls {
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
