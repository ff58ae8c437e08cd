// The rename that never replaces. Header-only and kept where the core library and the
// engine library meet, so that the engine (which links none of the core library)
// finishes its exports with the same call as the file work.
// Threading: any thread. Failures: returns -1 with errno, never throws.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace songvane::tools {

// A rename that never replaces (renameat2 with RENAME_NOREPLACE): 0, or -1 with errno,
// EEXIST when `to` exists, EINVAL, ENOSYS or EOPNOTSUPP when the kernel or the file
// system cannot rename without replacing.
inline int RenameNoReplaceCall(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u));
#endif
}

}  // namespace songvane::tools
