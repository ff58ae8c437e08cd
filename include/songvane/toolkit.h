// The window services the system's own routines need from whatever toolkit draws
// its windows: the busy pointer, repainting the active window, the foreground request
// and the font of a control. The Qt front supplies a real one; without it a headless
// one stands in (fonts: only "DejaVu Sans" is installed; pointer and foreground do
// nothing).
//
// Threading: user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "songvane/export.h"

namespace songvane {

// A control that has a font. Setting a face that is not installed makes the toolkit
// substitute one of its own choosing; reading the name back gives that face.
class SONGVANE_API FontControl {
 public:
  virtual ~FontControl() = default;
  virtual std::string FontName() const = 0;
  virtual void SetFontName(const std::string& face) = 0;
};

class SONGVANE_API Toolkit {
 public:
  virtual ~Toolkit() = default;
  // Sets the pointer shown over the system's own windows (busy or normal).
  virtual void SetBusyPointer(bool busy) = 0;
  // Repaints the active one of the system's own windows; throws when there is none.
  virtual void RepaintActiveWindow() = 0;
  // Asks for the window to become the foreground window; the answer is not used.
  virtual void BringToFront(int32_t windowHandle) = 0;
};

// The process's toolkit: what a Player's file windows use when its Site names none
// (Site::WindowToolkit). Never null (a headless one by default).
SONGVANE_API Toolkit& CurrentToolkit();
// Installs a toolkit (nullptr: back to the headless one). Returns the previous one.
SONGVANE_API std::shared_ptr<Toolkit> SetCurrentToolkit(std::shared_ptr<Toolkit> toolkit);

}  // namespace songvane
