/*
 * Runs one ExpandToModules call at a time on a worker thread and queues the other requests. Start
 * queues and, when idle, calls Next, which starts a thread with a stop flag and a result list of
 * its own; the finished handler hands over the list and calls Next again until the queue is empty.
 */
#include "folder_scan.h"

#include <QPointer>

#include "module_files.h"

namespace songvane_qt {

FolderScan::FolderScan(QObject* parent) : QObject(parent) {}

FolderScan::~FolderScan() {
  std::queue<Request>().swap(waiting_);
  if (stop_) stop_->store(true);
  if (running_) running_->wait();
}

void FolderScan::Start(const QStringList& paths, bool keepAnyFile,
                       std::function<void(QStringList)> done) {
  waiting_.push({paths, keepAnyFile, std::move(done)});
  if (!running_) Next();
}

void FolderScan::Stop() {
  std::queue<Request>().swap(waiting_);
  // Only asks: the worker ends when it sees the flag, and the finished handler still delivers its
  // list.
  if (stop_) stop_->store(true);
}

void FolderScan::Next() {
  if (waiting_.empty()) {
    emit busyChanged(false);
    return;
  }
  Request request = std::move(waiting_.front());
  waiting_.pop();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stop_ = stop;
  auto found = std::make_shared<QStringList>();
  QPointer<FolderScan> self(this);
  running_.reset(QThread::create([self, stop, found, request] {
    *found = ExpandToModules(request.paths, request.keepAnyFile, *stop,
                             [self](int count, const QString& folder) {
                               if (self)
                                 QMetaObject::invokeMethod(
                                     self,
                                     [self, count, folder] {
                                       if (self) emit self->progress(count, folder);
                                     },
                                     Qt::QueuedConnection);
                             });
  }));
  QThread* thread = running_.get();
  connect(thread, &QThread::finished, this, [this, thread, found, done = request.done] {
    if (running_.get() != thread) return;
    // finished is emitted while the thread is still ending, and a QThread must not be destroyed
    // before it has ended.
    running_->wait();
    running_.reset();
    stop_.reset();
    if (done) done(*found);
    Next();
  });
  emit busyChanged(true);
  thread->start();
}

}  // namespace songvane_qt
