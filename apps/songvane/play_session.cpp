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
  if (options_.silent) options_.run.outputMode = 1;
}

PlaySession::~PlaySession() {
  if (host_) host_->Player().Disconnect(this);
}

int PlaySession::Run() {
  host_ = std::make_unique<Host>(console_, options_.run);
  Player& player = host_->Player();
  player.Connect(this);
  player.SetAllowMultiOpen(true);
  player.SetDisplayLoadFailure(true);
  player.SetDisplayInitFailure(true);

  std::vector<std::string> paths;
  for (const auto& file : options_.files) paths.push_back(FullPath(file));
  host_->Dialog().SetAnswer(paths);

  std::signal(SIGINT, &OnSignal);
  std::signal(SIGTERM, &OnSignal);
  std::signal(SIGHUP, &OnSignal);
  if (console_.stdinIsTerminal && console_.stdoutIsTerminal) raw_ = std::make_unique<RawTerminal>();
  inputTimer_ = host_->Site().CreateTimer([this] { CheckInput(); });
  inputTimer_->SetInterval(raw_ && raw_->Active() ? kKeyPollMs : kSignalPollMs);
  inputTimer_->SetEnabled(true);

  // With --shuffle the first song is a random pick too: the dialog's load only fills
  // the list, and the pick plays.
  player.SetAutoPlay(!options_.shuffle);
  initFailed_ = false;
  bool playing = player.ShowLoad();
  // The control has reported a failed start (InitFailed and its message).
  if (!playing && initFailed_ && FallBackToSilent()) {
    playing = player.Load(player.FileList()->Item(1));
  }
  auto list = player.FileList();
  if (!fatal_) {
    if (playing && !options_.shuffle && !ApplyRange(list->Item(1))) {
      player.CloseModule();
      playing = false;
    }
    if (!playing) {
      anyLoadFailed_ = true;
      failed_.insert(1);
    }
    if (options_.shuffle) {
      player.SetAutoPlay(true);
      playing = Advance(0);
    } else if (playing) {
      songsPlayed_ = 1;
      PrintLine("playing 1/" + std::to_string(list->Count()) + ": " + list->Item(1) + " (" +
                player.Title() + ")");
    } else {
      // The play list's cursor stands before the first file that did not load.
      while (list->CurrentIndex() < 1 && list->GetNext() != 0) {
      }
      playing = Advance(+1);
    }
  }

  if (playing && !fatal_) {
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
  player.CloseModule();
  if (exitSignal_ != 0) return 128 + exitSignal_;
  if (fatal_) return kExitFailure;
  return anyLoadFailed_ || !playing ? kExitFailure : kExitOk;
}

bool PlaySession::FallBackToSilent() {
  if (options_.noFallback || fellBack_) {
    fatal_ = true;
    return false;
  }
  fellBack_ = true;
  PrintLine("songvane: no audio device could be opened: playing on silent output for this run");
  host_->Run().SetRunOutputMode(1);
  initFailed_ = false;
  return true;
}

void PlaySession::TellOutput() {
  // Said only when the sound does not go where a desktop user expects it (the sound
  // server), and was not asked for on the command line.
  const int32_t inUse = host_->Player().OutputInUse();
  const int32_t setting = host_->Helper().Current().OutputMode;
  if (inUse == 2 && setting == 0) {
    PrintLine("songvane: no sound server answered: playing on SDL2's default audio device");
  } else if (inUse == 2) {
    PrintLine("songvane: playing on SDL2's default audio device (OutputMode 2 in the settings)");
  } else if (inUse == 1 && !options_.silent && !fellBack_) {
    PrintLine("songvane: playing on silent output (OutputMode 1 in the settings)");
  }
}

bool PlaySession::LoadEntry(int32_t index) {
  Player& player = host_->Player();
  auto list = player.FileList();
  const std::string path = list->Item(index);
  initFailed_ = false;
  bool ok = player.Load(path);
  if (!ok && initFailed_ && FallBackToSilent()) ok = player.Load(path);
  // A load after ShowLoad moves the cursor once more on its own; stand on `index`.
  while (list->CurrentIndex() < index && list->GetNext() != 0) {
  }
  while (list->CurrentIndex() > index && list->GetPrevious() != 0) {
  }
  if (ok && !ApplyRange(path)) {
    player.CloseModule();
    ok = false;
  }
  if (!ok) {
    anyLoadFailed_ = true;
    failed_.insert(index);
    return false;
  }
  loops_ = 0;
  ++songsPlayed_;
  PrintLine("playing " + std::to_string(index) + "/" + std::to_string(list->Count()) + ": " + path +
            " (" + player.Title() + ")");
  return true;
}

bool PlaySession::ApplyRange(const std::string& path) {
  Player& player = host_->Player();
  const SongRange& range = options_.range;
  std::string wrong = CheckSubsong(range, player.SubsongCount());
  if (wrong.empty() && range.subsong) player.SelectSubsong(*range.subsong - 1);
  if (wrong.empty()) wrong = CheckTimes(range, player.DurationMs());
  if (!wrong.empty()) {
    ClearStatus();
    PrintError(console_, path + ": " + wrong);
    return false;
  }
  if (range.startMs && *range.startMs > 0) player.SeekMs(*range.startMs);
  return true;
}

int64_t PlaySession::PlayedMs() const {
  const Player& player = host_->Player();
  return int64_t{loops_} * player.DurationMs() + player.ElapsedMs();
}

void PlaySession::SeekBy(int64_t deltaMs) {
  Player& player = host_->Player();
  if (!player.IsLoaded()) return;
  const int64_t target = std::max<int64_t>(0, player.ElapsedMs() + deltaMs);
  // Past the end is where the song ends: the next pass or the next file.
  if (target >= player.DurationMs()) {
    SongEnded(true);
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

bool PlaySession::Advance(int step) {
  auto list = host_->Player().FileList();
  // A random pick may draw a file that failed before: give it a few more draws.
  const int32_t attempts = step == 0 ? list->Count() * 4 : list->Count();
  for (int32_t attempt = 0; attempt < attempts && !fatal_; ++attempt) {
    int32_t index = step > 0 ? list->GetNext() : step < 0 ? list->GetPrevious() : list->GetRandom();
    if (index == 0) return false;
    // A file that did not load is not tried again in this run (nor its message shown).
    if (failed_.count(index)) continue;
    if (LoadEntry(index)) return true;
  }
  return false;
}

void PlaySession::ModuleRestart() {
  ++loops_;
  // Loading from inside the control's own poll would re-enter it: do it afterwards,
  // once, however many restarts a very short song makes before then.
  if (songEndPending_) return;
  songEndPending_ = true;
  host_->Site().Post([this] {
    songEndPending_ = false;
    SongEnded();
  });
}

void PlaySession::SongEnded(bool atEnd) {
  const int32_t repeat = options_.range.repeat;
  if (finishing_) return;
  // Another pass while repeats are left (--loop: always), unless --end was reached.
  if (!atEnd && (repeat < 0 || loops_ <= repeat)) {
    Redraw();
    return;
  }
  if (atEnd && !options_.range.endMs && (repeat < 0 || loops_ < repeat)) {
    // A seek past the end is a pass that ended early.
    ++loops_;
    host_->Player().SeekMs(0);
    Redraw();
    return;
  }
  Player& player = host_->Player();
  bool more =
      options_.shuffle ? songsPlayed_ < player.FileList()->Count() && Advance(0) : Advance(+1);
  if (!more || !player.IsLoaded()) Finish();
}

void PlaySession::PositionChange(int32_t& position) {
  if (position <= 0 || console_.liveOut) return;
  // The pattern of the new position is set later in the same poll: print after it. One
  // line for changes that come together (the start and a --start seek right after it).
  if (positionLinePending_) return;
  positionLinePending_ = true;
  host_->Site().Post([this] {
    positionLinePending_ = false;
    // The song's start again after its last pass is no position that plays.
    const int32_t repeat = options_.range.repeat;
    const bool over = songEndPending_ && repeat >= 0 && loops_ > repeat;
    if (host_->Player().IsPlaying() && !over)
      std::cout << FormatPositionLine(CurrentStatus()) << "\n";
    std::cout.flush();
  });
}

void PlaySession::OnKey(Key key) {
  Player& player = host_->Player();
  auto list = player.FileList();
  switch (key) {
    case Key::kPauseResume:
      // On from the sample heard last, not from the start of the paused position.
      if (player.State() == PlayState::Playing) {
        player.Pause();
      } else if (player.State() == PlayState::Paused) {
        player.Resume();
      }
      break;
    case Key::kNext:
      if (list->CurrentIndex() < list->Count()) Advance(+1);
      break;
    case Key::kPrevious:
      if (list->CurrentIndex() > 1) Advance(-1);
      break;
    case Key::kRandom:
      Advance(0);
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
  if (!player.IsLoaded()) Finish();
  Redraw();
}

void PlaySession::ChangeVolume(int32_t delta) {
  // Keys change this run's volume only, as --volume does; `config set Volume` saves one.
  RunHelper& run = host_->Run();
  run.SetRunVolume(std::clamp(run.Volume() + delta, 0, kFullVolume));
}

void PlaySession::CheckInput() {
  if (g_signalled) {
    exitSignal_ = g_signalled;
    g_signalled = 0;
    Finish();
    return;
  }
  Player& player = host_->Player();
  if (options_.range.endMs && player.IsPlaying() && !songEndPending_ &&
      PlayedMs() >= *options_.range.endMs) {
    SongEnded(true);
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
  host_->Player().StopPlay();  // with the fade-out of the settings
  done_ = true;
  host_->Site().Quit();
}

PlayStatus PlaySession::CurrentStatus() const {
  const Player& player = host_->Player();
  PlayStatus status;
  status.title = player.Title().empty() ? FileNameOf(player.FileName()) : player.Title();
  status.elapsedMs = player.ElapsedMs();
  status.totalMs = player.DurationMs();
  status.position = player.CurrentPosition();
  status.length = player.Length();
  status.pattern = player.CurrentPattern();
  status.row = player.CurrentRow();
  status.loops = loops_;
  status.volume = player.MusicVolume();
  status.paused = player.State() == PlayState::Paused;
  status.index = player.FileList()->CurrentIndex();
  status.count = player.FileList()->Count();
  return status;
}

void PlaySession::Redraw() {
  if (!console_.liveOut || !host_ || finishing_) return;
  if (!host_->Player().IsLoaded()) return;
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
