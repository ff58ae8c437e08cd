// The file system work of the copy, move and rename windows, in the safe form:
// nothing is ever overwritten and a failure leaves no partial file behind. Each call
// works through the FileSystem it is given (the real one, or a test's with faults).
//
// Failures throw songvane::Error with the system's description of the cause
// ("No space left on device") and its number: errors::kFileExists when the
// destination exists, kFileNotFound, kPermissionDenied, kDiskFull, kDeviceIO,
// kPathNotFound for the rest.
#pragma once

#include <string>

#include "songvane/error.h"

namespace songvane::fileops {
class FileSystem;
}

namespace songvane::fileops {

// Copies the contents and permission bits of `from` into a new file `to`. The
// destination is created exclusively: when it exists, even when it appeared just
// now, nothing is written and Error kFileExists is thrown. The copy is flushed to
// the disk before it counts as done; when any step fails the new file is removed.
// The source is only read.
void CopyFileExclusive(FileSystem& fs, const std::string& from, const std::string& to);

// Removes the file; false (and the file stays) when it cannot.
bool DeleteFile(FileSystem& fs, const std::string& path) noexcept;

// Gives `from` the name `to` in one step, never replacing an existing `to` (Error
// kFileExists then, also when `to` appeared just now). Where the file system cannot
// rename without replacing, a hard link to the new name followed by removing the old
// one does the same.
void RenameNoReplace(FileSystem& fs, const std::string& from, const std::string& to);

// The Error for an errno value, with the system's text as description.
Error SystemError(int errorNumber, const std::string& source);

}  // namespace songvane::fileops
