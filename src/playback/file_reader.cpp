#include "playback/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace songvane::playback {
namespace {

// Reads ahead in blocks of this size; larger reads (sample data) go straight to the
// reader's memory.
constexpr size_t kBlockBytes = 64 * 1024;

}  // namespace

FileStream::~FileStream() {
  if (buffer_.fd_ >= 0) ::close(buffer_.fd_);
}

size_t FileStream::Buffer::ReadAt(size_t at, char* out, size_t count) const {
  size_t got = 0;
  count = at >= size_ ? 0 : std::min(count, size_ - at);
  while (got < count) {
    const ssize_t n = ::pread(fd_, out + got, count - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a read error or a file that shrank: the stream ends here
    got += static_cast<size_t>(n);
  }
  return got;
}

FileStream::Buffer::int_type FileStream::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const size_t at = Position();
  if (data_.empty()) data_.resize(kBlockBytes);
  const size_t got = ReadAt(at, data_.data(), data_.size());
  offset_ = at;
  setg(data_.data(), data_.data(), data_.data() + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize FileStream::Buffer::xsgetn(char* out, std::streamsize count) {
  std::streamsize done = 0;
  // What the buffer holds first, then large remainders straight from the file.
  const std::streamsize buffered = std::min<std::streamsize>(count, egptr() - gptr());
  std::copy_n(gptr(), buffered, out);
  gbump(static_cast<int>(buffered));
  done += buffered;
  if (done < count && static_cast<size_t>(count - done) >= kBlockBytes) {
    const size_t at = Position();
    const size_t got = ReadAt(at, out + done, static_cast<size_t>(count - done));
    done += static_cast<std::streamsize>(got);
    offset_ = at + got;
    setg(data_.data(), data_.data(), data_.data());  // empty, positioned after the read
    return done;
  }
  return done + std::streambuf::xsgetn(out + done, count - done);
}

FileStream::Buffer::pos_type FileStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  off_type base = 0;
  if (dir == std::ios_base::cur) base = static_cast<off_type>(Position());
  if (dir == std::ios_base::end) base = static_cast<off_type>(size_);
  return seekpos(pos_type(base + off), which);
}

FileStream::Buffer::pos_type FileStream::Buffer::seekpos(pos_type pos,
                                                         std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
  const off_type to = pos;
  if (to < 0 || static_cast<size_t>(to) > size_) return pos_type(off_type(-1));
  const auto target = static_cast<size_t>(to);
  if (target >= offset_ && target <= offset_ + static_cast<size_t>(egptr() - eback())) {
    setg(eback(), eback() + (target - offset_), egptr());  // inside what is buffered
  } else {
    offset_ = target;
    setg(data_.data(), data_.data(), data_.data());
  }
  return pos;
}

std::unique_ptr<FileStream> OpenRegularFile(const char* path, size_t maxBytes) {
  if (path == nullptr || *path == '\0') return nullptr;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  std::unique_ptr<FileStream> stream(new FileStream());
  stream->buffer_.fd_ = fd;  // closed with the stream from here on
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (st.st_size <= 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) return nullptr;
  stream->buffer_.size_ = static_cast<size_t>(st.st_size);
  // The first byte must be readable (a file emptied meanwhile, or an unreadable one).
  if (stream->peek() == std::char_traits<char>::eof()) return nullptr;
  return stream;
}

}  // namespace songvane::playback
