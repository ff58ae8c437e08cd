// The player on the desktop beyond its window: an icon in the system tray (the song
// that plays as its tooltip; a click shows the window; its menu plays, pauses, skips
// and quits) and a desktop notification when a song starts (freedesktop.org
// Notifications over D-Bus, each one replacing the last).
//
// Both are on by default where the desktop offers them (a system tray; a notification
// service on the session bus), off where it has none; the choice is kept between runs
// (QSettings "Desktop/trayIcon", "Desktop/notifications").
//
// Threading: the GUI thread only. Nothing here waits on D-Bus: notifications are sent
// without waiting for the reply.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace songvane_qt {

class PlaybackController;

class DesktopPresence : public QObject {
  Q_OBJECT

 public:
  DesktopPresence(QWidget& window, PlaybackController& controller, QObject* parent = nullptr);
  ~DesktopPresence() override;

  static bool TrayAvailable();
  static bool NotificationsAvailable();  // a notification service on the session bus

  bool TrayIconShown() const { return trayOn_; }
  void SetTrayIconShown(bool on);
  bool NotificationsOn() const { return notifyOn_; }
  // The id the notification service gave the last notification (0 before its answer);
  // the next one replaces it.
  uint LastNotificationId() const { return lastNotification_; }
  void SetNotificationsOn(bool on);

  // The two checkable actions for a Settings menu (disabled where the desktop lacks
  // what they need).
  QAction* TrayAction() const { return trayAction_; }
  QAction* NotificationsAction() const { return notifyAction_; }

  // The last notification sent: its summary and body (for tests and the log).
  QString LastSummary() const { return lastSummary_; }
  QString LastBody() const { return lastBody_; }

 signals:
  void showWindowRequested();
  void quitRequested();

 private:
  void SongStarted();
  void Notify(const QString& summary, const QString& body);
  void RefreshTray();

  QWidget& window_;
  PlaybackController& controller_;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  QAction* trayAction_ = nullptr;
  QAction* notifyAction_ = nullptr;
  bool trayOn_ = false;
  bool notifyOn_ = false;
  uint lastNotification_ = 0;  // replaced by the next one
  QString lastSummary_;
  QString lastBody_;
};

}  // namespace songvane_qt
