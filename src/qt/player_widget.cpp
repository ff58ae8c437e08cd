#include "songvane/qt/player_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "qt/qt_components.h"
#include "qt/qt_site.h"
#include "songvane/qt/player_pictures.h"

namespace songvane::qt {

namespace {

constexpr const char* kDisplayInitFailure = "DisplayInitFailure";
constexpr const char* kDisplayLoadFailure = "DisplayLoadFailure";
constexpr const char* kAllowMultiOpen = "AllowMultiOpen";
constexpr const char* kUnloadEngineOnClose = "UnloadEngineOnClose";
constexpr const char* kAutoPlay = "AutoPlay";

// The defaults of a new instance.
bool DefaultOf(const std::string& name) { return name != kAllowMultiOpen; }

int32_t ToAutomation(bool value) { return value ? -1 : 0; }

const ComponentRegistry& QtRegistry() {
  RegisterQtComponents(ComponentRegistry::Global());
  return ComponentRegistry::Global();
}

}  // namespace

// Turns the Player's events into the widget's signals, unless the container ignores
// events right now (while it restores the control).
class PlayerWidget::Sink : public PlayerEvents {
 public:
  Sink(PlayerWidget& widget) : w_(widget) {}
  void BeforeLoad() override { Emit(&PlayerWidget::BeforeLoad); }
  void AfterLoad() override { Emit(&PlayerWidget::AfterLoad); }
  void BeforePlay() override { Emit(&PlayerWidget::BeforePlay); }
  void AfterPlay() override { Emit(&PlayerWidget::AfterPlay); }
  void BeforeStop() override { Emit(&PlayerWidget::BeforeStop); }
  void AfterStop() override { Emit(&PlayerWidget::AfterStop); }
  void BeforePause() override { Emit(&PlayerWidget::BeforePause); }
  void AfterPause() override { Emit(&PlayerWidget::AfterPause); }
  void BeforeClose() override { Emit(&PlayerWidget::BeforeClose); }
  void AfterClose() override { Emit(&PlayerWidget::AfterClose); }
  void BeforeFadeout() override { Emit(&PlayerWidget::BeforeFadeout); }
  void AfterFadeout() override { Emit(&PlayerWidget::AfterFadeout); }
  void ModuleRestart() override { Emit(&PlayerWidget::ModuleRestart); }
  void InitFailed() override { Emit(&PlayerWidget::InitFailed); }
  void PositionChange(int32_t& value) override { EmitRef(&PlayerWidget::PositionChange, value); }
  void PatternChange(int32_t& value) override { EmitRef(&PlayerWidget::PatternChange, value); }
  void RowChange(int32_t& value) override { EmitRef(&PlayerWidget::RowChange, value); }

 private:
  bool Frozen() const { return w_.site_->EventsFrozen(); }
  void Emit(void (PlayerWidget::*signal)()) {
    if (!Frozen()) emit(w_.*signal)();
  }
  void EmitRef(void (PlayerWidget::*signal)(int&), int32_t& value) {
    if (Frozen()) return;
    int shown = value;
    emit(w_.*signal)(shown);
    value = shown;  // a handler's write reaches the control's own member
  }

  PlayerWidget& w_;
};

PlayerWidget::PlayerWidget(QWidget* parent) : PlayerWidget(Mode::Run, parent, QtRegistry()) {}

PlayerWidget::PlayerWidget(Mode mode, QWidget* parent, const ComponentRegistry& registry)
    : QWidget(parent), mode_(mode), site_(std::make_shared<QtSite>(mode == Mode::Run)) {
  setObjectName(QStringLiteral("Player"));
  setToolTip(QStringLiteral("Player"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(site_.get(), &QtSite::sizeChanged, this, [this](int widthTwips, int heightTwips) {
    setFixedSize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
  });
  connect(site_.get(), &QtSite::propertyChanged, this, &PlayerWidget::OnPropertyChanged);
  if (mode_ == Mode::Design) {
    setFixedSize(kDesignPictureSize);
    return;
  }
  sink_ = std::make_unique<Sink>(*this);
  player_ = std::make_unique<Player>(site_, registry);
  player_->Connect(sink_.get());
  player_->Resize(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
  // A form sets its saved options right after construction; restore once it is done.
  QMetaObject::invokeMethod(
      this, [this] { EnsureRestored(); }, Qt::QueuedConnection);
}

PlayerWidget::~PlayerWidget() {
  if (player_) {
    player_->Disconnect(sink_.get());
    player_.reset();
  }
}

void PlayerWidget::EnsureRestored() {
  if (restored_ || !player_) return;
  restored_ = true;
  EventFreeze freeze(*site_);
  if (pending_.Values().empty())
    player_->InitProperties();
  else
    player_->ReadProperties(pending_);
}

Player* PlayerWidget::player() {
  EnsureRestored();
  return player_.get();
}

void PlayerWidget::ReadProperties(PropertyBag& bag) {
  if (!player_) {
    for (const char* name : {kDisplayInitFailure, kDisplayLoadFailure, kAllowMultiOpen,
                             kUnloadEngineOnClose, kAutoPlay})
      pending_.Set(name, bag.ReadProperty(name, ToAutomation(DefaultOf(name))));
    return;
  }
  restored_ = true;
  EventFreeze freeze(*site_);
  player_->ReadProperties(bag);
}

void PlayerWidget::WriteProperties(PropertyBag& bag) {
  if (!player_ || !restored_) {
    for (const char* name : {kDisplayInitFailure, kDisplayLoadFailure, kAllowMultiOpen,
                             kUnloadEngineOnClose, kAutoPlay}) {
      const int32_t fallback = ToAutomation(DefaultOf(name));
      bag.WriteProperty(name, pending_.Get(name, fallback), fallback);
    }
    return;
  }
  player_->WriteProperties(bag);
}

bool PlayerWidget::Option(const char* name, bool (Player::*get)() const) const {
  if (player_ && restored_) return (player_.get()->*get)();
  return pending_.Get(name, ToAutomation(DefaultOf(name))) != 0;
}

void PlayerWidget::SetOption(const char* name, bool value, void (Player::*set)(bool)) {
  if (player_ && restored_) {
    Guarded([&] { (player_.get()->*set)(value); });
    return;
  }
  pending_.Set(name, ToAutomation(value));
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

void PlayerWidget::OnPropertyChanged(const QString& name) {
  emit PropertyChanged(name);
  if (name == QLatin1String(kDisplayInitFailure)) emit DisplayInitFailureChanged();
  if (name == QLatin1String(kDisplayLoadFailure)) emit DisplayLoadFailureChanged();
  if (name == QLatin1String(kAllowMultiOpen)) emit AllowMultiOpenChanged();
  if (name == QLatin1String(kUnloadEngineOnClose)) emit UnloadEngineOnCloseChanged();
  if (name == QLatin1String(kAutoPlay)) emit AutoPlayChanged();
}

QString PlayerWidget::Title() const {
  return player_ ? QString::fromStdString(player_->Title()) : QString();
}
int PlayerWidget::Length() const { return player_ ? player_->Length() : 0; }
int PlayerWidget::Patterns() const { return player_ ? player_->Patterns() : 0; }
int PlayerWidget::Channels() const { return player_ ? player_->Channels() : 0; }
QString PlayerWidget::FileName() const {
  return player_ ? QString::fromStdString(player_->FileName()) : QString();
}
int PlayerWidget::CurrentPosition() const { return player_ ? player_->CurrentPosition() : 0; }
int PlayerWidget::CurrentPattern() const { return player_ ? player_->CurrentPattern() : 0; }
int PlayerWidget::CurrentRow() const { return player_ ? player_->CurrentRow() : 0; }

QStringList PlayerWidget::InstrumentNames() const {
  QStringList names;
  if (!player_) return names;
  const auto list = player_->Instruments();
  for (int32_t i = 1; i <= list->Count(); ++i)
    names << QString::fromStdString(list->Item(i)->Text());
  return names;
}

QStringList PlayerWidget::FileListItems() const {
  QStringList items;
  if (!player_) return items;
  const auto list = player_->FileList();
  for (int32_t i = 1; i <= list->Count(); ++i) items << QString::fromStdString(list->Item(i));
  return items;
}

template <class Command>
auto PlayerWidget::Guarded(Command command) -> decltype(command()) {
  using Result = decltype(command());  // void, or bool whose failure value is false
  if (!player_) return Result();
  EnsureRestored();
  try {
    return command();
  } catch (const Error& error) {
    emit Failed(error.Number(), QString::fromStdString(error.Source()),
                QString::fromStdString(error.Description()));
  } catch (const std::exception& error) {
    emit Failed(51, QStringLiteral("Player"), QString::fromLocal8Bit(error.what()));
  }
  return Result();
}

void PlayerWidget::About() {
  Guarded([&] { player_->About(); });
}
bool PlayerWidget::Load(const QString& FileName) {
  return Guarded([&] { return player_->Load(FileName.toStdString()); });
}
void PlayerWidget::CloseModule() {
  Guarded([&] { player_->CloseModule(); });
}
void PlayerWidget::Play() {
  Guarded([&] { player_->Play(); });
}
void PlayerWidget::StopPlay() {
  Guarded([&] { player_->StopPlay(); });
}
void PlayerWidget::Pause() {
  Guarded([&] { player_->Pause(); });
}
void PlayerWidget::FastForward(int Amount) {
  Guarded([&] { player_->FastForward(Amount); });
}
void PlayerWidget::Rewind(int Amount) {
  Guarded([&] { player_->Rewind(Amount); });
}
void PlayerWidget::SetPosition(int NewPosition) {
  Guarded([&] { player_->SetPosition(NewPosition); });
}
bool PlayerWidget::ShowLoad(int hWnd_To_Lock) {
  return Guarded([&] { return player_->ShowLoad(hWnd_To_Lock); });
}
void PlayerWidget::ShowConfig(int Config) {
  Guarded([&] {
    int32_t page = Config;
    player_->ShowConfig(page);
  });
}
void PlayerWidget::ShowHelp(int Help) {
  Guarded([&] {
    int32_t topic = Help;
    player_->ShowHelp(topic);
  });
}
bool PlayerWidget::Delete() {
  return Guarded([&] { return player_->Delete(); });
}
bool PlayerWidget::Copy() {
  return Guarded([&] { return player_->Copy(); });
}
bool PlayerWidget::Move() {
  return Guarded([&] { return player_->Move(); });
}
bool PlayerWidget::Rename() {
  return Guarded([&] { return player_->Rename(); });
}

QSize PlayerWidget::sizeHint() const {
  if (site_->WidthTwips() > 0 && site_->HeightTwips() > 0)
    return {TwipsToPixels(site_->WidthTwips()), TwipsToPixels(site_->HeightTwips())};
  return kDesignPictureSize;
}

void PlayerWidget::setVisible(bool visible) {
  // Invisible while the program runs; only Designer shows the control.
  QWidget::setVisible(visible && DesignMode());
}

void PlayerWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kDesignBackground);
  painter.drawPixmap(0, 0, DesignPicture());
}

void PlayerWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (player_) player_->Resize(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
}

}  // namespace songvane::qt
