#include "playback_controller.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <string>

namespace songvane_qt {

using songvane::qt::PlayerWidget;

namespace {
constexpr qint64 kRestartPreviousAfterMs = 3000;
constexpr int kFullVolume = 64;  // the control's music volume scale
constexpr int kWatchMs = 100;    // how often the end of a song is looked for
constexpr int kFadeStepMs = 50;
constexpr int kStopFadeStepMs = 20;
}  // namespace

PlaybackController::PlaybackController(PlayerWidget& player, PlayQueue& queue, QObject* parent)
    : QObject(parent), player_(&player), queue_(queue) {
  ConnectPlayer(player_);
  watch_.setInterval(kWatchMs);
  connect(&watch_, &QTimer::timeout, this, &PlaybackController::WatchForFade);
  fade_.setInterval(kFadeStepMs);
  connect(&fade_, &QTimer::timeout, this, &PlaybackController::FadeStep);
  stopFade_.setInterval(kStopFadeStepMs);
  connect(&stopFade_, &QTimer::timeout, this, &PlaybackController::StopFadeStep);
  connect(&queue_, &PlayQueue::currentChanged, this, [this](int row) {
    // The entry that plays was removed from the list: it plays on, but is no entry.
    if (row < 0 && trackId_ && queue_.RowOfId(trackId_) < 0) emit trackChanged();
  });
}

void PlaybackController::ConnectPlayer(PlayerWidget* widget) {
  // Only the Player that plays the current song drives the list: the one fading out
  // may come round to its start meanwhile.
  // Going on from inside the control's event would load while it still raises it.
  connect(
      widget, &PlayerWidget::ModuleRestart, this,
      [this, widget] {
        if (widget == player_) OnSongEnded();
      },
      Qt::QueuedConnection);
  for (auto signal : {&PlayerWidget::AfterPlay, &PlayerWidget::AfterStop, &PlayerWidget::AfterPause,
                      &PlayerWidget::AfterLoad, &PlayerWidget::AfterClose})
    connect(widget, signal, this, [this, widget] {
      if (widget == player_) NoteStatus();
    });
}

songvane::Player* PlaybackController::Native() const { return player_->player(); }

void PlaybackController::SetCrossfadeMs(int ms) {
  crossfadeMs_ = std::max(0, ms);
  if (crossfadeMs_ == 0) EndFade();
  UpdateWatch();
}

void PlaybackController::UpdateWatch() {
  const bool on = crossfadeMs_ > 0 && spareFactory_ && CurrentStatus() == Status::Playing;
  if (on && !watch_.isActive()) watch_.start();
  if (!on) watch_.stop();
}

void PlaybackController::WatchForFade() {
  songvane::Player* native = Native();
  if (fadeFrom_ || !native || !native->IsPlaying() || queue_.RepeatMode() == Repeat::One) return;
  const qint64 duration = native->DurationMs();
  // Songs shorter than two fades play whole.
  if (duration < 2 * crossfadeMs_ || native->ElapsedMs() < duration - crossfadeMs_) return;
  const int next = queue_.NextRow(true);
  if (next < 0 || queue_.At(next).id == trackId_) return;
  if (!spare_) {
    spare_ = spareFactory_();
    if (!spare_) return;
    ConnectPlayer(spare_);
  }
  // The next song starts silent on the other Player, which becomes the one that plays.
  PlayerWidget* outgoing = player_;
  PlayerWidget* incomingWidget = spare_;
  player_ = incomingWidget;
  spare_ = outgoing;
  if (songvane::Player* incoming = Native()) {
    try {
      incoming->SetMusicVolume(0);
    } catch (const songvane::Error&) {
    }
  }
  const quint64 playing = trackId_;
  fadeLoading_ = true;
  const bool loaded = LoadRow(next);
  fadeLoading_ = false;
  if (!loaded) {
    // It does not load (now marked): the song that plays goes on, and its end skips
    // the file.
    player_ = outgoing;
    spare_ = incomingWidget;
    trackId_ = playing;
    queue_.SetCurrent(queue_.RowOfId(playing));
    return;
  }
  if (!Native()->IsPlaying()) player_->Play();
  fadeFrom_ = outgoing;
  fadeClock_.start();
  SetVolumes(0.0);
  fade_.start();
  emit activeChanged(player_);
  emit trackChanged();
  emit songStarted(queue_.At(next).path);
  emit seeked(0);
  NoteStatus();
}

void PlaybackController::SetVolumes(double progress) {
  auto set = [](PlayerWidget* widget, double volume) {
    if (!widget || !widget->player()) return;
    try {
      widget->player()->SetMusicVolume(int(std::lround(volume * kFullVolume)));
    } catch (const songvane::Error&) {
    }
  };
  set(player_, volume_ * progress);
  set(fadeFrom_, volume_ * (1.0 - progress));
}

void PlaybackController::FadeStep() {
  const double progress = std::min(1.0, double(fadeClock_.elapsed()) / std::max(1, crossfadeMs_));
  SetVolumes(progress);
  if (progress >= 1.0) EndFade();
}

void PlaybackController::EndFade() {
  if (stopFade_.isActive()) FinishStop();
  fade_.stop();
  if (!fadeFrom_) return;
  PlayerWidget* outgoing = fadeFrom_;
  fadeFrom_ = nullptr;
  // Paused first: the stop must not fade out (and hold the window) once more.
  if (outgoing->IsPlaying()) outgoing->Pause();
  outgoing->StopPlay();
  outgoing->CloseModule();
  ApplyVolume();
}

bool PlaybackController::Fading() const { return fadeFrom_ != nullptr; }

PlaybackController::Status PlaybackController::CurrentStatus() const {
  const songvane::Player* native = Native();
  if (!native || stopping_) return Status::Stopped;
  switch (native->State()) {
    case songvane::PlayState::Playing:
      return Status::Playing;
    case songvane::PlayState::Paused:
      return Status::Paused;
    case songvane::PlayState::Stopped:
      break;
  }
  return Status::Stopped;
}

void PlaybackController::NoteStatus() {
  if (loading_) return;  // the load reports once it is done
  UpdateWatch();
  const Status now = CurrentStatus();
  if (now == lastStatus_) return;
  lastStatus_ = now;
  emit statusChanged();
}

void PlaybackController::NoteControlMessage(const QString& text) {
  if (loading_) controlMessage_ = text;
}

bool PlaybackController::LoadRow(int row) {
  if (stopFade_.isActive()) FinishStop();
  songvane::Player* native = Native();
  if (!native || row < 0 || row >= queue_.Count()) return false;
  const QString path = queue_.At(row).path;
  queue_.SetCurrent(row);
  // Paused first, so that the change of song is at once: the control fades out
  // (holding the window) only when the user stops.
  if (native->IsPlaying()) player_->Pause();
  loading_ = true;
  controlMessage_.clear();
  const bool loaded = player_->Load(path);
  loading_ = false;
  if (!loaded) {
    queue_.SetFailed(row, true);
    trackId_ = 0;
    emit loadFailed(path,
                    controlMessage_.isEmpty()
                        ? QStringLiteral("Could not load \"%1\".").arg(QFileInfo(path).fileName())
                        : controlMessage_);
    return false;
  }
  queue_.SetFailed(row, false);
  queue_.SetInfo(row, player_->Title(), native->DurationMs());
  trackId_ = queue_.At(row).id;
  if (!fadeLoading_) ApplyVolume();  // a song that fades in starts silent
  return true;
}

void PlaybackController::LoadAndSkip(int row) { PrepareThenLoad(row, 0); }

void PlaybackController::PrepareThenLoad(int row, int tries) {
  if (row < 0 || tries >= queue_.Count()) {
    // Nothing in the list would load.
    emit trackChanged();
    NoteStatus();
    return;
  }
  // The file is read and timed on a thread of the pool; the control's Load then takes
  // it at once on this one, which a load never holds. A newer request wins.
  const quint64 ticket = ++loadTicket_;
  const quint64 id = queue_.At(row).id;
  const std::string path = queue_.At(row).path.toStdString();
  loads_.start([this, path, id, tries, ticket] {
    songvane::Player::Prepare(path);
    QMetaObject::invokeMethod(
        this, [this, id, tries, ticket] { LoadPrepared(id, tries, ticket); }, Qt::QueuedConnection);
  });
}

void PlaybackController::LoadPrepared(quint64 id, int tries, quint64 ticket) {
  if (ticket != loadTicket_) return;  // another song was asked for meanwhile
  int row = queue_.RowOfId(id);
  if (row < 0) return;  // removed from the list meanwhile
  if (LoadRow(row)) {
    if (!Native()->IsPlaying()) player_->Play();
    ApplyVolume();
    emit trackChanged();
    emit songStarted(queue_.At(row).path);
    emit seeked(0);
    NoteStatus();
    return;
  }
  PrepareThenLoad(queue_.NextRow(false), tries + 1);
}

void PlaybackController::PlayRow(int row) {
  EndFade();
  LoadAndSkip(row);
}

void PlaybackController::OnSongEnded() {
  if (stopping_) return;  // stopping: the fade's end stops it
  const int next = queue_.NextRow(true);
  if (next >= 0 && next == queue_.Current() && queue_.At(next).id == trackId_) {
    emit seeked(0);  // repeat one: the song plays on from its start
    return;
  }
  if (next < 0) {
    // The end of the list: stops quietly (the song has just come round to its start).
    if (Native() && Native()->IsPlaying()) player_->Pause();
    if (Native()) player_->StopPlay();
    NoteStatus();
    return;
  }
  LoadAndSkip(next);
}

void PlaybackController::Next() {
  EndFade();
  const int next = queue_.NextRow(false);
  if (next >= 0) LoadAndSkip(next);
}

void PlaybackController::Previous() {
  EndFade();
  if (trackId_ && PositionMs() > kRestartPreviousAfterMs) {
    SeekMs(0);
    return;
  }
  const int previous = queue_.PreviousRow();
  if (previous >= 0) LoadAndSkip(previous);
}

void PlaybackController::Play() {
  if (stopFade_.isActive()) FinishStop();
  songvane::Player* native = Native();
  if (!native) return;
  if (native->State() == songvane::PlayState::Playing) return;
  const bool loadedEntry = trackId_ && native->IsLoaded() && queue_.RowOfId(trackId_) >= 0;
  if (!loadedEntry && !native->IsLoaded()) {
    const int row = queue_.Current() >= 0 && !queue_.At(queue_.Current()).failed
                        ? queue_.Current()
                        : queue_.NextRow(false);
    if (row >= 0) LoadAndSkip(row);
    return;
  }
  // Paused: on from the sample heard last (or where a seek while paused asked).
  player_->Resume();
  ApplyVolume();
  NoteStatus();
}

void PlaybackController::Pause() {
  EndFade();
  songvane::Player* native = Native();
  if (!native || native->State() != songvane::PlayState::Playing) return;
  player_->Pause();
  NoteStatus();
}

void PlaybackController::PlayPause() {
  if (CurrentStatus() == Status::Playing)
    Pause();
  else
    Play();
}

void PlaybackController::Stop() {
  EndFade();  // a Stop while one fades stops at once
  songvane::Player* native = Native();
  if (!native) return;
  const int fadeMs = player_->FadeoutTimeMs();
  if (native->State() != songvane::PlayState::Playing || fadeMs <= 0 || volume_ <= 0) {
    FinishStop();
    return;
  }
  // The control's own fade-out sleeps on this thread: this one runs on a timer.
  stopping_ = true;
  stopFadeMs_ = fadeMs;
  stopClock_.start();
  stopFade_.start();
  NoteStatus();
  emit seeked(0);
}

void PlaybackController::StopFadeStep() {
  const double progress = std::min(1.0, double(stopClock_.elapsed()) / std::max(1, stopFadeMs_));
  if (songvane::Player* native = Native()) {
    try {
      native->SetMusicVolume(int(std::lround(volume_ * (1.0 - progress) * kFullVolume)));
    } catch (const songvane::Error&) {
    }
  }
  if (progress >= 1.0) FinishStop();
}

void PlaybackController::FinishStop() {
  stopFade_.stop();
  stopping_ = true;  // the pause below is no state of its own
  songvane::Player* native = Native();
  // Paused first: the control's StopPlay then does not fade out (nor hold the window).
  if (native && native->IsPlaying()) player_->Pause();
  if (native) player_->StopPlay();
  stopping_ = false;
  ApplyVolume();
  NoteStatus();
  emit seeked(0);
}

void PlaybackController::HaltForQuit() {
  if (stopFade_.isActive()) {
    FinishStop();
  } else if (Native() && Native()->IsPlaying()) {
    player_->Pause();
  }
  fade_.stop();
  if (fadeFrom_ && fadeFrom_->IsPlaying()) fadeFrom_->Pause();
}

qint64 PlaybackController::PositionMs() const {
  if (stopping_) return 0;
  const songvane::Player* native = Native();
  // Playing, what is heard; paused, where the resume plays on; stopped, 0.
  return native && native->IsLoaded() ? native->ElapsedMs() : 0;
}

qint64 PlaybackController::DurationMs() const {
  const songvane::Player* native = Native();
  return native && native->IsLoaded() ? native->DurationMs() : 0;
}

void PlaybackController::SeekMs(qint64 ms) {
  songvane::Player* native = Native();
  if (!native || !native->IsLoaded() || stopping_) return;
  const qint64 duration = native->DurationMs();
  ms = std::clamp<qint64>(ms, 0, std::max<qint64>(0, duration - 1));
  // Playing, at once; paused, from there on when play resumes; stopped, nothing.
  if (native->State() == songvane::PlayState::Stopped) return;
  try {
    native->SeekMs(ms);
  } catch (const songvane::Error&) {
    return;
  }
  emit seeked(ms);
}

void PlaybackController::SetVolume(double volume) {
  volume = std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 1.0);
  if (volume == volume_) return;
  volume_ = volume;
  if (fadeFrom_)
    FadeStep();
  else if (!stopping_)  // a fading stop goes on from the new volume
    ApplyVolume();
  emit volumeChanged();
}

void PlaybackController::ApplyVolume() {
  songvane::Player* native = Native();
  if (!native) return;
  try {
    native->SetMusicVolume(int(std::lround(volume_ * kFullVolume)));
  } catch (const songvane::Error&) {
  }
}

QString PlaybackController::Title() const {
  const QString title = player_->Title().trimmed();
  if (!title.isEmpty()) return title;
  return QFileInfo(player_->FileName()).completeBaseName();
}

QString PlaybackController::Artist() const {
  const songvane::Player* native = Native();
  return native && native->IsLoaded() ? QString::fromStdString(native->Artist()).trimmed()
                                      : QString();
}

QString PlaybackController::FilePath() const { return player_->FileName(); }

void PlaybackController::Restore(int row, qint64 positionMs, bool play) {
  if (row < 0 || row >= queue_.Count() || !LoadRow(row)) {
    emit trackChanged();
    return;
  }
  songvane::Player* native = Native();
  if (play) {
    if (!native->IsPlaying()) player_->Play();
    ApplyVolume();
    if (positionMs > 0) SeekMs(positionMs);
  } else {
    // Paused where it was: Play goes on from there.
    if (!native->IsPlaying()) player_->Play();
    player_->Pause();
    if (positionMs > 0) SeekMs(positionMs);
  }
  emit trackChanged();
  emit seeked(PositionMs());
  NoteStatus();
}

}  // namespace songvane_qt
