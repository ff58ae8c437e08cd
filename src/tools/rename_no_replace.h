// The rename that never replaces: one for every file the core library and the command
// line finish (the file commands, the trash, the settings file, render's outputs).
// Header-only, so that the command line shares it without linking the routines.
// Threading: any thread. Failures: return -1 with errno, never throw.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace songvane::tools {

// The kernel's rename that never replaces (renameat2 with RENAME_NOREPLACE): 0, or -1
// with errno, EEXIST when `to` exists, EINVAL, ENOSYS or EOPNOTSUPP when the kernel or
// the file system cannot rename without replacing.
inline int RenameNoReplaceCall(int fromFolder, const char* from, int toFolder, const char* to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
#else
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, 1u));
#endif
}
inline int RenameNoReplaceCall(const char* from, const char* to) {
  return RenameNoReplaceCall(AT_FDCWD, from, AT_FDCWD, to);
}

// Whether a failed RenameNoReplaceCall means "not on this kernel or file system".
inline bool NoReplaceUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Renames without replacing through the given calls: `rename()` is the no-replace
// rename, `link()` and `unlinkFrom()` / `unlinkTo()` the fallback where it is not
// supported — a hard link refuses an existing name just as well, and dropping the new
// name undoes a link whose old name cannot be removed. 0, or -1 with errno (EEXIST when
// something is at the new name).
template <class Rename, class Link, class UnlinkFrom, class UnlinkTo>
int RenameNoReplaceThrough(Rename rename, Link link, UnlinkFrom unlinkFrom, UnlinkTo unlinkTo) {
  if (rename() == 0) return 0;
  if (!NoReplaceUnsupported(errno)) return -1;
  if (link() != 0) return -1;
  if (unlinkFrom() != 0) {
    const int failure = errno;
    unlinkTo();
    errno = failure;
    return -1;
  }
  return 0;
}

// Renames `from` (in `fromFolder`, a folder descriptor or AT_FDCWD) to `to` unless
// something is there already, on any file system that has hard links.
inline int RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
  return RenameNoReplaceThrough([&] { return RenameNoReplaceCall(fromFolder, from, toFolder, to); },
                                [&] { return ::linkat(fromFolder, from, toFolder, to, 0); },
                                [&] { return ::unlinkat(fromFolder, from, 0); },
                                [&] { return ::unlinkat(toFolder, to, 0); });
}
inline int RenameNoReplace(const char* from, const char* to) {
  return RenameNoReplace(AT_FDCWD, from, AT_FDCWD, to);
}

}  // namespace songvane::tools
