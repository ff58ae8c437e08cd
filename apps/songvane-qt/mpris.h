// The player on the desktop's session bus as an MPRIS 2 media player, so media keys,
// the panel's sound applet and playerctl drive it: the root interface
// (org.mpris.MediaPlayer2) and the player interface (org.mpris.MediaPlayer2.Player) on
// /org/mpris/MediaPlayer2, under the bus name org.mpris.MediaPlayer2.songvane (with
// ".instance<pid>" when another player holds that name). Every change of a property is
// announced with PropertiesChanged, a jump in time with Seeked; Position is the time
// heard, in microseconds.
//
// Threading: the GUI thread only.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "playback_controller.h"

namespace songvane_qt {

class MprisService;

class MprisRoot : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool Fullscreen READ Fullscreen)
  Q_PROPERTY(bool CanSetFullscreen READ CanSetFullscreen)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit MprisRoot(MprisService* service);
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool Fullscreen() const { return false; }
  bool CanSetFullscreen() const { return false; }
  bool HasTrackList() const { return false; }
  QString Identity() const;
  QString DesktopEntry() const;
  QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
  QStringList SupportedMimeTypes() const;

 public slots:
  void Raise();
  void Quit();

 private:
  MprisService* service_;
};

class MprisPlayer : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  MprisPlayer(MprisService* service, PlaybackController& controller);

  QString PlaybackStatus() const;
  QString LoopStatus() const;
  void SetLoopStatus(const QString& status);
  double Rate() const { return 1.0; }
  void SetRate(double) {}  // one rate only
  bool Shuffle() const;
  void SetShuffle(bool on);
  QVariantMap Metadata() const;
  double Volume() const;
  // A value that is no finite number (infinity, NaN) changes nothing.
  void SetVolume(double volume);
  qlonglong Position() const;
  bool CanGoNext() const;
  bool CanGoPrevious() const;
  bool CanPlay() const;
  bool CanPause() const;
  bool CanSeek() const;
  bool CanControl() const { return true; }

  // The object path naming an entry of the play list.
  static QDBusObjectPath TrackPath(quint64 id);

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong Offset);
  void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
  void OpenUri(const QString& Uri);

 signals:
  void Seeked(qlonglong Position);

 private:
  PlaybackController& controller_;
};

// org.freedesktop.DBus.Properties for the two interfaces, in place of Qt's own: Qt
// answers a value of the wrong type (a string for Volume) with an internal error and
// hands infinity on; here a value that does not fit is refused with InvalidArgs, one
// that cannot be written with PropertyReadOnly.
class MprisProperties : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")

 public:
  MprisProperties(QObject* service, QList<QObject*> interfaces);

 public slots:
  QDBusVariant Get(const QString& interface, const QString& name, const QDBusMessage& message);
  QVariantMap GetAll(const QString& interface, const QDBusMessage& message);
  void Set(const QString& interface, const QString& name, const QDBusVariant& value,
           const QDBusMessage& message);

 signals:
  void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  QObject* InterfaceNamed(const QString& interface) const;
  static void Refuse(const QDBusMessage& message, QDBusError::ErrorType type, const QString& why);

  QList<QObject*> interfaces_;
};

class MprisService : public QObject {
  Q_OBJECT

 public:
  explicit MprisService(PlaybackController& controller, QObject* parent = nullptr);
  ~MprisService() override;

  // Takes a name on the session bus and shows the interfaces. False (with one line in
  // the log) when there is no session bus or no name to take: the player runs on.
  bool Start();
  QString ServiceName() const { return serviceName_; }

 signals:
  void raiseRequested();
  void quitRequested();
  void openRequested(const QString& file);  // a file:// URI handed over by a client

 private:
  void ScheduleNotify();
  void Notify();

  PlaybackController& controller_;
  MprisRoot* root_;
  MprisPlayer* player_;
  QString serviceName_;
  QTimer notify_;
  QVariantMap announced_;  // the player interface's properties as last announced
};

}  // namespace songvane_qt
