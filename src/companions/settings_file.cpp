#include "companions/settings_file.h"

#include <fcntl.h>
#include <ini.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "tools/paths.h"

namespace songvane::companions {

namespace {

// Bigger than any settings file a person keeps; protects against reading a device.
constexpr off_t kMaxFileSize = 1 << 20;

// inih reads at most 199 characters a line. Long values are written as continuation
// lines (an indented line continues the value above) of at most this many characters.
constexpr size_t kChunkLength = 150;
// A line longer than inih's buffer would be split by it into garbage; we cut it.
constexpr size_t kMaxLineLength = 198;

bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// Percent-encodes what inih would strip or take for a comment, and control characters.
std::string EncodeChar(unsigned char c) {
  if (c == '%' || c == ';' || c == '#' || c < 0x20 || c == 0x7f) {
    static const char* digits = "0123456789ABCDEF";
    return std::string{'%', digits[c >> 4], digits[c & 15]};
  }
  return std::string(1, static_cast<char>(c));
}

// The value split into chunks that each survive inih's line handling whole: no chunk
// longer than about kChunkLength, and a blank at either end of a chunk written as %20
// (inih strips blanks around a value).
std::vector<std::string> EncodeValue(const std::string& value) {
  std::vector<std::string> chunks(1);
  for (char c : value) {
    std::string token = EncodeChar(static_cast<unsigned char>(c));
    if (chunks.back().size() + token.size() > kChunkLength) chunks.emplace_back();
    chunks.back() += token;
  }
  for (auto& chunk : chunks) {
    if (!chunk.empty() && IsLineBlank(chunk.back())) chunk.replace(chunk.size() - 1, 1, "%20");
    if (!chunk.empty() && IsLineBlank(chunk.front())) chunk.replace(0, 1, "%20");
  }
  return chunks;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A '%' not followed by two hex digits stays as it is (a hand-written path may hold one).
std::string DecodeValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexDigit(text[i + 1]);
      int lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Feeds inih one line at a time from memory, and tells the handler whether the line
// it is looking at continues the value above (starts with a blank).
struct LineReader {
  const std::string* text = nullptr;
  size_t pos = 0;
  int lineNumber = 0;
  bool continuation = false;
  std::vector<int> cutLines;
};

char* ReadLine(char* buffer, int size, void* stream) {
  auto& reader = *static_cast<LineReader*>(stream);
  const std::string& text = *reader.text;
  if (reader.pos >= text.size() || size < 2) return nullptr;
  size_t end = text.find('\n', reader.pos);
  size_t next = end == std::string::npos ? text.size() : end + 1;
  size_t length = (end == std::string::npos ? text.size() : end) - reader.pos;
  ++reader.lineNumber;
  size_t room = std::min<size_t>(static_cast<size_t>(size) - 2, kMaxLineLength);
  if (length > room) {
    reader.cutLines.push_back(reader.lineNumber);
    length = room;
  }
  // A NUL inside the line would end it early for inih; blank it instead.
  for (size_t i = 0; i < length; ++i) {
    char c = text[reader.pos + i];
    buffer[i] = c == '\0' ? ' ' : c;
  }
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  reader.continuation = length > 0 && IsLineBlank(text[reader.pos]);
  reader.pos = next;
  return buffer;
}

struct ParseState {
  LineReader reader;
  std::map<std::string, std::string> integers;  // raw text by key
  std::string loadPath;
  bool haveLoadPath = false;
  std::map<int32_t, std::string> folders;
  std::string lastKey;
  std::vector<std::string> problems;
};

std::optional<int32_t> FolderNumber(const std::string& name) {
  const size_t prefix = std::strlen(kFolderKeyPrefix);
  if (name.size() <= prefix || name.compare(0, prefix, kFolderKeyPrefix) != 0) return std::nullopt;
  std::string digits = name.substr(prefix);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  auto number = ParseInteger(digits);
  if (!number || *number < 1) return std::nullopt;
  return number;
}

int HandleEntry(void* user, const char* /*section*/, const char* nameC, const char* valueC) {
  auto& state = *static_cast<ParseState*>(user);
  std::string name = nameC;
  std::string value = valueC;
  bool continuation = state.reader.continuation;
  // Where the value goes; a continuation line adds to it (which makes an integer
  // malformed, reported when it is checked).
  std::string* target = nullptr;
  if (FindIntegerKey(name)) {
    target = &state.integers[name];
  } else if (name == kLoadPathKey) {
    target = &state.loadPath;
    state.haveLoadPath = true;
  } else if (auto number = FolderNumber(name)) {
    target = &state.folders[*number];
  }
  if (target) {
    if (continuation)
      *target += value;
    else
      *target = value;
  } else if (!continuation || name != state.lastKey) {
    state.problems.push_back("unknown key \"" + name + "\" ignored");
  }
  state.lastKey = name;
  return 1;
}

std::string ErrnoText(int error) { return std::strerror(error); }

bool MakeFolders(const std::string& folder, std::string& error) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    error = folder + " is not a folder";
    return false;
  }
  std::string parent = tools::ParentFolder(folder);
  if (parent != folder && !MakeFolders(parent, error)) return false;
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot create " + folder + ": " + ErrnoText(errno);
    return false;
  }
  return true;
}

FileStamp StampFromStat(const struct stat& info) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.mtimeNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

// A settings path that is a symbolic link (a managed dotfile) is written through: the
// link stays and its target gets the new content. What is written must be a regular
// file or nothing yet; a link to a device, a FIFO or a folder is refused (empty result,
// `error` says why), since the rename would put a file in its place.
std::string WriteTarget(const std::string& path, std::string& error) {
  std::string target = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
      if (errno == ENOENT) return target;
      error = "cannot check " + target + ": " + ErrnoText(errno);
      return {};
    }
    if (S_ISREG(info.st_mode)) return target;
    if (!S_ISLNK(info.st_mode) || hops == 40) break;
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<size_t>(length) >= link.size()) break;
    link.resize(static_cast<size_t>(length));
    target = link.front() == '/' ? link : tools::ParentFolder(target) + "/" + link;
  }
  error = "will not write the settings to " + target + ": it is not a regular file";
  return {};
}

}  // namespace

SettingsLock::SettingsLock(const std::string& settingsPath) {
  std::string ignored;
  const std::string lockPath = settingsPath + ".lock";
  if (!MakeFolders(tools::ParentFolder(lockPath), ignored)) return;
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

SettingsLock::~SettingsLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the file releases the lock
}

ReadResult ParseSettings(const std::string& text) {
  ParseState state;
  state.reader.text = &text;
  int firstBadLine = ini_parse_stream(&ReadLine, &state.reader, &HandleEntry, &state);

  ReadResult result;
  result.problems = std::move(state.problems);
  for (int line : state.reader.cutLines)
    result.problems.push_back("line " + std::to_string(line) + " is too long");
  if (firstBadLine > 0)
    result.problems.push_back("line " + std::to_string(firstBadLine) +
                              " is not a setting (key=value) nor a [section]");

  for (const auto& key : IntegerKeys()) {
    auto found = state.integers.find(key.name);
    if (found == state.integers.end()) continue;
    auto value = ParseInteger(found->second);
    if (!value) {
      result.problems.push_back(std::string(key.name) + " \"" + found->second +
                                "\" is not a whole number");
    } else if (!IsAllowed(key, *value)) {
      result.problems.push_back(std::string(key.name) + " " + std::to_string(*value) +
                                " is out of range (" + AllowedText(key) + ")");
    } else {
      result.settings.*key.member = *value;
    }
  }
  if (state.haveLoadPath) result.settings.LoadPath = DecodeValue(state.loadPath);
  for (const auto& [number, folder] : state.folders) {
    std::string decoded = DecodeValue(folder);
    if (!decoded.empty()) result.settings.Folders.push_back(decoded);
  }
  return result;
}

ReadResult ReadSettingsFile(const std::string& path) {
  ReadResult result;
  // Non-blocking, so a FIFO put in the file's place does not hang us.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) result.problems.push_back("cannot be read (" + ErrnoText(errno) + ")");
    return result;
  }
  struct stat info {};
  std::string text;
  std::string problem;
  if (::fstat(fd, &info) != 0) {
    problem = "cannot be read (" + ErrnoText(errno) + ")";
  } else if (!S_ISREG(info.st_mode)) {
    problem = "is not a regular file";
  } else if (info.st_size > kMaxFileSize) {
    problem = "is too large to be a settings file";
  } else {
    char buffer[8192];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        problem = "cannot be read (" + ErrnoText(errno) + ")";
        break;
      }
      if (got == 0) break;
      text.append(buffer, static_cast<size_t>(got));
      if (text.size() > static_cast<size_t>(kMaxFileSize)) {
        problem = "is too large to be a settings file";
        break;
      }
    }
  }
  ::close(fd);
  if (!problem.empty()) {
    result.problems.push_back(problem);
    return result;
  }
  return ParseSettings(text);
}

std::string FormatSettings(const Settings& settings) {
  auto keyLines = [](const std::string& key, const std::string& value) {
    std::string lines;
    auto chunks = EncodeValue(value);
    lines += key + "=" + chunks.front() + "\n";
    for (size_t i = 1; i < chunks.size(); ++i) lines += "  " + chunks[i] + "\n";
    return lines;
  };
  std::string text =
      "# Songvane settings. Written by songvane; edits are picked up while it runs.\n";
  text += "[Playback]\n";
  for (const auto& key : IntegerKeys())
    text += std::string(key.name) + "=" + std::to_string(settings.*key.member) + "\n";
  text += "\n[Paths]\n";
  text += keyLines(kLoadPathKey, settings.LoadPath);
  text += "\n[Folders]\n";
  int32_t number = 0;
  for (const auto& folder : settings.Folders) {
    if (folder.empty()) continue;
    text += keyLines(kFolderKeyPrefix + std::to_string(++number), folder);
  }
  return text;
}

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FileStamp{};
  return StampFromStat(info);
}

FileSystemCalls FileSystemCalls::Real() {
  FileSystemCalls calls;
  calls.write = [](int fd, const void* data, unsigned long size) -> long {
    return ::write(fd, data, size);
  };
  calls.fsync = [](int fd) { return ::fsync(fd); };
  calls.rename = [](const char* from, const char* to) { return std::rename(from, to); };
  return calls;
}

WriteResult WriteFileAtomically(const std::string& requestedPath, const std::string& content,
                                const FileSystemCalls& calls) {
  WriteResult result;
  const std::string path = WriteTarget(requestedPath, result.error);
  if (path.empty()) return result;
  const std::string folder = tools::ParentFolder(path);
  if (!MakeFolders(folder, result.error)) return result;

  mode_t mode = 0644;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;

  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "/." + name + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    result.error = "cannot create a file in " + folder + ": " + ErrnoText(errno);
    return result;
  }

  auto fail = [&](const std::string& what, int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    result.error = what + " " + path + ": " + ErrnoText(error);
    result.ok = false;
    return result;
  };

  size_t done = 0;
  while (done < content.size()) {
    long wrote = calls.write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return fail("cannot write", wrote == 0 ? EIO : errno);
    done += static_cast<size_t>(wrote);
  }
  if (calls.fsync(fd) != 0) return fail("cannot flush", errno);
  if (::fchmod(fd, mode) != 0) return fail("cannot set the permissions of", errno);
  struct stat written {};
  if (::fstat(fd, &written) != 0) return fail("cannot check", errno);
  int closing = fd;
  fd = -1;
  if (::close(closing) != 0) return fail("cannot write", errno);
  if (calls.rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace", errno);

  // Make the rename itself durable; the new file is complete either way.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  result.ok = true;
  result.stamp = StampFromStat(written);
  return result;
}

}  // namespace songvane::companions
