#include "qt/qt_site.h"

#include <QCoreApplication>
#include <QTimer>

namespace songvane::qt {

namespace {

// A Site timer over a QTimer. An interval of 0 or less keeps it from ticking even
// when enabled (a QTimer with interval 0 would fire on every pass of the loop).
class QtTimer : public Timer {
 public:
  explicit QtTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { onTick_(); });
  }

  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    Apply();
  }
  bool Enabled() const override { return enabled_; }
  void SetInterval(int32_t ms) override {
    interval_ = ms;
    Apply();
  }
  int32_t Interval() const override { return interval_; }

 private:
  void Apply() {
    if (enabled_ && interval_ > 0) {
      // Changing the interval of a running timer restarts its period, as a fresh
      // start would; a running timer left alone keeps its phase.
      if (!timer_.isActive() || timer_.interval() != interval_) timer_.start(interval_);
    } else {
      timer_.stop();
    }
  }

  std::function<void()> onTick_;
  QTimer timer_;
  bool enabled_ = false;
  int32_t interval_ = 0;
};

}  // namespace

QtSite::QtSite(bool userMode, QObject* parent) : QObject(parent), userMode_(userMode) {}

std::unique_ptr<Timer> QtSite::CreateTimer(std::function<void()> onTick) {
  return std::make_unique<QtTimer>(std::move(onTick));
}

void QtSite::PropertyChanged(const std::string& name) {
  emit propertyChanged(QString::fromStdString(name));
}

void QtSite::DoEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtSite::SetSizeTwips(int32_t width, int32_t height) {
  widthTwips_ = width;
  heightTwips_ = height;
  emit sizeChanged(width, height);
}

void QtSite::FreezeEvents(bool freeze) {
  if (freeze)
    ++freezeDepth_;
  else if (freezeDepth_ > 0)
    --freezeDepth_;
}

}  // namespace songvane::qt
