// The Site a PlayerWidget gives its Player: timers on QTimer, the message pump on
// QCoreApplication::processEvents, the ambient user mode, a counted event freeze for
// restoring, and the control's size, which the widget turns into its fixed size.
//
// Threading: the thread that owns the QApplication, like every widget.
#pragma once

#include <QObject>
#include <QString>

#include "songvane/site.h"

namespace songvane::qt {

class QtSite : public QObject, public Site {
  Q_OBJECT

 public:
  explicit QtSite(bool userMode = true, QObject* parent = nullptr);

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  void PropertyChanged(const std::string& name) override;
  bool UserMode() const override { return userMode_; }
  bool EventsFrozen() const override { return freezeDepth_ > 0; }
  void DoEvents() override;
  void SetSizeTwips(int32_t width, int32_t height) override;
  int32_t WidthTwips() const override { return widthTwips_; }
  int32_t HeightTwips() const override { return heightTwips_; }

  void SetUserMode(bool userMode) { userMode_ = userMode; }
  // Freezes are counted: events flow again when every freeze has been lifted.
  void FreezeEvents(bool freeze);

 signals:
  void propertyChanged(const QString& name);
  void sizeChanged(int widthTwips, int heightTwips);

 private:
  bool userMode_;
  int freezeDepth_ = 0;
  int32_t widthTwips_ = 0;
  int32_t heightTwips_ = 0;
};

// Holds the site's events frozen for one scope.
class EventFreeze {
 public:
  explicit EventFreeze(QtSite& site) : site_(site) { site_.FreezeEvents(true); }
  ~EventFreeze() { site_.FreezeEvents(false); }
  EventFreeze(const EventFreeze&) = delete;
  EventFreeze& operator=(const EventFreeze&) = delete;

 private:
  QtSite& site_;
};

// Pixels at 96 dpi and twips: 15 twips make one pixel.
inline constexpr int kTwipsPerPixel = 15;
inline int TwipsToPixels(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

}  // namespace songvane::qt
