#include "tools/paths.h"

namespace songvane::tools {

namespace {

// The pointer is set first; the first failure ends the routine quietly, so with no
// active window the pointer still changes and nothing is repainted.
void SetPointer(bool busy) noexcept {
  try {
    Toolkit& toolkit = CurrentToolkit();
    toolkit.SetBusyPointer(busy);
    toolkit.RepaintActiveWindow();
  } catch (...) {
  }
}

}  // namespace

void CursorWait() { SetPointer(true); }

void CursorNormal() { SetPointer(false); }

void BringWindowToFront(int32_t windowHandle) { CurrentToolkit().BringToFront(windowHandle); }

}  // namespace songvane::tools
