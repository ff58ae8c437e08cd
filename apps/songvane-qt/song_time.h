// Times as the player shows them, everywhere alike (the play list, the window, the
// status bar): whole seconds, the part of a second not yet complete left out, so that
// the elapsed time reaches the length shown when the song ends. "3:20", "1:02:03".
#pragma once

#include <QString>

namespace songvane_qt {

QString FormatSongTime(qint64 ms);

}  // namespace songvane_qt
