/*
 * Keeps the player's state between runs as one JSON object. Saving builds the whole object and
 * swaps it in with a single commit; loading takes each key by itself with its own fallback and
 * range, so one missing key costs only that value.
 */
#include "state_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>

namespace songvane_qt {

QString StateFilePath() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // Relative paths are invalid in the XDG folders and are ignored.
  if (base.isEmpty() || QDir::isRelativePath(base))
    base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/songvane-qt/state.json");
}

SavedState LoadState(const QString& path) {
  SavedState state;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return state;
  // Text that does not parse becomes an empty object here, and each key below then gives its
  // fallback. At most 4 MiB (4 << 20 bytes) is read.
  const QJsonObject json = QJsonDocument::fromJson(file.read(4 << 20)).object();
  state.playList = json.value("playList").toObject();
  state.positionMs = std::max<qint64>(0, qint64(json.value("positionMs").toDouble()));
  state.volume = std::clamp(json.value("volume").toDouble(1.0), 0.0, 1.0);
  // A hand-edited 75000 comes back as 60000.
  state.crossfadeMs = std::clamp(json.value("crossfadeMs").toInt(0), 0, 60000);
  for (const QJsonValue& value : json.value("recent").toArray())
    if (!value.toString().isEmpty()) state.recent << value.toString();
  return state;
}

bool SaveState(const SavedState& state, const QString& path) {
  // QSaveFile does not create folders, so on a first run the open would fail without this.
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QJsonObject json{{"version", 1},
                         {"playList", state.playList},
                         {"positionMs", double(state.positionMs)},
                         {"volume", state.volume},
                         {"crossfadeMs", state.crossfadeMs},
                         {"recent", QJsonArray::fromStringList(state.recent)}};
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // QSaveFile remembers a failed write, and commit then returns false and leaves the old file in
  // place.
  file.write(QJsonDocument(json).toJson());
  return file.commit();
}

void NoteRecent(QStringList& recent, const QString& file, int limit) {
  // Dropped before it is put first, so a name is listed once: noting b in [a, b] gives [b, a].
  recent.removeAll(file);
  recent.prepend(file);
  while (recent.size() > limit) recent.removeLast();
}

}  // namespace songvane_qt
