#include "playback_controller.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace songvane_qt {

using songvane::qt::PlayerWidget;

namespace {
constexpr qint64 kRestartPreviousAfterMs = 3000;
constexpr int kFullVolume = 64;  // the control's music volume scale
constexpr int kStopFadeStepMs = 20;

songvane::RepeatMode SequencerRepeat(Repeat repeat) {
  switch (repeat) {
    case Repeat::All:
      return songvane::RepeatMode::kAll;
    case Repeat::One:
      return songvane::RepeatMode::kOne;
    case Repeat::Off:
      break;
  }
  return songvane::RepeatMode::kOff;
}
}  // namespace

PlaybackController::PlaybackController(PlayerWidget& player, PlayQueue& queue, QObject* parent)
    : QObject(parent), first_(&player), player_(&player), queue_(queue) {
  ConnectPlayer(first_);
  stopFade_.setInterval(kStopFadeStepMs);
  connect(&stopFade_, &QTimer::timeout, this, &PlaybackController::StopFadeStep);
  connect(&queue_, &PlayQueue::currentChanged, this, [this](int row) {
    // The entry that plays was removed from the list: it plays on, but is no entry.
    if (row < 0 && trackId_ && queue_.RowOfId(trackId_) < 0) emit trackChanged();
  });
  // The Sequencer walks the list as the model has it, in the model's repeat and shuffle.
  for (auto signal : {&PlayQueue::rowsInserted, &PlayQueue::rowsRemoved})
    connect(&queue_, signal, this, [this] { SyncEntries(); });
  connect(&queue_, &PlayQueue::rowsMoved, this, [this] { SyncEntries(); });
  connect(&queue_, &PlayQueue::modelReset, this, [this] { SyncEntries(); });
  connect(&queue_, &PlayQueue::dataChanged, this, [this] {
    if (sequencer_ && sequencer_->Entries() != ToStd(queue_.Paths())) SyncEntries();
  });
  connect(&queue_, &PlayQueue::modeChanged, this, [this] { SyncModes(); });
}

PlaybackController::~PlaybackController() = default;

std::vector<std::string> PlaybackController::ToStd(const QStringList& paths) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(paths.size()));
  for (const QString& path : paths) out.push_back(path.toStdString());
  return out;
}

songvane::Sequencer& PlaybackController::Sequence() {
  if (!sequencer_) {
    if (spareFactory_ && !second_) {
      second_ = spareFactory_();
      if (second_) ConnectPlayer(second_);
    }
    songvane::SequencerOptions options;
    options.repeat = SequencerRepeat(queue_.RepeatMode());
    options.shuffle = queue_.Shuffle();
    options.crossfadeMs = crossfadeMs_;
    songvane::Player* spare = second_ ? second_->player() : nullptr;
    sequencer_ = std::make_unique<songvane::Sequencer>(*first_->player(), spare, options);
    sequencer_->SetEvents(this);
    sequencer_->SetEntries(ToStd(queue_.Paths()));
  }
  return *sequencer_;
}

void PlaybackController::SyncEntries() {
  if (!sequencer_) return;
  std::vector<std::string> paths = ToStd(queue_.Paths());
  const std::vector<std::string>& had = sequencer_->Entries();
  if (paths.size() > had.size() && std::equal(had.begin(), had.end(), paths.begin())) {
    // Added at the end: a shuffle takes them into the round it plays.
    sequencer_->Append(
        std::vector<std::string>(paths.begin() + std::ptrdiff_t(had.size()), paths.end()));
    return;
  }
  sequencer_->SetEntries(std::move(paths));
}

void PlaybackController::SyncModes() {
  if (!sequencer_) return;
  sequencer_->SetRepeat(SequencerRepeat(queue_.RepeatMode()));
  sequencer_->SetShuffle(queue_.Shuffle());
}

PlayerWidget* PlaybackController::WidgetOf(const songvane::Player& player) const {
  for (PlayerWidget* widget : {first_, second_})
    if (widget != nullptr && widget->player() == &player) return widget;
  return first_;
}

void PlaybackController::ConnectPlayer(PlayerWidget* widget) {
  // Only the Player that plays the current song tells the window; the Sequencer hears
  // both Players' ends itself.
  connect(
      widget, &PlayerWidget::ModuleRestart, this,
      [this, widget] {
        // Repeat one: the song plays on from its start.
        if (widget == player_ && queue_.RepeatMode() == Repeat::One) emit seeked(0);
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
  crossfadeMs_ = std::clamp(ms, 0, 30000);
  if (sequencer_) sequencer_->SetCrossfadeMs(crossfadeMs_);
}

bool PlaybackController::Fading() const { return sequencer_ && sequencer_->Crossfading(); }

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
  const Status now = CurrentStatus();
  if (now == lastStatus_) return;
  lastStatus_ = now;
  emit statusChanged();
}

void PlaybackController::NoteControlMessage(const QString& text) { controlMessage_ = text; }

void PlaybackController::SongChanged(int32_t index) {
  PlayerWidget* widget = WidgetOf(sequencer_->Current());
  const bool swapped = widget != player_;
  player_ = widget;
  if (swapped) emit activeChanged(player_);
  queue_.SetCurrent(index);
  queue_.SetFailed(index, false);
  queue_.SetInfo(index, player_->Title(), Native()->DurationMs());
  trackId_ = queue_.At(index).id;
  ApplyVolume();
  emit trackChanged();
  emit songStarted(queue_.At(index).path);
  emit seeked(0);
  NoteStatus();
}

void PlaybackController::SongSkipped(int32_t index, const std::string& path, const std::string&) {
  const QString file = QString::fromStdString(path);
  if (index >= 0 && index < queue_.Count()) queue_.SetFailed(index, true);
  const QString message =
      controlMessage_.isEmpty()
          ? QStringLiteral("Could not load \"%1\".").arg(QFileInfo(file).fileName())
          : controlMessage_;
  controlMessage_.clear();
  emit loadFailed(file, message);
}

void PlaybackController::Finished() {
  emit trackChanged();
  NoteStatus();
}

bool PlaybackController::Prepare(songvane::Player& player, int32_t, std::string&) {
  // A song primed on the other Player comes in at the window's volume.
  ApplyVolumeTo(player, volume_);
  return true;
}

void PlaybackController::PlayRow(int row) {
  if (stopFade_.isActive()) FinishStop();
  if (row < 0 || row >= queue_.Count()) return;
  // The file is read and timed on a thread of the pool; the load then takes it at once
  // on this thread, which a load never holds.
  const quint64 ticket = ++loadTicket_;
  const quint64 id = queue_.At(row).id;
  const std::string path = queue_.At(row).path.toStdString();
  loads_.start([this, path, id, ticket] {
    songvane::Player::Prepare(path);
    QMetaObject::invokeMethod(
        this, [this, id, ticket] { JumpPrepared(id, ticket); }, Qt::QueuedConnection);
  });
}

void PlaybackController::JumpPrepared(quint64 id, quint64 ticket) {
  if (ticket != loadTicket_) return;  // another song was asked for meanwhile
  const int row = queue_.RowOfId(id);
  if (row < 0) return;  // removed from the list meanwhile
  if (!Sequence().Jump(row)) {
    emit trackChanged();  // nothing in the list from there would load
    NoteStatus();
  }
}

bool PlaybackController::HasNext() const {
  return sequencer_ ? sequencer_->HasNext() : queue_.Count() > 0;
}

bool PlaybackController::HasPrevious() const {
  return trackId_ != 0 || (sequencer_ && sequencer_->HasPrevious());
}

void PlaybackController::Next() {
  if (stopFade_.isActive()) FinishStop();
  if (queue_.Count() == 0) return;
  Sequence().Next();
}

void PlaybackController::Previous() {
  if (stopFade_.isActive()) FinishStop();
  if (trackId_ && PositionMs() > kRestartPreviousAfterMs) {
    SeekMs(0);
    return;
  }
  if (queue_.Count() == 0) return;
  Sequence().Previous();
}

void PlaybackController::Play() {
  if (stopFade_.isActive()) FinishStop();
  songvane::Player* native = Native();
  if (!native) return;
  if (native->State() == songvane::PlayState::Playing) return;
  if (native->State() == songvane::PlayState::Paused && sequencer_ &&
      sequencer_->CurrentIndex() >= 0) {
    // Paused: on from the sample heard last (or where a seek while paused asked).
    sequencer_->Resume();
    ApplyVolume();
    NoteStatus();
    return;
  }
  if (queue_.Count() == 0) return;
  const int row =
      queue_.Current() >= 0 && !queue_.At(queue_.Current()).failed ? queue_.Current() : 0;
  PlayRow(row);
}

void PlaybackController::Pause() {
  songvane::Player* native = Native();
  if (!native || native->State() != songvane::PlayState::Playing) return;
  if (sequencer_) {
    sequencer_->Pause();
  } else {
    player_->Pause();
  }
  NoteStatus();
}

void PlaybackController::PlayPause() {
  if (CurrentStatus() == Status::Playing)
    Pause();
  else
    Play();
}

void PlaybackController::Stop() {
  ++loadTicket_;  // a song still being read does not start after the Stop
  songvane::Player* native = Native();
  if (!native) return;
  if (stopFade_.isActive()) {
    FinishStop();  // a second Stop stops at once
    return;
  }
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
  if (songvane::Player* native = Native()) ApplyVolumeTo(*native, volume_ * (1.0 - progress));
  if (progress >= 1.0) FinishStop();
}

void PlaybackController::FinishStop() {
  stopFade_.stop();
  stopping_ = true;  // the pause below is no state of its own
  songvane::Player* native = Native();
  // Paused first: the control's StopPlay then does not fade out (nor hold the window).
  if (sequencer_) {
    sequencer_->Pause();
    sequencer_->Stop();
  } else if (native) {
    if (native->IsPlaying()) player_->Pause();
    player_->StopPlay();
  }
  stopping_ = false;
  ApplyVolume();
  NoteStatus();
  emit seeked(0);
}

void PlaybackController::HaltForQuit() {
  ++loadTicket_;  // nor one being read when the player quits
  if (stopFade_.isActive()) {
    FinishStop();
  } else if (Native() && Native()->IsPlaying()) {
    if (sequencer_) {
      sequencer_->Pause();
    } else {
      player_->Pause();
    }
  }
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
  if (!stopping_) ApplyVolume();  // a fading stop goes on from the new volume
  emit volumeChanged();
}

void PlaybackController::ApplyVolumeTo(songvane::Player& player, double volume) const {
  try {
    player.SetMusicVolume(int(std::lround(volume * kFullVolume)));
  } catch (const songvane::Error&) {
  }
}

void PlaybackController::ApplyVolume() {
  // Both Players: the primed song comes in at the same volume.
  for (PlayerWidget* widget : {first_, second_}) {
    if (widget != nullptr && widget->player() != nullptr) ApplyVolumeTo(*widget->player(), volume_);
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
  if (row < 0 || row >= queue_.Count() || !Sequence().Jump(row) ||
      sequencer_->CurrentIndex() != row) {
    // An entry that does not load is marked, and nothing else starts.
    if (sequencer_) sequencer_->Stop();
    emit trackChanged();
    NoteStatus();
    return;
  }
  if (!play) {
    // Paused where it was: Play goes on from there.
    sequencer_->Pause();
  }
  if (positionMs > 0) SeekMs(positionMs);
  emit trackChanged();
  emit seeked(PositionMs());
  NoteStatus();
}

}  // namespace songvane_qt
