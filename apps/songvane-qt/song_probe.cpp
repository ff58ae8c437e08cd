#include "song_probe.h"

#include <QPointer>

#include "songvane/error.h"
#include "songvane/renderer.h"

namespace songvane_qt {

SongProbe::SongProbe(QObject* parent) : QObject(parent) { pool_.setMaxThreadCount(1); }

SongProbe::~SongProbe() {
  pool_.clear();
  pool_.waitForDone();
}

void SongProbe::Request(quint64 id, const QString& path) {
  pool_.start([this, id, file = path.toStdString()] {
    QString title;
    qint64 durationMs = -1;
    bool ok = false;
    try {
      const songvane::Renderer renderer(file);
      title = QString::fromStdString(renderer.Info().title).trimmed();
      durationMs = renderer.Info().durationMs;
      ok = true;
    } catch (...) {
      // Not a module that loads: the play marks it.
    }
    // The pool is waited for before the probe goes, so `this` is alive here.
    QMetaObject::invokeMethod(
        this, [this, id, title, durationMs, ok] { emit probed(id, title, durationMs, ok); },
        Qt::QueuedConnection);
  });
}

}  // namespace songvane_qt
