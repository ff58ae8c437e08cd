// One player per user session: the first start listens on a local socket; a later
// start hands its files to it and exits.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `name` is the socket's name; the default is one per user session
  // ($XDG_RUNTIME_DIR/songvane-qt.socket).
  explicit SingleInstance(QString name = QString(), QObject* parent = nullptr);

  // True when a running player took the files (this start should exit then). Otherwise
  // this start becomes the one that listens.
  bool HandOver(const QStringList& files);

 signals:
  // Files a later start handed over (possibly none: it only asked to be shown).
  void filesReceived(const QStringList& files);

 private:
  void OnConnection();

  QString name_;
  QLocalServer server_;
};
