/*
 * Wraps the Player control in a QWidget, turning its events and state changes into Qt signals and
 * its exceptions into the Failed signal. In run mode a site, a Sink and a Player are created; in
 * design mode there is no Player, and the options live only in a property bag. Options set before
 * the restore wait in that bag until EnsureRestored hands them over, once. Commands go through
 * Guarded, and Guarded, the Sink and a timer all lead to the Notify methods, which compare the
 * current state with the values last told.
 */
#include "songvane/qt/player_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "qt/qt_components.h"
#include "qt/qt_site.h"
#include "songvane/qt/player_pictures.h"

namespace songvane::qt {

namespace {

// These strings are both the keys in the property bag and the names compared in OnPropertyChanged,
// so changing one loses the option in forms already saved.
constexpr const char* kDisplayInitFailure = "DisplayInitFailure";
constexpr const char* kDisplayLoadFailure = "DisplayLoadFailure";
constexpr const char* kAllowMultiOpen = "AllowMultiOpen";
constexpr const char* kUnloadEngineOnClose = "UnloadEngineOnClose";
constexpr const char* kAutoPlay = "AutoPlay";

// The defaults of a new instance.
bool DefaultOf(const std::string& name) { return name != kAllowMultiOpen; }

// Options are stored in the Automation form, -1 for true and 0 for false; Option() accepts any
// nonzero value as true when reading.
int32_t ToAutomation(bool value) { return value ? -1 : 0; }

// How often time and levels are told while playing.
constexpr int kTickMs = 50;

QStringList ToQt(const std::vector<std::string>& list) {
  QStringList out;
  out.reserve(int(list.size()));
  for (const std::string& item : list) out << QString::fromStdString(item);
  return out;
}

// Registration runs for every widget made with the public constructor, so RegisterQtComponents has
// to tolerate being repeated on the global registry.
const ComponentRegistry& QtRegistry() {
  RegisterQtComponents(ComponentRegistry::Global());
  return ComponentRegistry::Global();
}

}  // namespace

// Turns the Player's events into the widget's signals, unless the container ignores
// events right now (while it restores the control).
struct PlayerWidget::Private {
  explicit Private(Mode mode) : mode_(mode), site_(std::make_shared<QtSite>(mode == Mode::Run)) {}

  Mode mode_;
  // Shared with the Player, which is given the same site in the constructor.
  std::shared_ptr<QtSite> site_;
  // Declared before player_, so the sink outlives the Player when the members are destroyed.
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<Player> player_;
  MemoryPropertyBag pending_;  // options set before restoring, and all of them in design mode
  // Set once the options have gone to the Player. Option, SetOption and WriteProperties use
  // pending_ before that and the Player afterwards.
  bool restored_ = false;

  // What the change notices last told.
  struct Told {
    int position = 0, pattern = 0, row = 0, loop = 0;
    bool playing = false, paused = false, loaded = false;
    qint64 elapsed = 0, duration = 0;
    QList<qreal> levels;
    qreal left = 0, right = 0;
    QString fileName, title;
    // Volume and fade-out start at -1 so that even a value of 0 counts as a change the first time
    // it is told.
    int length = 0, subsong = 0, volume = -1, fadeout = -1;
    QStringList fileList;
    qreal tempo = 1, pitch = 1;
    QList<int> muted, solo;
  } told_;
  QTimer* tick_ = nullptr;  // runs while playing: time and levels
};

// Receives the Player's events, emits the matching signal and then refreshes the state that the
// event may have changed. The freeze holds back only the event's own signal; the Notify calls run
// regardless.
class PlayerWidget::Sink : public PlayerEvents {
 public:
  Sink(PlayerWidget& widget) : w_(widget) {}
  void BeforeLoad() override { Emit(&PlayerWidget::BeforeLoad); }
  void AfterLoad() override {
    Emit(&PlayerWidget::AfterLoad);
    // Passing true tells ModuleChanged even if the same file was loaded again and every compared
    // field is equal.
    w_.NotifyModule(true);
  }
  void BeforePlay() override { Emit(&PlayerWidget::BeforePlay); }
  void AfterPlay() override {
    Emit(&PlayerWidget::AfterPlay);
    w_.NotifyPlayState();
  }
  void BeforeStop() override { Emit(&PlayerWidget::BeforeStop); }
  void AfterStop() override {
    Emit(&PlayerWidget::AfterStop);
    w_.NotifyPlayState();
  }
  void BeforePause() override { Emit(&PlayerWidget::BeforePause); }
  void AfterPause() override {
    Emit(&PlayerWidget::AfterPause);
    w_.NotifyPlayState();
  }
  void BeforeClose() override { Emit(&PlayerWidget::BeforeClose); }
  void AfterClose() override {
    Emit(&PlayerWidget::AfterClose);
    w_.NotifyModule(true);
  }
  void BeforeFadeout() override { Emit(&PlayerWidget::BeforeFadeout); }
  void AfterFadeout() override { Emit(&PlayerWidget::AfterFadeout); }
  void ModuleRestart() override {
    Emit(&PlayerWidget::ModuleRestart);
    w_.NotifyPlayState();
  }
  void InitFailed() override { Emit(&PlayerWidget::InitFailed); }
  // The signal goes out first, so a value written by a handler is already in place when the play
  // state is compared.
  void PositionChange(int32_t& value) override {
    EmitRef(&PlayerWidget::PositionChange, value);
    w_.NotifyPlayState();
  }
  void PatternChange(int32_t& value) override {
    EmitRef(&PlayerWidget::PatternChange, value);
    w_.NotifyPlayState();
  }
  void RowChange(int32_t& value) override {
    EmitRef(&PlayerWidget::RowChange, value);
    w_.NotifyPlayState();
  }

 private:
  bool Frozen() const { return w_.d_->site_->EventsFrozen(); }
  void Emit(void (PlayerWidget::*signal)()) {
    if (!Frozen()) emit(w_.*signal)();
  }
  // Handlers get a reference to a local int, which is copied back after the emit: if the value is
  // 3 and a directly connected handler writes 5, the Player finds 5. While events are frozen the
  // value is left untouched.
  void EmitRef(void (PlayerWidget::*signal)(int&), int32_t& value) {
    if (Frozen()) return;
    int shown = value;
    emit(w_.*signal)(shown);
    value = shown;  // a handler's write reaches the control's own member
  }

  PlayerWidget& w_;
};

PlayerWidget::PlayerWidget(QWidget* parent) : PlayerWidget(Mode::Run, parent, QtRegistry()) {}

// The order matters: the site's signals are connected before the Player exists, so nothing the
// Player reports while it is being built gets lost, and the sink is made before it is connected.
// The registry supplies the components the Player works with.
PlayerWidget::PlayerWidget(Mode mode, QWidget* parent, const ComponentRegistry& registry)
    : QWidget(parent), d_(std::make_unique<Private>(mode)) {
  setObjectName(QStringLiteral("Player"));
  setToolTip(QStringLiteral("Player"));
  // Promises Qt that paintEvent covers the whole widget, so Qt does not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The site reports sizes in twips, and the widget takes them over as a fixed pixel size.
  connect(d_->site_.get(), &QtSite::sizeChanged, this, [this](int widthTwips, int heightTwips) {
    setFixedSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
  });
  connect(d_->site_.get(), &QtSite::propertyChanged, this, &PlayerWidget::OnPropertyChanged);
  if (d_->mode_ == Mode::Design) {
    setFixedSize(kDesignPictureSize);
    // In design mode tick_, sink_ and player_ stay null, which is why the other methods test
    // player_ first. The timer needs no test of its own, since it exists whenever the Player does.
    return;
  }
  d_->tick_ = new QTimer(this);
  d_->tick_->setInterval(kTickMs);
  connect(d_->tick_, &QTimer::timeout, this, &PlayerWidget::NotifyPlayState);
  d_->sink_ = std::make_unique<Sink>(*this);
  d_->player_ = std::make_unique<Player>(d_->site_, registry);
  d_->player_->Connect(d_->sink_.get());
  // Tells the Player the widget's starting size; resizeEvent passes on later changes.
  d_->player_->Resize(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
  // A form sets its saved options right after construction; restore once it is done.
  QMetaObject::invokeMethod(
      this, [this] { EnsureRestored(); }, Qt::QueuedConnection);
}

// Disconnecting first keeps the Player from reaching the sink while it is being destroyed.
// Resetting it here, and not leaving it to d_'s own destruction, means that the site and the rest
// of the private data are still whole at that point.
PlayerWidget::~PlayerWidget() {
  if (d_->player_) {
    d_->player_->Disconnect(d_->sink_.get());
    d_->player_.reset();
  }
}

// Hands the saved options to the Player once, at whichever comes first: the queued call from the
// constructor, player(), or a command through Guarded. Does nothing in design mode.
void PlayerWidget::EnsureRestored() {
  if (d_->restored_ || !d_->player_) return;
  // Set before the restore starts, so a call back into the widget during it cannot start a second
  // one.
  d_->restored_ = true;
  // Until this goes out of scope the Sink emits no event signals, so restoring does not look like
  // activity to the handlers.
  EventFreeze freeze(*d_->site_);
  // An empty bag means that no option was set, so the Player is initialised as a new instance.
  if (d_->pending_.Values().empty())
    d_->player_->InitProperties();
  else
    d_->player_->ReadProperties(d_->pending_);
}

bool PlayerWidget::DesignMode() const { return d_->mode_ == Mode::Design; }

QtSite& PlayerWidget::site() { return *d_->site_; }

// Restores first, so the caller gets a Player that already has its saved options. Null in design
// mode.
Player* PlayerWidget::player() {
  EnsureRestored();
  return d_->player_.get();
}

// Design mode copies the five options into pending_, using the default for each one the bag lacks.
// Run mode passes the bag straight to the Player.
void PlayerWidget::ReadProperties(PropertyBag& bag) {
  if (!d_->player_) {
    for (const char* name : {kDisplayInitFailure, kDisplayLoadFailure, kAllowMultiOpen,
                             kUnloadEngineOnClose, kAutoPlay})
      d_->pending_.Set(name, bag.ReadProperty(name, ToAutomation(DefaultOf(name))));
    return;
  }
  // Marks the restore as done, so that the queued EnsureRestored does not later overwrite these
  // options with pending_.
  d_->restored_ = true;
  EventFreeze freeze(*d_->site_);
  d_->player_->ReadProperties(bag);
}

// Before the restore, and in design mode, the values come from pending_. An option that was never
// set is written as its default, which is also passed along as the bag's comparison value: 0 for
// AllowMultiOpen, -1 for the other four.
void PlayerWidget::WriteProperties(PropertyBag& bag) {
  if (!d_->player_ || !d_->restored_) {
    for (const char* name : {kDisplayInitFailure, kDisplayLoadFailure, kAllowMultiOpen,
                             kUnloadEngineOnClose, kAutoPlay}) {
      const int32_t fallback = ToAutomation(DefaultOf(name));
      bag.WriteProperty(name, d_->pending_.Get(name, fallback), fallback);
    }
    return;
  }
  d_->player_->WriteProperties(bag);
}

// Reads one option from wherever it lives at the moment. With nothing set, AutoPlay gives the
// fallback -1 and so true, while AllowMultiOpen gives 0 and so false.
bool PlayerWidget::Option(const char* name, bool (Player::*get)() const) const {
  if (d_->player_ && d_->restored_) return (d_->player_.get()->*get)();
  return d_->pending_.Get(name, ToAutomation(DefaultOf(name))) != 0;
}

// After the restore the Player's setter runs under Guarded, so an error becomes Failed. Before it,
// or in design mode, the value is only stored, and since the Player is not involved the change is
// announced by hand, even if the value is the same as before.
void PlayerWidget::SetOption(const char* name, bool value, void (Player::*set)(bool)) {
  if (d_->player_ && d_->restored_) {
    Guarded([&] { (d_->player_.get()->*set)(value); });
    return;
  }
  d_->pending_.Set(name, ToAutomation(value));
  OnPropertyChanged(QString::fromLatin1(name));
}

bool PlayerWidget::DisplayInitFailure() const {
  return Option(kDisplayInitFailure, &Player::DisplayInitFailure);
}
bool PlayerWidget::DisplayLoadFailure() const {
  return Option(kDisplayLoadFailure, &Player::DisplayLoadFailure);
}
bool PlayerWidget::AllowMultiOpen() const {
  return Option(kAllowMultiOpen, &Player::AllowMultiOpen);
}
bool PlayerWidget::UnloadEngineOnClose() const {
  return Option(kUnloadEngineOnClose, &Player::UnloadEngineOnClose);
}
bool PlayerWidget::AutoPlay() const { return Option(kAutoPlay, &Player::AutoPlay); }

void PlayerWidget::setDisplayInitFailure(bool value) {
  SetOption(kDisplayInitFailure, value, &Player::SetDisplayInitFailure);
}
void PlayerWidget::setDisplayLoadFailure(bool value) {
  SetOption(kDisplayLoadFailure, value, &Player::SetDisplayLoadFailure);
}
void PlayerWidget::setAllowMultiOpen(bool value) {
  SetOption(kAllowMultiOpen, value, &Player::SetAllowMultiOpen);
}
void PlayerWidget::setUnloadEngineOnClose(bool value) {
  SetOption(kUnloadEngineOnClose, value, &Player::SetUnloadEngineOnClose);
}
void PlayerWidget::setAutoPlay(bool value) { SetOption(kAutoPlay, value, &Player::SetAutoPlay); }

// Reached from the site's propertyChanged signal and from SetOption. The general signal comes
// first, then the one for the named option; other names get only the general signal.
void PlayerWidget::OnPropertyChanged(const QString& name) {
  emit PropertyChanged(name);
  if (name == QLatin1String(kDisplayInitFailure)) emit DisplayInitFailureChanged();
  if (name == QLatin1String(kDisplayLoadFailure)) emit DisplayLoadFailureChanged();
  if (name == QLatin1String(kAllowMultiOpen)) emit AllowMultiOpenChanged();
  if (name == QLatin1String(kUnloadEngineOnClose)) emit UnloadEngineOnCloseChanged();
  if (name == QLatin1String(kAutoPlay)) emit AutoPlayChanged();
}

// This getter and the ones below read the Player directly and do not trigger the restore. Without
// a Player they return an empty or neutral value.
QString PlayerWidget::Title() const {
  return d_->player_ ? QString::fromStdString(d_->player_->Title()) : QString();
}
int PlayerWidget::Length() const { return d_->player_ ? d_->player_->Length() : 0; }
int PlayerWidget::Patterns() const { return d_->player_ ? d_->player_->Patterns() : 0; }
int PlayerWidget::Channels() const { return d_->player_ ? d_->player_->Channels() : 0; }
QString PlayerWidget::FileName() const {
  return d_->player_ ? QString::fromStdString(d_->player_->FileName()) : QString();
}
int PlayerWidget::CurrentPosition() const {
  return d_->player_ ? d_->player_->CurrentPosition() : 0;
}
int PlayerWidget::CurrentPattern() const { return d_->player_ ? d_->player_->CurrentPattern() : 0; }
int PlayerWidget::CurrentRow() const { return d_->player_ ? d_->player_->CurrentRow() : 0; }

QStringList PlayerWidget::InstrumentNames() const {
  QStringList names;
  if (!d_->player_) return names;
  const auto list = d_->player_->Instruments();
  // The list counts from 1: with a Count of 2 this reads Item(1) and Item(2). FileListItems does
  // the same.
  for (int32_t i = 1; i <= list->Count(); ++i)
    names << QString::fromStdString(list->Item(i)->Text());
  return names;
}

QStringList PlayerWidget::FileListItems() const {
  QStringList items;
  if (!d_->player_) return items;
  const auto list = d_->player_->FileList();
  for (int32_t i = 1; i <= list->Count(); ++i) items << QString::fromStdString(list->Item(i));
  return items;
}

// Runs a command on the Player for all the methods below: it restores the options first, turns
// exceptions into the Failed signal, and refreshes the told state afterwards. In design mode the
// command is not run at all, and the result is false for a command that returns bool.
template <class Command>
auto PlayerWidget::Guarded(Command command) -> decltype(command()) {
  using Result = decltype(command());  // void, or bool whose failure value is false
  if (!d_->player_) return Result();
  EnsureRestored();
  // Whatever the command changed is told once it is done, failed or not.
  struct NotifyAfter {
    // The destructor does the telling, so it happens on both the normal return and the failure
    // path. The object is declared outside the try block, which means that Failed is emitted
    // before any change signal.
    PlayerWidget& w;
    ~NotifyAfter() {
      w.NotifyPlayState();
      w.NotifyModule();
    }
  } notifyAfter{*this};
  try {
    return command();
  } catch (const Error& error) {
    emit Failed(error.Number(), QString::fromStdString(error.Source()),
                QString::fromStdString(error.Description()));
  } catch (const std::exception& error) {
    // Exceptions other than Error carry no number or source, so fixed ones are filled in. Anything
    // not derived from std::exception passes through to the caller.
    emit Failed(51, QStringLiteral("Player"), QString::fromLocal8Bit(error.what()));
  }
  return Result();
}

void PlayerWidget::About() {
  Guarded([&] { d_->player_->About(); });
}
// False can mean that the Player returned false or that it threw; only the second also emits
// Failed. The same holds for the other commands that return bool.
bool PlayerWidget::Load(const QString& FileName) {
  return Guarded([&] { return d_->player_->Load(FileName.toStdString()); });
}
void PlayerWidget::CloseModule() {
  Guarded([&] { d_->player_->CloseModule(); });
}
void PlayerWidget::Play() {
  Guarded([&] { d_->player_->Play(); });
}
void PlayerWidget::StopPlay() {
  Guarded([&] { d_->player_->StopPlay(); });
}
void PlayerWidget::Pause() {
  Guarded([&] { d_->player_->Pause(); });
}
void PlayerWidget::Resume() {
  Guarded([&] { d_->player_->Resume(); });
}
void PlayerWidget::FastForward(int Amount) {
  Guarded([&] { d_->player_->FastForward(Amount); });
}
void PlayerWidget::Rewind(int Amount) {
  Guarded([&] { d_->player_->Rewind(Amount); });
}
void PlayerWidget::SetPosition(int NewPosition) {
  Guarded([&] { d_->player_->SetPosition(NewPosition); });
}
bool PlayerWidget::ShowLoad(int hWnd_To_Lock) {
  return Guarded([&] { return d_->player_->ShowLoad(hWnd_To_Lock); });
}
void PlayerWidget::ShowConfig(int Config) {
  Guarded([&] {
    // The call gets a local variable, so anything it might write there ends with the lambda and
    // does not reach the caller. ShowHelp works the same way.
    int32_t page = Config;
    d_->player_->ShowConfig(page);
  });
}
void PlayerWidget::ShowHelp(int Help) {
  Guarded([&] {
    int32_t topic = Help;
    d_->player_->ShowHelp(topic);
  });
}
bool PlayerWidget::Delete() {
  return Guarded([&] { return d_->player_->Delete(); });
}
bool PlayerWidget::Copy() {
  return Guarded([&] { return d_->player_->Copy(); });
}
bool PlayerWidget::Move() {
  return Guarded([&] { return d_->player_->Move(); });
}
bool PlayerWidget::Rename() {
  return Guarded([&] { return d_->player_->Rename(); });
}

bool PlayerWidget::IsLoaded() const { return d_->player_ && d_->player_->IsLoaded(); }
bool PlayerWidget::IsPlaying() const { return d_->player_ && d_->player_->IsPlaying(); }
// Derived from State(), so it is false in design mode, where the state is Stopped.
bool PlayerWidget::IsPaused() const { return State() == static_cast<int>(PlayState::Paused); }
int PlayerWidget::State() const {
  return static_cast<int>(d_->player_ ? d_->player_->State() : PlayState::Stopped);
}
int PlayerWidget::CurrentLoop() const { return d_->player_ ? d_->player_->CurrentLoop() : 0; }
qint64 PlayerWidget::DurationMs() const { return d_->player_ ? d_->player_->DurationMs() : 0; }
qint64 PlayerWidget::ElapsedMs() const { return d_->player_ ? d_->player_->ElapsedMs() : 0; }
int PlayerWidget::SubsongCount() const { return d_->player_ ? d_->player_->SubsongCount() : 0; }
QStringList PlayerWidget::SubsongNames() const {
  return d_->player_ ? ToQt(d_->player_->SubsongNames()) : QStringList();
}
int PlayerWidget::CurrentSubsong() const { return d_->player_ ? d_->player_->CurrentSubsong() : 0; }
QString PlayerWidget::Artist() const {
  return d_->player_ ? QString::fromStdString(d_->player_->Artist()) : QString();
}
QString PlayerWidget::Message() const {
  return d_->player_ ? QString::fromStdString(d_->player_->Message()) : QString();
}
QString PlayerWidget::FormatName() const {
  return d_->player_ ? QString::fromStdString(d_->player_->FormatName()) : QString();
}
QString PlayerWidget::TrackerName() const {
  return d_->player_ ? QString::fromStdString(d_->player_->TrackerName()) : QString();
}
QStringList PlayerWidget::SampleNames() const {
  return d_->player_ ? ToQt(d_->player_->SampleNames()) : QStringList();
}
// The buffer has one slot for each channel and is then cut to the number of levels the Player
// reports, so the list may be shorter than Channels(). The max() keeps a negative count from
// turning into a huge unsigned size.
QList<qreal> PlayerWidget::ChannelLevels() const {
  QList<qreal> out;
  if (!d_->player_) return out;
  std::vector<float> levels(std::size_t(std::max(0, d_->player_->Channels())));
  levels.resize(d_->player_->ChannelLevels(levels.data(), levels.size()));
  for (float level : levels) out << level;
  return out;
}
// The Player fills both sides in one call, so the other one is simply dropped. Without a Player
// the level is 0.
qreal PlayerWidget::MasterLevelLeft() const {
  float left = 0, right = 0;
  if (d_->player_) d_->player_->MasterLevels(left, right);
  return left;
}
qreal PlayerWidget::MasterLevelRight() const {
  float left = 0, right = 0;
  if (d_->player_) d_->player_->MasterLevels(left, right);
  return right;
}
qreal PlayerWidget::TempoFactor() const { return d_->player_ ? d_->player_->TempoFactor() : 1.0; }
qreal PlayerWidget::PitchFactor() const { return d_->player_ ? d_->player_->PitchFactor() : 1.0; }
int PlayerWidget::MusicVolume() const { return d_->player_ ? d_->player_->MusicVolume() : 0; }
int PlayerWidget::FadeoutTimeMs() const { return d_->player_ ? d_->player_->FadeoutTimeMs() : 0; }
// An index out of range answers false without asking the Player: with 4 channels only 0 to 3 are
// passed on.
bool PlayerWidget::ChannelMuted(int channel) const {
  if (!d_->player_ || channel < 0 || channel >= d_->player_->Channels()) return false;
  return d_->player_->ChannelMuted(channel);
}
bool PlayerWidget::ChannelSolo(int channel) const {
  if (!d_->player_ || channel < 0 || channel >= d_->player_->Channels()) return false;
  return d_->player_->ChannelSolo(channel);
}
// Lists the channel indexes in rising order: channels 1 and 3 muted out of 4 gives {1, 3}. The
// fixed order lets NotifyModule compare two lists directly.
QList<int> PlayerWidget::MutedChannels() const {
  QList<int> out;
  for (int channel = 0; channel < Channels(); ++channel)
    if (ChannelMuted(channel)) out << channel;
  return out;
}
QList<int> PlayerWidget::SoloChannels() const {
  QList<int> out;
  for (int channel = 0; channel < Channels(); ++channel)
    if (ChannelSolo(channel)) out << channel;
  return out;
}

void PlayerWidget::SeekMs(qint64 ms) {
  Guarded([&] { d_->player_->SeekMs(ms); });
}
void PlayerWidget::setCurrentSubsong(int index) {
  Guarded([&] {
    // If the selection throws, the notice below is skipped and Guarded emits Failed instead.
    d_->player_->SelectSubsong(index);
    // Another subsong is another length and duration.
    NotifyModule(true);
  });
}
void PlayerWidget::setTempoFactor(qreal factor) {
  Guarded([&] { d_->player_->SetTempoFactor(factor); });
}
void PlayerWidget::setPitchFactor(qreal factor) {
  Guarded([&] { d_->player_->SetPitchFactor(factor); });
}
void PlayerWidget::setMusicVolume(int volume) {
  Guarded([&] { d_->player_->SetMusicVolume(volume); });
}
void PlayerWidget::setFadeoutTimeMs(int ms) {
  Guarded([&] { d_->player_->SetFadeoutTimeMs(ms); });
}
void PlayerWidget::setChannelMuted(int channel, bool muted) {
  Guarded([&] { d_->player_->SetChannelMuted(channel, muted); });
}
void PlayerWidget::setChannelSolo(int channel, bool solo) {
  Guarded([&] { d_->player_->SetChannelSolo(channel, solo); });
}
// Makes the given channels the complete set for mute or solo, replacing the former one. With 4
// channels, {1, 3} switches 1 and 3 on and 0 and 2 off; an empty list switches all of them off,
// and duplicates make no difference.
void PlayerWidget::SetChannelList(const QList<int>& channels, void (Player::*set)(int32_t, bool)) {
  Guarded([&] {
    // All indexes are checked before the first change, so one bad index leaves every channel as it
    // was and ends in Failed.
    for (int channel : channels)
      if (channel < 0 || channel >= d_->player_->Channels()) throw OutOfRangeError("Player");
    for (int channel = 0; channel < d_->player_->Channels(); ++channel)
      (d_->player_.get()->*set)(channel, channels.contains(channel));
  });
}
void PlayerWidget::setMutedChannels(const QList<int>& channels) {
  SetChannelList(channels, &Player::SetChannelMuted);
}
void PlayerWidget::setSoloChannels(const QList<int>& channels) {
  SetChannelList(channels, &Player::SetChannelSolo);
}

// Compares the playing state with what was last told and emits a signal for each difference. It is
// called from the Sink's events, from the timer and after every guarded command, so calls that
// find nothing new are normal and emit nothing.
void PlayerWidget::NotifyPlayState() {
  if (!d_->player_) return;
  // The new value is stored before the signal goes out. A handler that calls back into the widget
  // then finds it already told, and the same change is not announced again and again.
  auto tell = [this](auto& told, auto now, void (PlayerWidget::*signal)()) {
    if (told == now) return;
    told = now;
    emit(this->*signal)();
  };
  tell(d_->told_.position, CurrentPosition(), &PlayerWidget::CurrentPositionChanged);
  tell(d_->told_.pattern, CurrentPattern(), &PlayerWidget::CurrentPatternChanged);
  tell(d_->told_.row, CurrentRow(), &PlayerWidget::CurrentRowChanged);
  tell(d_->told_.loop, CurrentLoop(), &PlayerWidget::CurrentLoopChanged);
  const bool playing = IsPlaying();
  const bool paused = IsPaused();
  // Both flags share one signal and are stored together, so a handler never sees a half-updated
  // pair.
  if (playing != d_->told_.playing || paused != d_->told_.paused) {
    d_->told_.playing = playing;
    d_->told_.paused = paused;
    emit PlayStateChanged();
  }
  tell(d_->told_.elapsed, ElapsedMs(), &PlayerWidget::ElapsedMsChanged);
  const QList<qreal> levels = ChannelLevels();
  float left = 0, right = 0;
  d_->player_->MasterLevels(left, right);
  // The channel levels and the two master levels share one signal, told if any of them differs.
  if (levels != d_->told_.levels || left != d_->told_.left || right != d_->told_.right) {
    d_->told_.levels = levels;
    d_->told_.left = left;
    d_->told_.right = right;
    emit LevelsChanged();
  }
  // Starting the timer here covers every route by which playing can begin, not only Play(). It
  // stops only when playing has ended and all the levels last told are 0; a song with no channels
  // passes that test too, since 0 entries equal to 0.0 match a size of 0.
  if (playing && !d_->tick_->isActive()) d_->tick_->start();
  // One more tick after the stop tells the levels falling to 0.
  if (!playing && d_->tick_->isActive() && d_->told_.levels.count(0.0) == d_->told_.levels.size() &&
      d_->told_.left == 0 && d_->told_.right == 0)
    d_->tick_->stop();
}

// Compares what belongs to the module and its settings, as opposed to the fast-changing play
// state. With moduleChanged set, ModuleChanged is emitted even if no compared field differs.
void PlayerWidget::NotifyModule(bool moduleChanged) {
  if (!d_->player_) return;
  const bool loaded = IsLoaded();
  const QString fileName = FileName();
  const QString title = Title();
  const int length = Length();
  const qint64 duration = DurationMs();
  if (moduleChanged || loaded != d_->told_.loaded || fileName != d_->told_.fileName ||
      title != d_->told_.title || length != d_->told_.length || duration != d_->told_.duration) {
    // As in NotifyPlayState, the values are stored before the emit, so a nested call does not
    // repeat the signal.
    d_->told_.loaded = loaded;
    d_->told_.fileName = fileName;
    d_->told_.title = title;
    d_->told_.length = length;
    d_->told_.duration = duration;
    emit ModuleChanged();
  }
  auto tell = [this](auto& told, auto now, void (PlayerWidget::*signal)()) {
    if (told == now) return;
    told = now;
    emit(this->*signal)();
  };
  // Each of these has a signal of its own and is told independently of ModuleChanged, so a new
  // volume does not pass for a new module.
  tell(d_->told_.fileList, FileListItems(), &PlayerWidget::FileListChanged);
  tell(d_->told_.subsong, CurrentSubsong(), &PlayerWidget::CurrentSubsongChanged);
  tell(d_->told_.tempo, TempoFactor(), &PlayerWidget::TempoFactorChanged);
  tell(d_->told_.pitch, PitchFactor(), &PlayerWidget::PitchFactorChanged);
  tell(d_->told_.volume, MusicVolume(), &PlayerWidget::MusicVolumeChanged);
  tell(d_->told_.fadeout, FadeoutTimeMs(), &PlayerWidget::FadeoutTimeMsChanged);
  const QList<int> muted = MutedChannels();
  const QList<int> solo = SoloChannels();
  // Mute and solo are told through one signal, so a handler has to read both lists.
  if (muted != d_->told_.muted || solo != d_->told_.solo) {
    d_->told_.muted = muted;
    d_->told_.solo = solo;
    emit ChannelControlsChanged();
  }
}

// The site's size counts only if both sides are above 0; otherwise the hint is the size of the
// design picture, 39 x 41.
QSize PlayerWidget::sizeHint() const {
  if (d_->site_->WidthTwips() > 0 && d_->site_->HeightTwips() > 0)
    return {TwipsToPixels(d_->site_->WidthTwips()), TwipsToPixels(d_->site_->HeightTwips())};
  return kDesignPictureSize;
}

// show() also comes through this override, so it has no visible effect in run mode. Hiding works
// in both modes.
void PlayerWidget::setVisible(bool visible) {
  // Invisible while the program runs; only Designer shows the control.
  QWidget::setVisible(visible && DesignMode());
}

// The fill covers the whole widget, as WA_OpaquePaintEvent requires. The picture is drawn unscaled
// at the top left, so a larger widget shows the plain ground beside and below it.
void PlayerWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kDesignBackground);
  painter.drawPixmap(0, 0, DesignPicture());
}

// Keeps the Player's size in twips in step with the widget's pixels. Design mode has no Player to
// tell.
void PlayerWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (d_->player_) d_->player_->Resize(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
}

}  // namespace songvane::qt
