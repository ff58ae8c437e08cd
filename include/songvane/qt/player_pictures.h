// The control's two pictures, drawn in code: the 39 x 41 design-time picture on its
// dark red ground (red 64, green 0, blue 0) and the 16 x 15 toolbox icon.
//
// Threading: the GUI thread only (they are QPixmaps). Failures: none.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include "songvane/export.h"

namespace songvane::qt {

inline constexpr QSize kDesignPictureSize{39, 41};
inline constexpr QSize kToolboxIconSize{16, 15};
inline const QColor kDesignBackground{64, 0, 0};

SONGVANE_API QPixmap DesignPicture();
SONGVANE_API QPixmap ToolboxPicture();
SONGVANE_API QIcon ToolboxIcon();

}  // namespace songvane::qt
