// Finds the module files under folders on a thread of its own, so that a large folder
// (a whole disk, from a drop or a desktop's OpenUri) never holds the window or the
// desktop's controls. It tells how far it got, and can be stopped: what it found until
// then is what it delivers.
//
// Threading: created and used on the GUI thread; `done` and the signals come there.
#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <queue>

namespace songvane_qt {

class FolderScan : public QObject {
  Q_OBJECT

 public:
  explicit FolderScan(QObject* parent = nullptr);
  ~FolderScan() override;  // stops a scan that runs and waits for its thread

  // Finds the module files under `paths` as ExpandToModules does and hands them to
  // `done` on this thread. Scans run one after the other, in the order asked.
  void Start(const QStringList& paths, bool keepAnyFile, std::function<void(QStringList)> done);
  // Ends the scan that runs (its files so far are delivered) and drops those waiting.
  void Stop();
  bool Busy() const { return running_ != nullptr; }

 signals:
  void progress(int found, const QString& folder);
  void busyChanged(bool busy);

 private:
  struct Request {
    QStringList paths;
    bool keepAnyFile = false;
    std::function<void(QStringList)> done;
  };
  void Next();

  std::queue<Request> waiting_;
  std::unique_ptr<QThread> running_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace songvane_qt
