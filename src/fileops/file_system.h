// The system calls the file work goes through. The real one calls POSIX directly;
// tests derive from it and make one call fail (a write that runs out of space
// halfway, a destination that appears between the check and the copy) without a
// real full disk or a race.
//
// Every call returns what its POSIX namesake returns and sets errno the same way.
// Threading: the current file system is process-wide; set it before the work starts.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>

namespace songvane::fileops {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, size_t size);
  virtual ssize_t Write(int fd, const void* buffer, size_t size);
  virtual int Fstat(int fd, struct stat* info);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Unlink(const char* path);
  // A rename that never replaces: -1 with EEXIST when `to` exists, EINVAL or ENOSYS
  // when the file system cannot rename without replacing.
  virtual int RenameNoReplace(const char* from, const char* to);
  virtual int Link(const char* from, const char* to);
};

FileSystem& CurrentFileSystem();
// nullptr restores the real one. Returns the previous one.
std::shared_ptr<FileSystem> SetCurrentFileSystem(std::shared_ptr<FileSystem> fileSystem);

}  // namespace songvane::fileops
