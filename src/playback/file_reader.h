// Opens a module file safely for reading: regular files only, size capped, and read
// through a stream, so that a module reaches libopenmpt without a second full copy of
// the file in our process (libopenmpt keeps what it needs in its own form).
//
// Threading: a FileStream belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

namespace songvane::playback {

// No module comes near this; it keeps /dev/zero-like surprises and huge files out.
inline constexpr size_t kMaxModuleBytes = 256u * 1024 * 1024;

// A seekable input stream over an open file, limited to the size the file had when it
// was opened (a file that grows meanwhile is cut there; one that shrinks ends early).
class FileStream : public std::istream {
 public:
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  size_t Size() const { return buffer_.size_; }

 private:
  friend std::unique_ptr<FileStream> OpenRegularFile(const char* path, size_t maxBytes);
  class Buffer : public std::streambuf {
   public:
    int fd_ = -1;
    size_t size_ = 0;
    size_t offset_ = 0;  // file offset of the buffer's first byte
    std::vector<char> data_;

   protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* out, std::streamsize count) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

   private:
    size_t Position() const { return offset_ + static_cast<size_t>(gptr() - eback()); }
    // Reads up to `count` bytes at `at` into `out`; the bytes read.
    size_t ReadAt(size_t at, char* out, size_t count) const;
  };
  FileStream() : std::istream(&buffer_) {}
  Buffer buffer_;
};

// The file as a stream, or nullptr when the path is not a readable regular file of
// 1..maxBytes bytes. Never blocks on FIFOs or devices: the file is opened with
// O_NONBLOCK and its type checked with fstat before anything is read.
std::unique_ptr<FileStream> OpenRegularFile(const char* path, size_t maxBytes = kMaxModuleBytes);

}  // namespace songvane::playback
