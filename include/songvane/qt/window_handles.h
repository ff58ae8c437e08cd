// 32-bit window handles for Qt widgets. The control's interfaces pass owner and
// foreground windows as 32-bit handles; a widget gets a small number the first time
// it is asked for, and the number finds the widget again while it lives.
//
// Threading: the GUI thread only.
#pragma once

#include <cstdint>

#include "songvane/export.h"

class QWidget;

namespace songvane::qt {

// The widget's handle (assigned on first use, never 0). nullptr gives 0.
SONGVANE_API int32_t WindowHandleOf(QWidget* widget);
// The live widget with that handle, or nullptr (0, unknown, or destroyed).
SONGVANE_API QWidget* WidgetOfHandle(int32_t handle);

}  // namespace songvane::qt
