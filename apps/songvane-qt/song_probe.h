// Reads the title and the duration of play-list entries that have not played yet, on
// a thread of its own, one file at a time, so that a large folder dropped on the
// window fills its columns without holding the window.
//
// Threading: created, asked and answered on the GUI thread; the files are read on one
// worker thread. Destroying the probe waits for the file being read.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

namespace songvane_qt {

class SongProbe : public QObject {
  Q_OBJECT

 public:
  explicit SongProbe(QObject* parent = nullptr);
  ~SongProbe() override;

  // Reads the file in the background; `probed` answers with the same id.
  void Request(quint64 id, const QString& path);

 signals:
  // `ok` false: the file is not a module that loads (its entry is left as it is; the
  // play tells the user).
  void probed(quint64 id, const QString& title, qint64 durationMs, bool ok);

 private:
  QThreadPool pool_;
};

}  // namespace songvane_qt
