// The control's two pictures, drawn in code: the 39 x 41 design-time picture on its
// dark red ground (red 64, green 0, blue 0) and the 16 x 15 toolbox icon.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

#include "tools/host_internal.h"

namespace songvane::qt {

inline constexpr QSize kDesignPictureSize{39, 41};
inline constexpr QSize kToolboxIconSize{16, 15};
inline const QColor kDesignBackground{64, 0, 0};

SONGVANE_HOST_INTERNAL QPixmap DesignPicture();
QPixmap ToolboxPicture();
SONGVANE_HOST_INTERNAL QIcon ToolboxIcon();

}  // namespace songvane::qt
