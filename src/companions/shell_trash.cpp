#include "companions/shell_trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "songvane/standard_companions.h"
#include "tools/paths.h"

namespace songvane::companions {

namespace {

struct TrashDir {
  std::string root;    // the trash folder itself
  std::string topDir;  // the volume's top folder ("" for the home trash)
};

std::string ErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string HomeTrash() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/Trash";
  const char* home = std::getenv("HOME");
  std::string homeDir = home && home[0] ? home : "";
  if (homeDir.empty()) {
    if (const passwd* entry = ::getpwuid(::getuid())) homeDir = entry->pw_dir;
  }
  if (homeDir.empty()) return "";
  return homeDir + "/.local/share/Trash";
}

// The device of the path, or of its nearest existing ancestor.
bool DeviceOf(std::string path, dev_t& device) {
  struct stat info {};
  while (::stat(path.c_str(), &info) != 0) {
    if (path == "/" || path.empty()) return false;
    path = tools::ParentFolder(path);
  }
  device = info.st_dev;
  return true;
}

// Creates the folder and its missing parents (mode 0700 for the ones created).
bool MakeFolders(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const std::string parent = tools::ParentFolder(path);
  if (parent != path && !MakeFolders(parent)) return false;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The top folder of the volume that holds `folder` (an absolute, resolved path).
std::string TopDirOf(const std::string& folder, dev_t device) {
  std::string top = folder;
  while (top != "/") {
    const std::string parent = tools::ParentFolder(top);
    struct stat info {};
    if (::stat(parent.c_str(), &info) != 0 || info.st_dev != device) break;
    top = parent;
  }
  return top;
}

// Whether `path` is a trash folder of ours: a real folder (not a link) that belongs to
// this user and that nobody else may enter (mode 0700). Created so when missing.
bool OwnTrashFolder(const std::string& path, std::string& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ||
        ::lstat(path.c_str(), &info) != 0) {
      error = ErrorText(path);
      return false;
    }
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 07777) != 0700) {
    error = path + " is not a trash folder of this user (a folder of its own with mode 0700)";
    return false;
  }
  return true;
}

// The volume trash: $top/.Trash/$uid when $top/.Trash is a real sticky folder and
// $uid in it a trash folder of ours, else $top/.Trash-$uid, checked the same way.
bool VolumeTrash(const std::string& top, TrashDir& trash, std::string& error) {
  const std::string base = top == "/" ? "" : top;
  const std::string uid = std::to_string(::getuid());
  struct stat info {};
  const std::string shared = base + "/.Trash";
  if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
    const std::string mine = shared + "/" + uid;
    std::string ignored;
    if (OwnTrashFolder(mine, ignored)) {
      trash = {mine, top};
      return true;
    }
  }
  const std::string own = base + "/.Trash-" + uid;
  if (!OwnTrashFolder(own, error)) return false;
  trash = {own, top};
  return true;
}

// A file system takes names of up to 255 bytes; the info file adds ".trashinfo" to the
// trashed name, so a longer name is shortened (its whole original name is in Path=).
constexpr size_t kMaxTrashedName = 255 - sizeof(".trashinfo") + 1;

// The first `length` bytes of `text`, not cutting a UTF-8 sequence in two.
std::string CutUtf8(const std::string& text, size_t length) {
  if (text.size() <= length) return text;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

// The name tried at `attempt` (1, 2, ...): "song.xm", "song.2.xm", ...; shortened in
// its stem where it would be too long, keeping the number and a short extension.
std::string Candidate(const std::string& name, int attempt) {
  const auto dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && dot != 0 && name.size() - dot <= 16;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  const std::string number = attempt == 1 ? "" : "." + std::to_string(attempt);
  const size_t room = kMaxTrashedName - number.size() - extension.size();
  return CutUtf8(stem, room) + number + extension;
}

std::string DeletionDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

// Where the info file says the file was: relative to the top folder of a volume's trash.
std::string RecordedPath(const std::string& original, const std::string& topDir) {
  if (!topDir.empty() && topDir != "/") return original.substr(topDir.size() + 1);
  if (topDir == "/") return original.substr(1);
  return original;
}

// Moves `original` into `trash` under the first free name made from `name`, with its info
// file holding `content`.
TrashResult PlaceInTrash(const std::string& original, const std::string& name,
                         const TrashDir& trash, const std::string& content) {
  TrashResult result;
  const std::string filesDir = trash.root + "/files";
  const std::string infoDir = trash.root + "/info";
  for (int attempt = 1; attempt <= 10000; ++attempt) {
    const std::string unique = Candidate(name, attempt);
    const std::string infoPath = infoDir + "/" + unique + ".trashinfo";
    // The info file is created first and exclusively: it reserves the name.
    int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      result.error = ErrorText(infoPath);
      return result;
    }
    bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written) {
      result.error = ErrorText(infoPath);
      ::unlink(infoPath.c_str());
      return result;
    }
    const std::string filesPath = filesDir + "/" + unique;
    if (tools::RenameNoReplace(original.c_str(), filesPath.c_str()) == 0) {
      result.trashed = true;
      result.filesPath = filesPath;
      result.infoPath = infoPath;
      return result;
    }
    int failure = errno;
    ::unlink(infoPath.c_str());
    if (failure == EEXIST) continue;
    errno = failure;
    result.error = ErrorText(original);
    return result;
  }
  result.error = "no free name in " + trash.root;
  return result;
}

}  // namespace

std::string PercentEncodePath(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::strchr("-_.!~*'()/", c) != nullptr;
    if (keep && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void TrashShellFunc::ShellDelete(const std::string& path) { MoveToTrash(path); }

TrashResult TrashShellFunc::MoveToTrash(const std::string& path) {
  TrashResult result;
  struct stat info {};
  if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
    result.error = ErrorText(path);
    return result;
  }
  if (S_ISDIR(info.st_mode)) {
    result.error = path + " is a folder";
    return result;
  }

  // The original location, absolute with its folders resolved (the file itself, a
  // link perhaps, is what goes to the trash).
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char resolved[PATH_MAX];
  if (name.empty() || name == "." || name == ".." ||
      !::realpath(tools::ParentFolder(path).c_str(), resolved)) {
    result.error = ErrorText(path);
    return result;
  }
  const std::string folder = resolved;
  const std::string original = (folder == "/" ? "" : folder) + "/" + name;

  TrashDir trash;
  const std::string home = HomeTrash();
  dev_t homeDevice{};
  if (!home.empty() && DeviceOf(home, homeDevice) && homeDevice == info.st_dev) {
    trash = {home, ""};
  } else if (!VolumeTrash(TopDirOf(folder, info.st_dev), trash, result.error)) {
    return result;
  }
  if (!MakeFolders(trash.root) || !MakeFolders(trash.root + "/files") ||
      !MakeFolders(trash.root + "/info")) {
    result.error = ErrorText(trash.root);
    return result;
  }

  const std::string content =
      "[Trash Info]\nPath=" + PercentEncodePath(RecordedPath(original, trash.topDir)) +
      "\nDeletionDate=" + DeletionDate() + "\n";
  return PlaceInTrash(original, name, trash, content);
}

}  // namespace songvane::companions

namespace songvane {

std::shared_ptr<ShellFunc> MakeTrashShellFunc() {
  return std::make_shared<companions::TrashShellFunc>();
}

}  // namespace songvane
