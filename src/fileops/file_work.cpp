#include "fileops/file_work.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "fileops/file_system.h"
#include "tools/rename_no_replace.h"

namespace songvane::fileops {

namespace {

constexpr const char* kSource = "FileOperation";
constexpr size_t kChunk = 64 * 1024;

int32_t NumberFor(int errorNumber) {
  switch (errorNumber) {
    case EEXIST:
      return errors::kFileExists;
    case ENOENT:
      return errors::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return errors::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return errors::kDiskFull;
    case EIO:
      return errors::kDeviceIO;
    default:
      return errors::kPathNotFound;
  }
}

// Closes a descriptor once; the destructor covers every early exit.
class Descriptor {
 public:
  Descriptor(FileSystem& fs, int fd) : fs_(fs), fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) fs_.Close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now and reports the result (a delayed write error shows up here).
  int Release() {
    int result = fs_.Close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  FileSystem& fs_;
  int fd_;
};

// Writes the whole buffer; false with errno set on failure.
bool WriteAll(FileSystem& fs, int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = fs.Write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;  // a device that takes nothing more is full
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Copies every byte; returns 0 or the errno of the failure.
int CopyContents(FileSystem& fs, int in, int out) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    ssize_t got = fs.Read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    if (!WriteAll(fs, out, buffer.data(), static_cast<size_t>(got))) return errno;
  }
}

}  // namespace

Error SystemError(int errorNumber, const std::string& source) {
  return Error(NumberFor(errorNumber), source, std::strerror(errorNumber));
}

void CopyFileExclusive(FileSystem& fs, const std::string& from, const std::string& to) {
  // O_NONBLOCK: a FIFO without a writer must not hang the window.
  Descriptor in(fs, fs.Open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
  if (in.Get() < 0) throw SystemError(errno, kSource);
  struct stat info {};
  if (fs.Fstat(in.Get(), &info) != 0) throw SystemError(errno, kSource);
  if (!S_ISREG(info.st_mode)) throw SystemError(EINVAL, kSource);
  int flags = ::fcntl(in.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(in.Get(), F_SETFL, flags & ~O_NONBLOCK);

  Descriptor out(fs,
                 fs.Open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777));
  if (out.Get() < 0) throw SystemError(errno, kSource);

  // From here on the destination is ours: any failure removes it again.
  int failure = CopyContents(fs, in.Get(), out.Get());
  if (failure == 0 && fs.Fsync(out.Get()) != 0) failure = errno;
  if (failure == 0 && out.Release() != 0) failure = errno;
  if (failure != 0) {
    if (out.Get() >= 0) out.Release();
    fs.Unlink(to.c_str());
    throw SystemError(failure, kSource);
  }
}

bool DeleteFile(FileSystem& fs, const std::string& path) noexcept {
  return fs.Unlink(path.c_str()) == 0;
}

void RenameNoReplace(FileSystem& fs, const std::string& from, const std::string& to) {
  const int result = tools::RenameNoReplaceThrough(
      [&] { return fs.RenameNoReplace(from.c_str(), to.c_str()); },
      [&] { return fs.Link(from.c_str(), to.c_str()); }, [&] { return fs.Unlink(from.c_str()); },
      [&] { return fs.Unlink(to.c_str()); });
  if (result != 0) throw SystemError(errno, kSource);
}

}  // namespace songvane::fileops
