// The Sequencer: the play list's order (sequencer/play_order.h), the Players that play
// it, and the joins between songs.
#include "songvane/sequencer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "sequencer/play_order.h"
#include "songvane/error.h"
#include "tools/visibility.h"

namespace songvane {

namespace {

constexpr int32_t kMaxCrossfadeMs = 30000;
constexpr int32_t kMaxPasses = 1000;

// Why a file did not load, as far as the file system tells.
std::string LoadFailureReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "no such file";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return "cannot be read";
  return "not a module the engine can play";
}

// Stops a Player at once, without its fade-out (a song that already ended, a primed
// song that never was heard).
void StopQuietly(Player& player) {
  if (!player.IsPlaying() && !player.IsPaused()) return;
  const int32_t fade = player.FadeoutTimeMs();
  player.SetFadeoutTimeMs(0);
  player.StopPlay();
  player.SetFadeoutTimeMs(fade);
}

void CheckOptions(const SequencerOptions& options) {
  if (options.crossfadeMs < 0 || options.crossfadeMs > kMaxCrossfadeMs)
    throw OutOfRangeError("CrossfadeMs");
  if (options.passes < 1 || options.passes > kMaxPasses) throw OutOfRangeError("Passes");
}

}  // namespace

class SONGVANE_HIDDEN Sequencer::Impl {
 public:
  Impl(Player& first, Player* second, const SequencerOptions& options)
      : options_(options), order_(options.seed) {
    CheckOptions(options);
    order_.SetShuffle(options.shuffle);
    order_.SetRepeatAll(options.repeat == RepeatMode::kAll);
    players_[0] = &first;
    players_[1] = second;
    for (int i = 0; i < 2; ++i) {
      watches_[i].impl = this;
      watches_[i].which = i;
      if (players_[i] != nullptr) players_[i]->Connect(&watches_[i]);
    }
    deferred_ = first.GetSite().CreateTimer([this] { RunDeferred(); });
    deferred_->SetInterval(1);
  }

  ~Impl() {
    deferred_.reset();
    for (int i = 0; i < 2; ++i) {
      if (players_[i] != nullptr) players_[i]->Disconnect(&watches_[i]);
    }
  }

  // --- The list ---------------------------------------------------------------------
  void SetEntries(std::vector<std::string> paths) {
    const std::string playing = current_ >= 0 ? entries_[static_cast<size_t>(current_)] : "";
    CancelQueued();
    entries_ = std::move(paths);
    const auto found = std::find(entries_.begin(), entries_.end(), playing);
    current_ = !playing.empty() && found != entries_.end()
                   ? static_cast<int32_t>(found - entries_.begin())
                   : -1;
    order_.Reset(Count(), current_);
    QueueNext();
  }

  void Append(const std::vector<std::string>& paths) {
    CancelQueued();
    entries_.insert(entries_.end(), paths.begin(), paths.end());
    order_.Grow(Count());
    QueueNext();
  }

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  // --- Moves ------------------------------------------------------------------------
  bool Jump(int32_t index) {
    if (index < 0 || index >= Count()) throw OutOfRangeError("Jump");
    CancelQueued();
    order_.JumpTo(index);
    if (order_.Failed(index)) return Walk();  // skipped before: forward from there
    return PlayHere(index) || Walk();
  }

  bool Start() {
    if (Count() == 0) return false;
    if (order_.Shuffle()) {
      CancelQueued();
      order_.Reset(Count(), -1);
      return Walk();
    }
    return Jump(0);
  }

  bool Next() {
    if (order_.PeekNext() < 0) return false;
    CancelQueued();
    return Walk();
  }

  bool Previous() {
    if (order_.PeekPrevious() < 0) return false;
    CancelQueued();
    // Back past entries that do not play; the list ends when none above does.
    for (int32_t tries = 0; tries <= Count(); ++tries) {
      const int32_t index = order_.PeekPrevious();
      if (index < 0 || fatal_) break;
      order_.MoveBack();
      if (PlayHere(index)) return true;
    }
    End();
    return false;
  }

  void Pause() {
    CancelQueued();
    Current().Pause();
  }

  void Resume() {
    if (Current().State() != PlayState::Paused) return;
    Current().Resume();  // on from the time heard last
    QueueNext();
  }

  void EndPass(bool wholeSong) {
    if (current_ < 0) return;
    ++passesPlayed_;
    const bool again =
        !wholeSong && (options_.repeat == RepeatMode::kOne || passesPlayed_ < options_.passes);
    if (again) {
      // From the first position (a move every engine has; a paused song waits there).
      if (Current().State() == PlayState::Playing) Current().SetPosition(1);
      QueueNext();
      return;
    }
    // The primed song waits for an end that the engine has not reached: load anew.
    CancelQueued();
    if (order_.PeekNext() < 0) {
      End();
      return;
    }
    Walk();
  }

  void Stop() {
    CancelQueued();
    Current().StopPlay();
    current_ = -1;
    passesPlayed_ = 0;
  }

  // --- Options ----------------------------------------------------------------------
  void Set(const SequencerOptions& options) {
    CheckOptions(options);
    options_ = options;
    order_.SetShuffle(options.shuffle, current_);
    order_.SetRepeatAll(options.repeat == RepeatMode::kAll);
    CancelQueued();
    QueueNext();
  }

  SequencerOptions options_;
  SequencerEvents* events_ = nullptr;
  std::vector<std::string> entries_;
  sequencer::PlayOrder order_;
  int32_t current_ = -1;
  int32_t queued_ = -1;
  int32_t passesPlayed_ = 0;

  Player& Current() const { return *players_[active_]; }
  Player* Spare() const { return players_[1 - active_]; }
  bool HasNext() const { return order_.HasNext(); }
  // A gapless join also hands over before the song before reports its end, but that
  // one is silent already: only a crossfade is heard crossing.
  bool Crossfading() const { return outgoing_ != nullptr && options_.crossfadeMs > 0; }
  bool HasPrevious() const { return order_.HasPrevious(); }

 private:
  struct Watch : PlayerEvents {
    Impl* impl = nullptr;
    int which = 0;
    void ModuleRestart() override { impl->OnRestart(which); }
    void InitFailed() override { impl->initFailed_ = true; }
    void PositionChange(int32_t&) override { impl->OnMoved(which); }
    void RowChange(int32_t&) override { impl->OnMoved(which); }
  };

  // The primed song's Player moved: once it is heard (its crossfade began, or the song
  // before it ended), it is the current song, and the one before fades out to its end.
  void OnMoved(int which) {
    if (queued_ < 0 || which == active_ || Spare()->ElapsedMs() <= 0) return;
    takeOverPending_ = true;
    deferred_->SetEnabled(true);
  }

  // The primed song is heard: it becomes the current one; the song before it plays its
  // last ms out (a crossfade) on the other Player, which primes nothing until then.
  void TakeOver() {
    // Once only, and for the primed song that is heard (not one primed since).
    if (queued_ < 0 || Spare()->ElapsedMs() <= 0) return;
    outgoing_ = &Current();
    active_ = 1 - active_;
    current_ = std::exchange(queued_, -1);
    passesPlayed_ = 0;
    order_.MoveNext();
    if (events_ != nullptr) events_->SongChanged(current_);
  }

  // The song before has ended (or a move cuts its fade short): silent, closed, and its
  // Player free to prime the next song.
  void FinishOutgoing() {
    Player* old = std::exchange(outgoing_, nullptr);
    if (old == nullptr) return;
    StopQuietly(*old);
    old->CloseModule();
  }

  // Moves forward through the order from the current entry until one plays; reports
  // Finished when none does.
  bool Walk() {
    for (int32_t tries = 0; tries <= Count(); ++tries) {
      const int32_t index = order_.PeekNext();
      if (index < 0 || fatal_) break;
      order_.MoveNext();
      if (PlayHere(index)) return true;
    }
    End();
    return false;
  }

  // Plays entry `index` on the current Player, made the current entry. False when it
  // does not play (it is skipped from now on).
  bool PlayHere(int32_t index) {
    passesPlayed_ = 0;
    if (!PlayOn(Current(), index, false)) return false;
    current_ = index;
    if (events_ != nullptr) events_->SongChanged(index);
    QueueNext();
    return true;
  }

  // Loads entry `index` on `player` and starts it, or primes it to follow the current
  // song (`follow`). False, with the entry skipped, when it does not play.
  bool PlayOn(Player& player, int32_t index, bool follow) {
    const std::string path = entries_[static_cast<size_t>(index)];
    bool loaded = false;
    for (int attempt = 0; attempt < 2 && !loaded; ++attempt) {
      const bool autoPlay = player.AutoPlay();
      player.SetAutoPlay(false);
      initFailed_ = false;
      loaded = player.Load(path);
      player.SetAutoPlay(autoPlay);
      if (loaded || !initFailed_) break;
      // The output, not the file: the host may switch outputs and try again.
      if (attempt > 0 || events_ == nullptr || !events_->OutputFailed(player)) {
        fatal_ = true;
        return false;
      }
    }
    if (!loaded) return Skip(index, path, LoadFailureReason(path));
    if (follow) {
      player.PlayAfter(Current(), options_.crossfadeMs);
    } else {
      player.Play();
    }
    std::string reason = "the engine would not play it";
    if (player.State() != PlayState::Playing ||
        (events_ != nullptr && !events_->Prepare(player, index, reason))) {
      StopQuietly(player);
      player.CloseModule();
      return Skip(index, path, reason);
    }
    return true;
  }

  bool Skip(int32_t index, const std::string& path, const std::string& reason) {
    order_.MarkFailed(index);
    if (events_ != nullptr) events_->SongSkipped(index, path, reason);
    return false;
  }

  void End() {
    CancelQueued();
    StopQuietly(Current());
    current_ = -1;
    passesPlayed_ = 0;
    if (events_ != nullptr) events_->Finished();
  }

  bool Joins() const {
    return Spare() != nullptr && (options_.gapless || options_.crossfadeMs > 0);
  }

  // Primes the next song on the spare Player once the current one is on its last pass.
  // The current song ends the list (repeat off, its last pass, nothing after it): the
  // engine ends it at its end instead of letting the start be heard again before the
  // stop. Anything else lets it start over (a list that grew, repeat switched on).
  void MarkLastSong() {
    if (current_ < 0 || Current().State() != PlayState::Playing) return;
    const bool last = options_.repeat != RepeatMode::kOne && passesPlayed_ >= options_.passes - 1 &&
                      order_.PeekNext() < 0;
    try {
      Current().SetEndAtSongEnd(last);
    } catch (const Error&) {
      // An engine without the entry point: the stop follows the end, as it did.
    }
  }

  void QueueNext() {
    MarkLastSong();
    if (!Joins() || queued_ >= 0 || current_ < 0 || fatal_ || outgoing_ != nullptr) return;
    if (options_.repeat == RepeatMode::kOne || passesPlayed_ < options_.passes - 1) return;
    if (Current().State() != PlayState::Playing) return;
    for (int32_t tries = 0; tries <= Count(); ++tries) {
      const int32_t index = order_.PeekNext();
      if (index < 0 || fatal_) return;
      if (PlayOn(*Spare(), index, true)) {
        queued_ = index;
        return;
      }
    }
  }

  void CancelQueued() {
    FinishOutgoing();  // a move or a stop cuts a crossfade short
    if (queued_ < 0) return;
    queued_ = -1;
    StopQuietly(*Spare());
    Spare()->CloseModule();
  }

  void OnRestart(int which) {
    if (outgoing_ != nullptr && players_[which] == outgoing_) {
      outgoingEnded_ = true;
      deferred_->SetEnabled(true);
      return;
    }
    if (which != active_ || current_ < 0) return;
    ++passesPlayed_;
    if (options_.repeat == RepeatMode::kOne) return;
    // Loading from inside the Player's own poll would re-enter it: afterwards, once.
    if (passesPlayed_ >= options_.passes) {
      endPending_ = true;
    } else if (passesPlayed_ == options_.passes - 1) {
      queuePending_ = true;
    } else {
      return;
    }
    deferred_->SetEnabled(true);
  }

  void RunDeferred() {
    deferred_->SetEnabled(false);
    if (std::exchange(outgoingEnded_, false)) {
      FinishOutgoing();
      QueueNext();
    }
    if (std::exchange(endPending_, false)) SongEnded();
    if (std::exchange(takeOverPending_, false)) TakeOver();
    if (std::exchange(queuePending_, false)) QueueNext();
  }

  // The current song has played its passes: the primed one takes over, or the next
  // one is loaded, or the list ends.
  void SongEnded() {
    if (queued_ >= 0 && Spare()->State() == PlayState::Playing) {
      Player& old = Current();
      active_ = 1 - active_;
      current_ = std::exchange(queued_, -1);
      passesPlayed_ = 0;
      order_.MoveNext();
      StopQuietly(old);  // it ended at its song's end and is silent
      old.CloseModule();
      if (events_ != nullptr) events_->SongChanged(current_);
      QueueNext();
      return;
    }
    CancelQueued();
    if (order_.PeekNext() < 0) {
      End();
      return;
    }
    Walk();
  }

  Player* players_[2] = {nullptr, nullptr};
  Watch watches_[2];
  int active_ = 0;
  std::unique_ptr<Timer> deferred_;
  bool endPending_ = false;
  bool queuePending_ = false;
  bool takeOverPending_ = false;
  bool outgoingEnded_ = false;
  Player* outgoing_ = nullptr;  // the song before the current one, fading out to its end
  bool initFailed_ = false;
  bool fatal_ = false;  // the output could not be opened: nothing more is tried
};

Sequencer::Sequencer(Player& first, Player* second, const SequencerOptions& options)
    : impl_(std::make_unique<Impl>(first, second, options)) {}

Sequencer::~Sequencer() = default;

void Sequencer::SetEvents(SequencerEvents* events) { impl_->events_ = events; }

void Sequencer::SetEntries(std::vector<std::string> paths) { impl_->SetEntries(std::move(paths)); }
void Sequencer::Append(const std::vector<std::string>& paths) { impl_->Append(paths); }
const std::vector<std::string>& Sequencer::Entries() const { return impl_->entries_; }
int32_t Sequencer::Count() const { return impl_->Count(); }

bool Sequencer::Jump(int32_t index) { return impl_->Jump(index); }
bool Sequencer::Start() { return impl_->Start(); }
bool Sequencer::Next() { return impl_->Next(); }
bool Sequencer::Previous() { return impl_->Previous(); }
void Sequencer::Pause() { impl_->Pause(); }
void Sequencer::Resume() { impl_->Resume(); }
void Sequencer::Stop() { impl_->Stop(); }
void Sequencer::EndPass(bool wholeSong) { impl_->EndPass(wholeSong); }

namespace {
// One option changed, the others kept: the options are applied as a whole.
template <class Impl, class T>
void ChangeOption(Impl& impl, T SequencerOptions::*field, T value) {
  SequencerOptions options = impl.options_;
  options.*field = value;
  impl.Set(options);
}
}  // namespace

void Sequencer::SetRepeat(RepeatMode mode) {
  ChangeOption(*impl_, &SequencerOptions::repeat, mode);
}
RepeatMode Sequencer::Repeat() const { return impl_->options_.repeat; }
void Sequencer::SetShuffle(bool on) { ChangeOption(*impl_, &SequencerOptions::shuffle, on); }
bool Sequencer::Shuffle() const { return impl_->options_.shuffle; }
void Sequencer::SetGapless(bool on) { ChangeOption(*impl_, &SequencerOptions::gapless, on); }
bool Sequencer::Gapless() const { return impl_->options_.gapless; }
void Sequencer::SetCrossfadeMs(int32_t ms) {
  ChangeOption(*impl_, &SequencerOptions::crossfadeMs, ms);
}
int32_t Sequencer::CrossfadeMs() const { return impl_->options_.crossfadeMs; }
void Sequencer::SetPasses(int32_t passes) {
  ChangeOption(*impl_, &SequencerOptions::passes, passes);
}
int32_t Sequencer::Passes() const { return impl_->options_.passes; }

int32_t Sequencer::CurrentIndex() const { return impl_->current_; }
Player& Sequencer::Current() const { return impl_->Current(); }
PlayState Sequencer::State() const noexcept { return impl_->Current().State(); }
bool Sequencer::HasNext() const { return impl_->HasNext(); }
bool Sequencer::HasPrevious() const { return impl_->HasPrevious(); }
int32_t Sequencer::PassesPlayed() const { return impl_->passesPlayed_; }
int32_t Sequencer::QueuedIndex() const { return impl_->queued_; }
bool Sequencer::Crossfading() const { return impl_->Crossfading(); }

}  // namespace songvane
