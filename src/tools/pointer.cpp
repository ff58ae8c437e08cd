#include "tools/paths.h"

namespace songvane::tools {

namespace {

// The pointer is set first; the first failure ends the routine quietly, so with no
// active window the pointer still changes and nothing is repainted.
void SetPointer(Toolkit* given, bool busy) noexcept {
  try {
    Toolkit& toolkit = given ? *given : CurrentToolkit();
    toolkit.SetBusyPointer(busy);
    toolkit.RepaintActiveWindow();
  } catch (...) {
  }
}

}  // namespace

void CursorWait(Toolkit& toolkit) { SetPointer(&toolkit, true); }
void CursorNormal(Toolkit& toolkit) { SetPointer(&toolkit, false); }
void BringWindowToFront(Toolkit& toolkit, int32_t windowHandle) {
  toolkit.BringToFront(windowHandle);
}

void CursorWait() { SetPointer(nullptr, true); }
void CursorNormal() { SetPointer(nullptr, false); }
void BringWindowToFront(int32_t windowHandle) { CurrentToolkit().BringToFront(windowHandle); }

}  // namespace songvane::tools
