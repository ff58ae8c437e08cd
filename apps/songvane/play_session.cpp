#include "play_session.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <limits>

#include "songvane/error.h"
#include "songvane/message_text.h"

namespace songvane::cli {

namespace {

volatile std::sig_atomic_t g_signalled = 0;

void OnSignal(int signal) { g_signalled = signal; }

// Keys are looked for often enough to feel immediate; without a terminal only the
// signal flag is, and less often, to keep a silent run's wake-ups few.
constexpr int32_t kKeyPollMs = 20;
constexpr int32_t kSignalPollMs = 100;
constexpr int32_t kVolumeStep = 4;
constexpr int64_t kSeekStepMs = 5000;
constexpr int32_t kFullVolume = 64;
// "Forever" for the loop when no --duration is given: a century.
constexpr int64_t kForeverMs = int64_t{100} * 365 * 24 * 3600 * 1000;

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PlaySession::PlaySession(const Console& console, PlayOptions options)
    : console_(console), options_(std::move(options)) {
  if (options_.silent) options_.run.outputMode = OutputMode::kSilent;
}

PlaySession::~PlaySession() {
  sequencer_.reset();
  for (Watch& watch : watches_) {
    if (watch.player != nullptr) watch.player->Disconnect(&watch);
  }
}

bool PlaySession::Watch::Shown() const { return &session->Current() == player; }
void PlaySession::Watch::AfterPlay() {
  if (Shown()) session->Redraw();
}
void PlaySession::Watch::AfterPause() {
  if (Shown()) session->Redraw();
}
void PlaySession::Watch::AfterStop() {
  if (Shown()) session->Redraw();
}
void PlaySession::Watch::PatternChange(int32_t&) {
  if (Shown()) session->Redraw();
}
void PlaySession::Watch::RowChange(int32_t&) {
  if (Shown()) session->Redraw();
}
void PlaySession::Watch::PositionChange(int32_t& position) {
  if (Shown() && position > 0) session->PrintPositionLine();
}

int PlaySession::Run() {
  host_ = std::make_unique<Host>(console_, options_.run);
  // The second Player primes the next song; a song that loops for ever never needs it.
  const bool joins = (options_.gapless || options_.crossfadeMs > 0) && options_.files.size() > 1 &&
                     options_.range.repeat >= 0;
  Player* players[2] = {&host_->Player(), joins ? &host_->SecondPlayer() : nullptr};
  for (int i = 0; i < 2; ++i) {
    if (players[i] == nullptr) continue;
    players[i]->SetDisplayLoadFailure(true);
    players[i]->SetDisplayInitFailure(true);
    watches_[i].session = this;
    watches_[i].player = players[i];
    players[i]->Connect(&watches_[i]);
  }
  SequencerOptions sequence;
  sequence.shuffle = options_.shuffle;
  sequence.gapless = options_.gapless;
  sequence.crossfadeMs = options_.crossfadeMs;
  sequence.repeat = options_.range.repeat < 0 ? RepeatMode::kOne : RepeatMode::kOff;
  sequence.passes = std::clamp(options_.range.repeat + 1, 1, 1000);
  sequencer_ = std::make_unique<Sequencer>(*players[0], players[1], sequence);
  sequencer_->SetEvents(this);

  std::vector<std::string> paths;
  for (const auto& file : options_.files) paths.push_back(FullPath(file));
  sequencer_->SetEntries(paths);

  std::signal(SIGINT, &OnSignal);
  std::signal(SIGTERM, &OnSignal);
  std::signal(SIGHUP, &OnSignal);
  if (console_.stdinIsTerminal && console_.stdoutIsTerminal) raw_ = std::make_unique<RawTerminal>();
  inputTimer_ = host_->Site().CreateTimer([this] { CheckInput(); });
  inputTimer_->SetInterval(raw_ && raw_->Active() ? kKeyPollMs : kSignalPollMs);
  inputTimer_->SetEnabled(true);

  // With --shuffle the first song is a random pick too.
  const bool playing = sequencer_->Start();
  if (playing && !fatal_ && !done_) {
    TellOutput();
    int64_t limit = kForeverMs;
    if (options_.durationSeconds && *options_.durationSeconds * 1000.0 < double(kForeverMs))
      limit = static_cast<int64_t>(*options_.durationSeconds * 1000.0);
    // Finish() ends the loop with Quit; otherwise the time is up.
    host_->Site().RunFor(limit);
    if (!done_) Finish();
  }
  ClearStatus();
  inputTimer_.reset();
  raw_.reset();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  sequencer_->Stop();
  for (Player* player : players) {
    if (player != nullptr) player->CloseModule();
  }
  if (exitSignal_ != 0) return 128 + exitSignal_;
  if (fatal_) return kExitFailure;
  return anyLoadFailed_ || !playing ? kExitFailure : kExitOk;
}

bool PlaySession::OutputFailed(Player& player) {
  // The control has reported a failed start (InitFailed and its message): once, the run
  // goes on on the silent output. Either way the user hears what refused.
  const std::string why = player.OutputError();
  const std::string failed =
      "songvane: no audio device could be opened" + (why.empty() ? "" : " (" + why + ")");
  if (options_.noFallback || fellBack_) {
    if (!fellBack_) PrintLine(failed);
    fatal_ = true;
    return false;
  }
  fellBack_ = true;
  PrintLine(failed + ": playing on silent output for this run");
  host_->SetRunOutputMode(OutputMode::kSilent);
  return true;
}

void PlaySession::SongChanged(int32_t index) {
  PrintLine("playing " + std::to_string(index + 1) + "/" + std::to_string(sequencer_->Count()) +
            ": " + sequencer_->Entries()[static_cast<size_t>(index)] + " (" + Current().Title() +
            ")");
  // A song primed on the other Player moved while it waited: its first position now.
  PrintPositionLine();
}

void PlaySession::SongSkipped(int32_t, const std::string&, const std::string&) {
  // Its message is out already (the load failure, or what Prepare found).
  anyLoadFailed_ = true;
}

void PlaySession::Finished() { Finish(); }

bool PlaySession::Prepare(Player& player, int32_t index, std::string& reason) {
  // --subsong and --start in the song just started (or primed).
  const std::string& path = sequencer_->Entries()[static_cast<size_t>(index)];
  const SongRange& range = options_.range;
  std::string wrong = CheckSubsong(range, player.SubsongCount());
  if (wrong.empty() && range.subsong) player.SelectSubsong(*range.subsong - 1);
  if (wrong.empty()) wrong = CheckTimes(range, player.DurationMs());
  if (!wrong.empty()) {
    ClearStatus();
    PrintError(console_, path + ": " + wrong);
    reason = wrong;
    return false;
  }
  if (range.startMs && *range.startMs > 0) player.SeekMs(*range.startMs);
  return true;
}

void PlaySession::TellOutput() {
  // Said only when the sound does not go where a desktop user expects it (the sound
  // server), and was not asked for on the command line.
  const auto inUse = static_cast<OutputMode>(Current().OutputInUse());
  const auto setting = static_cast<OutputMode>(host_->Helper().Current().OutputMode);
  if (inUse == OutputMode::kSdl && setting == OutputMode::kSoundServer) {
    PrintLine("songvane: no sound server answered: playing on SDL2's default audio device");
  } else if (inUse == OutputMode::kSdl) {
    PrintLine("songvane: playing on SDL2's default audio device (OutputMode 2 in the settings)");
  } else if (inUse == OutputMode::kSilent && !options_.silent && !fellBack_) {
    PrintLine("songvane: playing on silent output (OutputMode 1 in the settings)");
  }
}

int64_t PlaySession::PlayedMs() const {
  const Player& player = Current();
  return int64_t{sequencer_->PassesPlayed()} * player.DurationMs() + player.ElapsedMs();
}

void PlaySession::SeekBy(int64_t deltaMs) {
  Player& player = Current();
  if (!player.IsLoaded()) return;
  const int64_t target = std::max<int64_t>(0, player.ElapsedMs() + deltaMs);
  // Past the end is where the song ends: the next pass or the next file (with --end,
  // which counts the time over the passes, the next file).
  if (target >= player.DurationMs()) {
    sequencer_->EndPass(options_.range.endMs.has_value());
    Redraw();
    return;
  }
  player.SeekMs(target);
}

void PlaySession::ShowKeys() {
  ClearStatus();
  std::cout << "keys:\n";
  std::string keys = KeyHelpText();
  for (size_t start = 0; start < keys.size();) {
    size_t end = keys.find('\n', start);
    std::cout << "  " << keys.substr(start, end - start) << "\n";
    start = end + 1;
  }
  std::cout.flush();
  Redraw();
}

void PlaySession::PrintPositionLine() {
  if (console_.liveOut) return;
  // The pattern of the new position is set later in the same poll: print after it. One
  // line for changes that come together (the start and a --start seek right after it).
  if (positionLinePending_) return;
  positionLinePending_ = true;
  host_->Site().Post([this] {
    positionLinePending_ = false;
    // The song's start again after its last pass is no position that plays.
    const bool over = sequencer_->Repeat() != RepeatMode::kOne &&
                      sequencer_->PassesPlayed() >= sequencer_->Passes();
    if (Current().State() == PlayState::Playing && !over && !finishing_)
      std::cout << FormatPositionLine(CurrentStatus()) << "\n";
    std::cout.flush();
  });
}

void PlaySession::OnKey(Key key) {
  Player& player = Current();
  switch (key) {
    case Key::kPauseResume:
      // On from the sample heard last, not from the start of the paused position.
      if (sequencer_->State() == PlayState::Playing) {
        sequencer_->Pause();
      } else if (sequencer_->State() == PlayState::Paused) {
        sequencer_->Resume();
      }
      break;
    case Key::kNext:
      sequencer_->Next();
      break;
    case Key::kPrevious:
      sequencer_->Previous();
      break;
    case Key::kRandom:
      if (sequencer_->Count() > 1) {
        // Another file than the one playing, each as likely.
        const int32_t current = std::max(0, sequencer_->CurrentIndex());
        std::uniform_int_distribution<int32_t> draw(1, sequencer_->Count() - 1);
        sequencer_->Jump((current + draw(random_)) % sequencer_->Count());
      }
      break;
    case Key::kForward:
      player.FastForward(1);
      break;
    case Key::kRewind:
      player.Rewind(1);
      break;
    case Key::kHome:
      player.SetPosition(1);
      break;
    case Key::kVolumeUp:
      ChangeVolume(kVolumeStep);
      break;
    case Key::kVolumeDown:
      ChangeVolume(-kVolumeStep);
      break;
    case Key::kSeekForward:
      SeekBy(kSeekStepMs);
      break;
    case Key::kSeekBack:
      SeekBy(-kSeekStepMs);
      break;
    case Key::kHelp:
      ShowKeys();
      return;
    case Key::kInterrupt:
      exitSignal_ = SIGINT;
      Finish();
      return;
    case Key::kQuit:
      Finish();
      return;
  }
  if (done_) return;
  if (sequencer_->CurrentIndex() < 0) Finish();
  Redraw();
}

void PlaySession::ChangeVolume(int32_t delta) {
  // Keys change this run's volume only, as --volume does; `config set Volume` saves one.
  host_->SetRunVolume(std::clamp(host_->Run().Volume() + delta, 0, kFullVolume));
}

void PlaySession::CheckInput() {
  if (g_signalled) {
    exitSignal_ = g_signalled;
    g_signalled = 0;
    Finish();
    return;
  }
  if (options_.range.endMs && sequencer_->State() == PlayState::Playing &&
      PlayedMs() >= *options_.range.endMs) {
    sequencer_->EndPass(true);  // --end counts over the passes: the next file
    if (done_) return;
  }
  if (!raw_ || !raw_->Active()) return;
  std::string bytes = ReadWaitingInput();
  if (bytes.empty()) return;
  for (Key key : keys_.Feed(bytes)) {
    if (done_) break;
    OnKey(key);
  }
}

void PlaySession::Finish() {
  if (finishing_) return;
  finishing_ = true;
  sequencer_->Stop();  // with the fade-out of the settings
  done_ = true;
  host_->Site().Quit();
}

PlayStatus PlaySession::CurrentStatus() const {
  const Player& player = Current();
  PlayStatus status;
  status.title = player.Title().empty() ? FileNameOf(player.FileName()) : player.Title();
  status.elapsedMs = player.ElapsedMs();
  status.totalMs = player.DurationMs();
  status.position = player.CurrentPosition();
  status.length = player.Length();
  status.pattern = player.CurrentPattern();
  status.row = player.CurrentRow();
  status.loops = sequencer_->PassesPlayed();
  status.volume = player.MusicVolume();
  status.paused = sequencer_->State() == PlayState::Paused;
  status.index = sequencer_->CurrentIndex() + 1;
  status.count = sequencer_->Count();
  return status;
}

void PlaySession::Redraw() {
  if (!console_.liveOut || !host_ || !sequencer_ || finishing_) return;
  if (!Current().IsLoaded()) return;
  std::cout << "\r\x1b[K"
            << FormatStatusLine(CurrentStatus(), console_.Columns(), console_.colourOut)
            << std::flush;
  statusShown_ = true;
}

void PlaySession::ClearStatus() {
  if (!statusShown_) return;
  std::cout << "\r\x1b[K" << std::flush;
  statusShown_ = false;
}

void PlaySession::PrintLine(const std::string& line) {
  ClearStatus();
  bool notice = line.rfind("songvane: ", 0) == 0;
  (notice ? std::cerr : std::cout) << TerminalText(line) << "\n" << std::flush;
  Redraw();
}

}  // namespace songvane::cli
