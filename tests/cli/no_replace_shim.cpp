// Loaded with LD_PRELOAD, makes the program see a file system without the rename that
// never replaces (renameat2 with RENAME_NOREPLACE answers EOPNOTSUPP) and without
// unnamed temporary files (open with O_TMPFILE answers EOPNOTSUPP), as some network
// and FUSE file systems do. Everything else reaches the C library unchanged.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>

namespace {

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool WantsUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

mode_t ModeOf(int flags, va_list& rest) {
  return (flags & O_CREAT) != 0 || WantsUnnamed(flags) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

using OpenAt = int (*)(int, const char*, int, ...);

int Open(const char* real, int folder, const char* path, int flags, mode_t mode) {
  if (WantsUnnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Next<OpenAt>(real)(folder, path, flags, mode);
}

}  // namespace

extern "C" {

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  if ((flags & RENAME_NOREPLACE) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using Rename = int (*)(int, const char*, int, const char*, unsigned);
  return Next<Rename>("renameat2")(fromFolder, from, toFolder, to, flags);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = ModeOf(flags, rest);
  va_end(rest);
  return Open("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = ModeOf(flags, rest);
  va_end(rest);
  return Open("openat64", folder, path, flags, mode);
}

}  // extern "C"
