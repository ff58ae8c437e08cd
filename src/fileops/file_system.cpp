/*
 * Passes each file operation straight to its system call and holds the process-wide FileSystem
 * object that callers get by default. Replacing that object redirects later CurrentFileSystem
 * calls.
 */
#include "fileops/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tools/paths.h"

namespace songvane::fileops {

// Retries when a signal interrupts the open; Read and Write don't, so their callers can see EINTR.
int FileSystem::Open(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t FileSystem::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

ssize_t FileSystem::Write(int fd, const void* buffer, size_t size) {
  return ::write(fd, buffer, size);
}

int FileSystem::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int FileSystem::Fsync(int fd) { return ::fsync(fd); }
int FileSystem::Close(int fd) { return ::close(fd); }
int FileSystem::Unlink(const char* path) { return ::unlink(path); }

int FileSystem::RenameNoReplace(const char* from, const char* to) {
  return tools::RenameNoReplaceCall(from, to);
}

int FileSystem::Link(const char* from, const char* to) { return ::link(from, to); }

namespace {
// Created on first use, so it is ready even during static initialization.
std::shared_ptr<FileSystem>& Current() {
  static std::shared_ptr<FileSystem> current = std::make_shared<FileSystem>();
  return current;
}
}  // namespace

FileSystem& CurrentFileSystem() { return *Current(); }

// References obtained earlier from CurrentFileSystem stay valid only while someone holds the
// returned pointer.
std::shared_ptr<FileSystem> SetCurrentFileSystem(std::shared_ptr<FileSystem> fileSystem) {
  auto previous = Current();
  Current() = fileSystem ? std::move(fileSystem) : std::make_shared<FileSystem>();
  return previous;
}

}  // namespace songvane::fileops
