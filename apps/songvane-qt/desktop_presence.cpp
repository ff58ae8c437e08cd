/*
 * Ties two desktop features to the playback controller: a tray icon with its menu, and a
 * notification for a song that starts. The constructor asks what the desktop offers, makes one
 * checkable action per feature and passes the saved choices through the same setters that the
 * actions toggle, so action, flag and setting change together. From then on the controller's
 * signals drive RefreshTray and SongStarted, and SongStarted hands its text to Notify. The id in
 * the service's answer is kept for the next call, which puts the new notification in the old one's
 * place.
 */
#include "desktop_presence.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QWidget>

#include "playback_controller.h"

#ifdef SONGVANE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#endif

namespace songvane_qt {

namespace {

constexpr const char* kTrayKey = "Desktop/trayIcon";
constexpr const char* kNotifyKey = "Desktop/notifications";
constexpr const char* kNotifications = "org.freedesktop.Notifications";

}  // namespace

bool DesktopPresence::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool DesktopPresence::NotificationsAvailable() {
#ifdef SONGVANE_HAVE_DBUS
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QString name = QString::fromLatin1(kNotifications);
  // A service that runs already settles it; the second question costs another round trip and is
  // only put when none is registered.
  if (bus.interface()->isServiceRegistered(name)) return true;
  // A service the bus starts when first called.
  const QDBusReply<QStringList> activatable =
      bus.interface()->call(QStringLiteral("ListActivatableNames"));
  // A failed call gives an invalid reply, which counts as no service.
  return activatable.isValid() && activatable.value().contains(name);
#else
  return false;
#endif
}

DesktopPresence::DesktopPresence(QWidget& window, PlaybackController& controller, QObject* parent)
    : QObject(parent), window_(window), controller_(controller) {
  const bool tray = TrayAvailable();
  const bool notify = NotificationsAvailable();
  trayAction_ = new QAction(QStringLiteral("Show an icon in the system &tray"), this);
  trayAction_->setCheckable(true);
  trayAction_->setEnabled(tray);
  notifyAction_ = new QAction(QStringLiteral("&Notify when a song starts"), this);
  notifyAction_->setCheckable(true);
  notifyAction_->setEnabled(notify);
  if (!tray) trayAction_->setToolTip(QStringLiteral("The desktop has no system tray"));
  if (!notify) notifyAction_->setToolTip(QStringLiteral("The desktop shows no notifications"));
  connect(trayAction_, &QAction::toggled, this, &DesktopPresence::SetTrayIconShown);
  connect(notifyAction_, &QAction::toggled, this, &DesktopPresence::SetNotificationsOn);

  // A choice never saved counts as on. Where the desktop lacks the feature the setter gets false,
  // finds its flag false already and returns before it writes, so the saved choice survives.
  QSettings settings;
  SetTrayIconShown(tray && settings.value(kTrayKey, true).toBool());
  SetNotificationsOn(notify && settings.value(kNotifyKey, true).toBool());

  connect(&controller_, &PlaybackController::songStarted, this, &DesktopPresence::SongStarted);
  connect(&controller_, &PlaybackController::trackChanged, this, &DesktopPresence::RefreshTray);
  connect(&controller_, &PlaybackController::statusChanged, this, &DesktopPresence::RefreshTray);
}

DesktopPresence::~DesktopPresence() = default;

void DesktopPresence::SetTrayIconShown(bool on) {
  on = on && TrayAvailable();
  // On a request for true with the action unticked, the nested call makes the icon and sets
  // trayOn_; the outer call then finds both equal and returns, so no second icon is made.
  if (trayAction_->isChecked() != on) trayAction_->setChecked(on);  // toggles back here once
  if (on == trayOn_) return;
  trayOn_ = on;
  if (trayAction_->isEnabled()) QSettings().setValue(kTrayKey, on);
  if (!on) {
    delete tray_;
    // RefreshTray is called with the icon off too and tells that by this null.
    tray_ = nullptr;
    return;
  }
  tray_ = new QSystemTrayIcon(window_.windowIcon(), this);
  trayMenu_ = new QMenu(&window_);
  trayMenu_->addAction(QStringLiteral("Play / Pause"), &controller_,
                       &PlaybackController::PlayPause);
  trayMenu_->addAction(QStringLiteral("Next song"), &controller_, &PlaybackController::Next);
  trayMenu_->addAction(QStringLiteral("Previous song"), &controller_,
                       &PlaybackController::Previous);
  trayMenu_->addSeparator();
  trayMenu_->addAction(QStringLiteral("Show the window"), this,
                       [this] { emit showWindowRequested(); });
  trayMenu_->addAction(QStringLiteral("Quit"), this, [this] { emit quitRequested(); });
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) emit showWindowRequested();
  });
  RefreshTray();
  tray_->show();
}

void DesktopPresence::SetNotificationsOn(bool on) {
  // Goes by the state the constructor gave the action, so the bus is not asked again on a toggle.
  on = on && notifyAction_->isEnabled();
  if (notifyAction_->isChecked() != on) notifyAction_->setChecked(on);
  if (on == notifyOn_) return;
  notifyOn_ = on;
  if (notifyAction_->isEnabled()) QSettings().setValue(kNotifyKey, on);
}

void DesktopPresence::RefreshTray() {
  if (!tray_) return;
  const QString title = controller_.TrackId() ? controller_.Title() : QString();
  QString tip = QStringLiteral("Songvane");
  if (!title.isEmpty()) {
    const bool paused = controller_.CurrentStatus() == PlaybackController::Status::Paused;
    tip += QStringLiteral(": ") + title + (paused ? QStringLiteral(" (paused)") : QString());
  }
  tray_->setToolTip(tip);
}

void DesktopPresence::SongStarted() {
  // First, so the tooltip is right even when the notification is left out below.
  RefreshTray();
  if (!notifyOn_) return;
  // No notification for the window the user is looking at.
  if (window_.isActiveWindow()) return;
  const QString artist = controller_.Artist();
  const QString file = QFileInfo(controller_.FilePath()).fileName();
  Notify(controller_.Title(), artist.isEmpty() ? file : artist + QStringLiteral(" - ") + file);
}

void DesktopPresence::Notify(const QString& summary, const QString& body) {
  lastSummary_ = summary;
  lastBody_ = body;
#ifdef SONGVANE_HAVE_DBUS
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kNotifications), QStringLiteral("/org/freedesktop/Notifications"),
      QString::fromLatin1(kNotifications), QStringLiteral("Notify"));
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("songvane-qt")},
                          {QStringLiteral("category"), QStringLiteral("x-songvane.song")}};
  // The service reads these by position and type: lastNotification_ is the id to replace (0
  // replaces none), and -1 leaves the time on screen to the service. The body may carry markup, so
  // a file called a<b.xm must be escaped.
  call << QStringLiteral("Songvane") << lastNotification_ << QStringLiteral("songvane-qt")
       << summary << body.toHtmlEscaped() << QStringList() << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<uint> reply = *w;
    // A failed call keeps the earlier id, so the next notification still names that one.
    if (reply.isValid()) lastNotification_ = reply.value();
    w->deleteLater();
  });
#endif
}

}  // namespace songvane_qt
