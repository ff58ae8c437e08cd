// What the desktop player keeps between runs: the play list, the current song and the
// time heard in it, repeat and shuffle, the volume and the recent files. One JSON file
// in the XDG state folder ($XDG_STATE_HOME/songvane-qt/state.json, by default
// ~/.local/state/songvane-qt/state.json), written whole through a temporary file so a
// crash never leaves half of it.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace songvane_qt {

struct SavedState {
  QJsonObject playList;  // PlayQueue::ToJson()
  qint64 positionMs = 0;
  double volume = 1.0;  // 0..1
  int crossfadeMs = 0;  // 0: off
  QStringList recent;   // most recent first
};

QString StateFilePath();
// A missing or unreadable file gives the defaults.
SavedState LoadState(const QString& path = StateFilePath());
// False when the file could not be written.
bool SaveState(const SavedState& state, const QString& path = StateFilePath());

// Puts `file` first in the recent list, keeping at most `limit` names.
void NoteRecent(QStringList& recent, const QString& file, int limit = 10);

}  // namespace songvane_qt
