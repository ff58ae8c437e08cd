/*
 * Splits paths purely as text, and asks the file system or a font control whether a file or font
 * is there.
 */
#include "tools/paths.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tools/text_case.h"

namespace songvane::tools {

std::string LeftOfLast(const std::string& text, const std::string& find) {
  const auto at = text.rfind(find);
  if (at == std::string::npos) return {};
  // Up to and including the first character of the last occurrence.
  return text.substr(0, at + 1);
}

std::string ExtractPath(const std::string& path) {
  return LeftOfLast(path, std::string(1, kFolderSeparator));
}

std::string ExtractFileName(const std::string& path) {
  try {
    const auto folderLength = ExtractPath(path).size();
    if (folderLength == 0) return {};
    return path.substr(folderLength);
  } catch (...) {
    return {};
  }
}

std::string ParentFolder(const std::string& path) {
  const auto slash = path.find_last_of(kFolderSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return std::string(1, kFolderSeparator);
  return path.substr(0, slash);
}

bool FileExists(const std::string& path) {
  // stat, not open: a FIFO or device must never block the caller.
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
  // link does not.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FontExists(const std::string& face, FontControl& control) {
  // The control serves as a probe: one that substitutes a missing face reads back another name
  // than was set. The remembered name is put back before comparing, and case is ignored because
  // "dejavu sans" may read back as "DejaVu Sans".
  const std::string remembered = control.FontName();
  control.SetFontName(face);
  const std::string actual = control.FontName();
  control.SetFontName(remembered);
  return UpperCase(actual) == UpperCase(face);
}

}  // namespace songvane::tools
