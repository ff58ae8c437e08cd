// What the two file windows share: showing one message through a MessageService made
// for it, the Tahoma font request, their OK and Cancel buttons, and keeping a handler's
// failure until the modal loop has returned (a failure must not cross the toolkit's
// event loop).
#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

#include "songvane/companions.h"
#include "songvane/windows.h"

namespace songvane::fileops {

class FileSystem;

// What a file window works with: the registry (its MessageService and folder browser),
// the window factory and the toolkit of the Player's site, and the file system its
// file work goes through. Defaults takes the process's own for the last three.
struct WindowParts {
  const ComponentRegistry& registry;
  WindowFactory& windows;
  Toolkit& toolkit;
  FileSystem& fileSystem;

  static WindowParts Defaults(const ComponentRegistry& registry);
};

// Creates a MessageService from the registry, shows the text and releases it.
void ShowOneMessage(const ComponentRegistry& registry, const std::string& text,
                    const ValueList& params);

// Sets the named items to "Tahoma" when that face is installed (tested on btnOK);
// otherwise they keep the toolkit's default font.
void UseTahomaWhenInstalled(ModalWindow& window, std::initializer_list<const char*> items);

// The OK and Cancel buttons of both windows, at the same place in their frames
// (tab indices 1 and 2).
WindowItemSpec OkButtonSpec();
WindowItemSpec CancelButtonSpec();

// The file-name part of a path. A bare name without any folder is its own file name
// (the plain path split would give "" and make the windows work on the folder).
std::string FileNameOf(const std::string& path);

// Runs handlers and keeps the first failure; the window is closed when one fails.
class HandlerFailure {
 public:
  void Run(ModalWindow* window, const std::function<void()>& handler) noexcept;
  // Rethrows the kept failure, if any.
  void RethrowIfAny();

 private:
  std::exception_ptr failure_;
};

}  // namespace songvane::fileops
