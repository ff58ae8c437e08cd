// Path, file, font, wait and pointer routines shared by the subsystems. The folder
// separator is the platform's ('/').
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "songvane/error.h"
#include "songvane/toolkit.h"
#include "tools/rename_no_replace.h"

namespace songvane::tools {

inline constexpr char kFolderSeparator = '/';

std::string LeftOfLast(const std::string& text, const std::string& find);
std::string ExtractPath(const std::string& path);      // "/a/b/c.it" -> "/a/b/"
std::string ExtractFileName(const std::string& path);  // "/a/b/c.it" -> "c.it"; "c.it" -> ""
bool FileExists(const std::string& path);              // a regular file whose length can be read
bool FontExists(const std::string& face, FontControl& control);

// The folder holding a path, without a trailing separator: "/a/b/c.it" -> "/a/b",
// "/c.it" -> "/", "c.it" -> ".".
std::string ParentFolder(const std::string& path);

// Empties a 1-based list from the last item to the first. Throws Error 6 before
// removing anything when it holds more than 32767 items.
template <class List, class RemoveLast>
void ClearCollection(List& list, RemoveLast removeLast) {
  auto count = list.size();
  if (count > 32767) throw OverflowError("ClearCollection");
  for (auto i = count; i > 0; --i) removeLast(list);
}

// Sleeps the calling thread (no messages are handled). A virtual clock replaces the
// sleep through SetWaitFunction (nullptr restores the real sleep); per thread.
void Wait(int32_t ms);
using WaitFunction = std::function<void(int32_t ms)>;
void SetWaitFunction(WaitFunction wait);

// On `toolkit`; the forms without one use the process's own (CurrentToolkit()).
void CursorWait(Toolkit& toolkit);    // never throws
void CursorNormal(Toolkit& toolkit);  // never throws
void BringWindowToFront(Toolkit& toolkit, int32_t windowHandle);
void CursorWait();    // never throws
void CursorNormal();  // never throws
void BringWindowToFront(int32_t windowHandle);

}  // namespace songvane::tools
