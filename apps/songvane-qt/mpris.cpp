/*
 * Puts the playback controller on the session bus through adaptors attached to one MprisService
 * object. Calls and property reads go straight to the controller and its queue, so an answer shows
 * the state of that moment. In the other direction, their signals start a timer, and Notify
 * compares the player's properties with announced_ and sends the differences. Property changes are
 * announced only after Start has succeeded, since ScheduleNotify does nothing while serviceName_
 * is empty. The controller counts in milliseconds and the bus in microseconds, so times are
 * converted at this border.
 */
#include "mpris.h"

#include <unistd.h>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaProperty>
#include <QUrl>
#include <cmath>
#include <cstdio>

namespace songvane_qt {

namespace {

// Registration, removal and the PropertiesChanged signal all use this path; clients match the
// signal by it, so they must agree.
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kBaseName = "org.mpris.MediaPlayer2.songvane";

}  // namespace

// --- org.mpris.MediaPlayer2 -----------------------------------------------------------

MprisRoot::MprisRoot(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisRoot::Identity() const { return QStringLiteral("Songvane"); }

QString MprisRoot::DesktopEntry() const { return QStringLiteral("songvane-qt"); }

QStringList MprisRoot::SupportedMimeTypes() const {
  return {QStringLiteral("audio/x-xm"),  QStringLiteral("audio/x-it"),
          QStringLiteral("audio/x-s3m"), QStringLiteral("audio/x-mod"),
          QStringLiteral("audio/x-stm"), QStringLiteral("audio/x-mo3")};
}

void MprisRoot::Raise() { emit service_->raiseRequested(); }

// Answered first, then the program ends (from the event loop).
void MprisRoot::Quit() {
  // With the service as context object, the queued call is dropped if the service is destroyed
  // before the event loop reaches it.
  QMetaObject::invokeMethod(
      service_, [service = service_] { emit service->quitRequested(); }, Qt::QueuedConnection);
}

// --- org.mpris.MediaPlayer2.Player ----------------------------------------------------

MprisPlayer::MprisPlayer(MprisService* service, PlaybackController& controller)
    : QDBusAbstractAdaptor(service), controller_(controller) {}

// Id 7 becomes "/org/songvane/track/7". Metadata hands this path out and SetPosition compares with
// it, so both must build it here.
QDBusObjectPath MprisPlayer::TrackPath(quint64 id) {
  return QDBusObjectPath(QStringLiteral("/org/songvane/track/%1").arg(id));
}

QString MprisPlayer::PlaybackStatus() const {
  switch (controller_.CurrentStatus()) {
    case PlaybackController::Status::Playing:
      return QStringLiteral("Playing");
    case PlaybackController::Status::Paused:
      return QStringLiteral("Paused");
    case PlaybackController::Status::Stopped:
      break;
  }
  return QStringLiteral("Stopped");
}

QString MprisPlayer::LoopStatus() const {
  switch (controller_.Queue().RepeatMode()) {
    case Repeat::One:
      return QStringLiteral("Track");
    case Repeat::All:
      return QStringLiteral("Playlist");
    case Repeat::Off:
      break;
  }
  return QStringLiteral("None");
}

// A name that is none of the three matches no branch and leaves the repeat mode as it was.
void MprisPlayer::SetLoopStatus(const QString& status) {
  if (status == QLatin1String("Track"))
    controller_.Queue().SetRepeat(Repeat::One);
  else if (status == QLatin1String("Playlist"))
    controller_.Queue().SetRepeat(Repeat::All);
  else if (status == QLatin1String("None"))
    controller_.Queue().SetRepeat(Repeat::Off);
}

bool MprisPlayer::Shuffle() const { return controller_.Queue().Shuffle(); }

void MprisPlayer::SetShuffle(bool on) { controller_.Queue().SetShuffle(on); }

QVariantMap MprisPlayer::Metadata() const {
  if (!controller_.TrackId()) {
    // No song: the track id that means "no track".
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral(
                                                  "/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
  }
  // The id is wrapped as an object path so that it goes out with that D-Bus type and not as a
  // string. A length of 180000 ms is sent as 180000000.
  QVariantMap map{
      {QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackPath(controller_.TrackId()))},
      {QStringLiteral("mpris:length"), qlonglong(controller_.DurationMs() * 1000)},
      {QStringLiteral("xesam:title"), controller_.Title()},
      // Percent-encoded, as a URI is (spaces, non-ASCII letters).
      {QStringLiteral("xesam:url"),
       QString::fromLatin1(QUrl::fromLocalFile(controller_.FilePath()).toEncoded())}};
  const QString artist = controller_.Artist();
  // The interface defines the artist as a list of strings, hence the list of one. An unknown
  // artist leaves the key out instead of sending an empty name.
  if (!artist.isEmpty()) map.insert(QStringLiteral("xesam:artist"), QStringList{artist});
  return map;
}

double MprisPlayer::Volume() const { return controller_.Volume(); }

void MprisPlayer::SetVolume(double volume) {
  // NaN compares false with everything, so a range clamp alone may let it through.
  // MprisProperties::Set refuses such values as well; this check also covers a direct call.
  if (!std::isfinite(volume)) return;  // not a volume (the controller's own limit is 0..1)
  controller_.SetVolume(volume);       // clamped into 0..1
}

qlonglong MprisPlayer::Position() const { return controller_.PositionMs() * 1000; }

bool MprisPlayer::CanGoNext() const { return controller_.HasNext(); }

bool MprisPlayer::CanGoPrevious() const { return controller_.HasPrevious(); }

// Depends on the queue and not on a loaded song, so a filled list can be started from the stopped
// state. CanPause, in contrast, needs a track.
bool MprisPlayer::CanPlay() const { return controller_.Queue().Count() > 0; }

bool MprisPlayer::CanPause() const { return controller_.TrackId() != 0; }

// A duration of 0 makes the song count as not seekable.
bool MprisPlayer::CanSeek() const { return controller_.DurationMs() > 0; }

void MprisPlayer::Next() { controller_.Next(); }
void MprisPlayer::Previous() { controller_.Previous(); }
void MprisPlayer::Pause() { controller_.Pause(); }
void MprisPlayer::PlayPause() { controller_.PlayPause(); }
void MprisPlayer::Stop() { controller_.Stop(); }
void MprisPlayer::Play() { controller_.Play(); }

void MprisPlayer::Seek(qlonglong offset) {
  // Past the end goes on to the next song (or stops after the last); before the start
  // seeks to 0.
  const qint64 target = controller_.PositionMs() + offset / 1000;
  // At 170000 ms of a 180000 ms song, an offset of 15000000 gives 185000, which is past the end.
  // Without a known duration there is no end to pass, and the call falls through to a plain seek.
  if (controller_.DurationMs() > 0 && target >= controller_.DurationMs()) {
    if (CanGoNext())
      controller_.Next();
    else
      controller_.Stop();
  } else {
    // At 2000 ms, an offset of -5000000 gives -3000, which becomes 0.
    controller_.SeekMs(std::max<qint64>(0, target));
  }
}

void MprisPlayer::SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
  // A stale request (another song plays now) and a time outside the song are ignored.
  if (!controller_.TrackId() || trackId != TrackPath(controller_.TrackId())) return;
  // The exact end is still accepted. Microseconds are cut to whole milliseconds before the
  // comparison, so the test uses the same value that is passed to SeekMs.
  if (position < 0 || position / 1000 > controller_.DurationMs()) return;
  controller_.SeekMs(position / 1000);
}

void MprisPlayer::OpenUri(const QString& uri) {
  const QUrl url(uri);
  if (!url.isLocalFile()) return;  // only files are played
  // The cast holds because the constructor takes an MprisService and passes it on as the adaptor's
  // parent.
  emit static_cast<MprisService*>(parent())->openRequested(url.toLocalFile());
}

// --- org.freedesktop.DBus.Properties -------------------------------------------------

MprisProperties::MprisProperties(QObject* service, QList<QObject*> interfaces)
    : QDBusAbstractAdaptor(service), interfaces_(std::move(interfaces)) {}

QObject* MprisProperties::InterfaceNamed(const QString& interface) const {
  for (QObject* adaptor : interfaces_) {
    const QMetaObject* meta = adaptor->metaObject();
    // The name comes from each adaptor's Q_CLASSINFO, so the text there is what clients must ask
    // for. Null means that no listed adaptor carries the name.
    const int info = meta->indexOfClassInfo("D-Bus Interface");
    if (info >= 0 && interface == QLatin1String(meta->classInfo(info).value())) return adaptor;
  }
  return nullptr;
}

void MprisProperties::Refuse(const QDBusMessage& message, QDBusError::ErrorType type,
                             const QString& why) {
  // Marks the call as answered by hand. Without it Qt would also send the slot's return value, a
  // second reply to the same call. This has to happen before the slot returns.
  message.setDelayedReply(true);
  QDBusConnection::sessionBus().send(message.createErrorReply(type, why));
}

QDBusVariant MprisProperties::Get(const QString& interface, const QString& name,
                                  const QDBusMessage& message) {
  QObject* adaptor = InterfaceNamed(interface);
  // An unknown interface and an unknown property both end as -1 and share one error reply.
  const int index = adaptor ? adaptor->metaObject()->indexOfProperty(qPrintable(name)) : -1;
  if (index < 0) {
    Refuse(message, QDBusError::UnknownProperty,
           QStringLiteral("No property %1 in %2").arg(name, interface));
    // This empty value does not reach the client, as Refuse has already taken over the reply.
    return {};
  }
  return QDBusVariant(adaptor->metaObject()->property(index).read(adaptor));
}

QVariantMap MprisProperties::GetAll(const QString& interface, const QDBusMessage& message) {
  QObject* adaptor = InterfaceNamed(interface);
  if (!adaptor) {
    Refuse(message, QDBusError::UnknownInterface, QStringLiteral("No interface %1").arg(interface));
    return {};
  }
  QVariantMap all;
  const QMetaObject* meta = adaptor->metaObject();
  // Starting at propertyOffset leaves out what is inherited, such as QObject's objectName, which
  // is no part of the interface.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
    all.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(adaptor));
  return all;
}

void MprisProperties::Set(const QString& interface, const QString& name, const QDBusVariant& value,
                          const QDBusMessage& message) {
  QObject* adaptor = InterfaceNamed(interface);
  const int index = adaptor ? adaptor->metaObject()->indexOfProperty(qPrintable(name)) : -1;
  if (index < 0) {
    Refuse(message, QDBusError::UnknownProperty,
           QStringLiteral("No property %1 in %2").arg(name, interface));
    return;
  }
  const QMetaProperty property = adaptor->metaObject()->property(index);
  // Tested before the value, so a read-only property gets this error whatever type was sent.
  if (!property.isWritable()) {
    Refuse(message, QDBusError::PropertyReadOnly, QStringLiteral("%1 is read-only").arg(name));
    return;
  }
  // Set receives the value wrapped in a D-Bus variant; this takes out the inner one, whose type is
  // what counts.
  QVariant given = value.variant();
  // Exactly the type the interface names (a double for Volume, not a string that might
  // read as one), and a number that is one.
  const bool fits =
      given.metaType() == property.metaType() &&
      (given.metaType() != QMetaType::fromType<double>() || std::isfinite(given.toDouble()));
  // QMetaProperty::write converts where it can, so the type test must come first: the integer 1
  // sent for Volume is refused rather than turned into 1.0.
  if (!fits || !property.write(adaptor, given)) {
    Refuse(message, QDBusError::InvalidArgs,
           QStringLiteral("%1 takes a %2").arg(name, QString::fromLatin1(property.typeName())));
  }
}

// --- the service ----------------------------------------------------------------------

MprisService::MprisService(PlaybackController& controller, QObject* parent)
    : QObject(parent),
      controller_(controller),
      root_(new MprisRoot(this)),
      player_(new MprisPlayer(this, controller)) {
  // No pointer is kept: the service owns it as a child, and being a child is also what lets Start
  // export it with the other adaptors.
  new MprisProperties(this, {root_, player_});
  // A zero interval gathers signals. When one action changes track, status and current row
  // together, each signal restarts the timer and Notify runs once, after control is back in the
  // event loop.
  notify_.setSingleShot(true);
  notify_.setInterval(0);
  connect(&notify_, &QTimer::timeout, this, &MprisService::Notify);
  connect(&controller_, &PlaybackController::statusChanged, this, &MprisService::ScheduleNotify);
  connect(&controller_, &PlaybackController::trackChanged, this, &MprisService::ScheduleNotify);
  connect(&controller_, &PlaybackController::volumeChanged, this, &MprisService::ScheduleNotify);
  // The jump itself is sent at once, 1500 ms as 1500000, while property changes wait for the
  // timer.
  connect(&controller_, &PlaybackController::seeked, this, [this](qint64 ms) {
    emit player_->Seeked(ms * 1000);
    ScheduleNotify();
  });
  // The queue's rows and modes feed CanPlay, LoopStatus and Shuffle directly, so edits to the list
  // count as possible property changes too.
  PlayQueue* queue = &controller_.Queue();
  connect(queue, &PlayQueue::modeChanged, this, &MprisService::ScheduleNotify);
  connect(queue, &PlayQueue::currentChanged, this, &MprisService::ScheduleNotify);
  connect(queue, &QAbstractItemModel::rowsInserted, this, &MprisService::ScheduleNotify);
  connect(queue, &QAbstractItemModel::rowsRemoved, this, &MprisService::ScheduleNotify);
  connect(queue, &QAbstractItemModel::rowsMoved, this, &MprisService::ScheduleNotify);
  connect(queue, &QAbstractItemModel::modelReset, this, &MprisService::ScheduleNotify);
}

MprisService::~MprisService() {
  // The name is set only when Start got through, so after a failed or missing Start there is
  // nothing to take back.
  if (!serviceName_.isEmpty()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(serviceName_);
  }
}

bool MprisService::Start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    fprintf(stderr, "songvane-qt: no D-Bus session bus; media keys and desktop controls are off\n");
    return false;
  }
  // The object is registered before the name, so a client that reacts to the name appearing
  // already finds the interfaces there.
  if (!bus.registerObject(QString::fromLatin1(kObjectPath), this,
                          QDBusConnection::ExportAdaptors)) {
    fprintf(stderr, "songvane-qt: D-Bus: %s is taken; desktop controls are off\n", kObjectPath);
    return false;
  }
  QString name = QString::fromLatin1(kBaseName);
  if (!bus.registerService(name)) {
    // With process id 4321 the second try is "org.mpris.MediaPlayer2.songvane.instance4321".
    name += QStringLiteral(".instance%1").arg(getpid());
    if (!bus.registerService(name)) {
      fprintf(stderr, "songvane-qt: D-Bus: no bus name could be taken; desktop controls are off\n");
      // Must be undone here, because the destructor skips its cleanup while serviceName_ is empty.
      bus.unregisterObject(QString::fromLatin1(kObjectPath));
      return false;
    }
  }
  serviceName_ = name;
  // What a client reads from now on is what was announced.
  const QMetaObject* meta = player_->metaObject();
  // Without these starting values the first Notify would find every property missing from
  // announced_ and send them all.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (QLatin1String(property.name()) != QLatin1String("Position"))
      announced_.insert(QString::fromLatin1(property.name()), property.read(player_));
  }
  return true;
}

void MprisService::ScheduleNotify() {
  if (!serviceName_.isEmpty()) notify_.start();
}

void MprisService::Notify() {
  QVariantMap changed;
  const QMetaObject* meta = player_->metaObject();
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    const QString name = QString::fromLatin1(property.name());
    if (name == QLatin1String("Position")) continue;  // Seeked tells of jumps
    const QVariant value = property.read(player_);
    // Metadata is compared as a whole map, so a new title alone sends the complete map again.
    if (announced_.value(name) != value) {
      announced_.insert(name, value);
      changed.insert(name, value);
    }
  }
  // A value that changed and went back before the timer fired, say volume 0.5 to 0.6 to 0.5, ends
  // here unannounced.
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(
      QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("PropertiesChanged"));
  // The argument order is fixed by the standard signal: interface, changed values, names of
  // invalidated properties. The last is empty because each change carries its new value.
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace songvane_qt
