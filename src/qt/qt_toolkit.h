// The Toolkit on Qt: the busy pointer as the application's override cursor, the
// repaint of the active window, and the foreground request by window handle.
//
// Threading: the GUI thread only.
#pragma once

#include <memory>

#include "songvane/toolkit.h"

namespace songvane::qt {

class QtToolkit : public Toolkit {
 public:
  ~QtToolkit() override;
  // A pointer setting, not a stack: two busy requests need one normal one.
  void SetBusyPointer(bool busy) override;
  // Throws Error 91 when no window of the application is active.
  void RepaintActiveWindow() override;
  // Raises and activates the window; unknown handles are ignored.
  void BringToFront(int32_t windowHandle) override;

  bool Busy() const { return busy_; }

 private:
  bool busy_ = false;
};

// Installs a QtToolkit as the current toolkit unless one is installed already;
// returns the one in use.
std::shared_ptr<QtToolkit> InstallQtToolkit();

}  // namespace songvane::qt
