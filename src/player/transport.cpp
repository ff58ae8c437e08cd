// Loading, closing and the transport commands, the fade-out before a stop, and the
// commands handed to the load dialog and the file commands.
#include <cstdint>
#include <limits>

#include "binding/binding.h"
#include "binding/song_binding.h"
#include "fileops/file_commands.h"
#include "fileops/file_system.h"
#include "player/fade_plan.h"
#include "player/player_impl.h"
#include "playlist/load_dialog.h"
#include "songvane/toolkit.h"
#include "songvane/windows.h"
#include "tools/paths.h"

namespace songvane {

using namespace player;

bool Player::Impl::Load(const std::string& fileNameIn) {
  // A copy: the caller's string may be changed by a handler while we load.
  const std::string fileName = fileNameIn;
  if (fileName.find_first_not_of(' ') == std::string::npos) return false;  // blank
  try {
    StopPlay();
    CloseModule();
    StartEngine();
    if (!EngineOpen) return false;

    Raise([](PlayerEvents& s) { s.BeforeLoad(); });
    // A BeforeLoad handler that loaded or started a module itself, or closed the
    // engine, would have its module forgotten by the engine's load while the engine
    // still holds it (and may still play it): stop and close that one first.
    if (IsLoaded || IsPlaying || IsPaused || !EngineOpen) {
      StopPlay();
      CloseModule();
      StartEngine();
      if (!EngineOpen) return false;
      // The handlers of those events may have loaded yet another one.
      if (IsPlaying || IsPaused) StopQuietly();
      if (IsLoaded) ReleaseModule();
    }

    if (engineBinding.Load(fileName)) {
      IsLoaded = true;
      FileName = fileName;
      // A new module plays from its first position. Closing the old one clears the
      // start position, but a change handler that ran after the old module was gone
      // may have written one that nothing cleared (it could even make Play overflow).
      CurrentPosition = 0;
      engineBinding.GetModuleInfo();
      const int32_t count = engineBinding.State().g_InstrumentCount;
      for (int32_t index = 0; index < count; ++index) {
        engineBinding.GetInstrumentInfo(index);
        Instruments->AddInstrument(engineBinding.State().g_InstrumentName);
      }
      DescribeSong();
      Raise([](PlayerEvents& s) { s.AfterLoad(); });
      if (AutoPlay) {
        if (PlayListPending) {
          FileList->GetNext();
          PlayListPending = false;
        }
        Play();
      }
      return true;
    }
    if (UnloadEngineOnClose) StopEngine();
    IsLoaded = false;
    Raise([](PlayerEvents& s) { s.AfterLoad(); });
  } catch (...) {
    // Every failure of the load ends here, as a failed load.
  }
  if (DisplayLoadFailure) messageService->ShowMessage(kLoadFailureText, {fileName});
  return false;
}

void Player::Impl::CloseModule() {
  if (EngineFailed) return;
  if (IsLoaded) {
    Raise([](PlayerEvents& s) { s.BeforeClose(); });
    if (IsLoaded) {
      StopPlay();
      // A handler of the stop's events may have started playback again: the engine
      // must never free a module that it is playing.
      if (IsPlaying || IsPaused) StopQuietly();
      ReleaseModule();
      Raise([](PlayerEvents& s) { s.AfterClose(); });
    }
  }
  // An AfterClose handler may have loaded another module: the engine stays open for
  // it, since it is closed only while nothing is loaded.
  if (UnloadEngineOnClose && !IsLoaded) StopEngine();
}

void Player::Impl::ReleaseModule() {
  engineBinding.FreeModule();
  ForgetSong();
  FileName.clear();
  Instruments->ClearInstruments();
  CurrentPosition = 0;
  IsLoaded = false;
  engineBinding.GetModuleInfo();
}

void Player::Impl::StopQuietly() {
  EnableMainTimer(false);
  engineBinding.StopModule();
  IsPlaying = false;
  IsPaused = false;
  pendingSeekMs = -1;
  pausedElapsedMs = 0;
  pausedTimeKnown = false;
  CurrentPattern = 0;
  CurrentRow = 0;
  CurrentLoop = 0;
}

void Player::Impl::Play() { PlayFrom(false); }

void Player::Impl::Resume() {
  switch (State()) {
    case PlayState::Playing:
      return;
    case PlayState::Stopped:
      return Play();
    case PlayState::Paused:
      return PlayFrom(true);
  }
}

PlayState Player::Impl::State() const noexcept {
  // The engine's state, not the control's flags alone: IsPaused stays set through a
  // Play that follows a Pause, and a play the engine refused has no handle.
  if (IsPlaying) return engineBinding.State().hPlay > 0 ? PlayState::Playing : PlayState::Stopped;
  return IsPaused && IsLoaded ? PlayState::Paused : PlayState::Stopped;
}

void Player::Impl::PlayFrom(bool resume, int32_t afterPlay, int32_t crossfadeMs) {
  if (EngineFailed || IsPlaying || !IsLoaded) return;
  Raise([](PlayerEvents& s) { s.BeforePlay(); });
  if (IsPlaying || !IsLoaded) return;
  const int32_t start = CurrentPosition > 0 ? CurrentPosition : 1;
  // A resume plays on from the time heard last, unless a seek made while paused asked
  // for another place; a handler's StopPlay has made this a play from the start.
  // Without the engine's time the play starts at the paused position, as Play does.
  // A pause at 0 ms is a time all the same: CurrentPosition may then hold what a
  // change handler wrote, not where the music was.
  const bool ownTarget = resume && IsPaused && pendingSeekMs < 0 && pausedTimeKnown;
  if (ownTarget) {
    pendingSeekMs = pausedElapsedMs;
    pendingSeekExact = true;
  }
  try {
    if (afterPlay > 0) {
      engineBinding.PlayAfter(afterPlay, crossfadeMs);
    } else {
      engineBinding.Play(start);
    }
    engineBinding.SetVolume(MusicVolume);
    ApplyPlayControls();
  } catch (...) {
    // The engine may already play (a stored start position beyond 16 bits fails only
    // after the play handle came back): the failed command must not leave music that
    // StopPlay and Pause cannot reach, since they see nothing playing.
    if (engineBinding.State().hPlay > 0) {
      try {
        engineBinding.StopModule();
      } catch (...) {
      }
    }
    if (ownTarget) {
      pendingSeekMs = -1;  // the resume's own target; a host's seek stays
      pendingSeekExact = false;
    }
    throw;
  }
  IsPlaying = true;
  // A new play counts the song's loops from 0: that is no restart of the song, so the
  // first poll must not take the drop from the old count for one.
  CurrentLoop = 0;
  timMain_Timer();
  // A change handler of that first poll may have paused or stopped playback; a
  // timer running then would overwrite the paused position with the engine's 0.
  if (IsPlaying) EnableMainTimer(true);
  Raise([](PlayerEvents& s) { s.AfterPlay(); });
}

void Player::Impl::StopPlay() {
  if (EngineFailed || (!IsPlaying && !IsPaused)) return;
  Raise([](PlayerEvents& s) { s.BeforeStop(); });
  if (!IsPlaying && !IsPaused) return;
  EnableMainTimer(false);
  FadeOut();
  engineBinding.StopModule();
  IsPlaying = false;
  IsPaused = false;
  pendingSeekMs = -1;  // the next play starts at position 1
  pausedElapsedMs = 0;
  pausedTimeKnown = false;
  engineBinding.GetPlayStatus();
  CurrentPosition = 0;
  RaisePositionChange();
  CurrentPattern = 0;
  RaisePatternChange();
  CurrentRow = 0;
  RaiseRowChange();
  CurrentLoop = 0;
  Raise([](PlayerEvents& s) { s.AfterStop(); });
}

void Player::Impl::Pause() {
  if (EngineFailed || !IsPlaying) return;
  Raise([](PlayerEvents& s) { s.BeforePause(); });
  if (!IsPlaying) return;
  EnableMainTimer(false);
  pausedTimeKnown = binding::ReadPlayTimeMs(engineBinding.State().hPlay, pausedElapsedMs);
  engineBinding.StopModule();
  IsPlaying = false;
  IsPaused = true;
  CurrentRow = 0;
  RaiseRowChange();
  Raise([](PlayerEvents& s) { s.AfterPause(); });
}

void Player::Impl::FastForward(int32_t amount) {
  if (EngineFailed || !IsPlaying) return;
  engineBinding.SetPosition(amount);
  timMain_Timer();
}

void Player::Impl::Rewind(int32_t amount) {
  if (EngineFailed || !IsPlaying) return;
  if (amount == std::numeric_limits<int32_t>::min()) throw OverflowError("Rewind");
  engineBinding.SetPosition(-amount);
  timMain_Timer();
}

void Player::Impl::SetPosition(int32_t newPosition) {
  if (EngineFailed || !IsPlaying) return;
  engineBinding.SetPositionEx(newPosition);
  timMain_Timer();
}

void Player::Impl::FadeOut() {
  if (EngineFailed || !IsPlaying || FadeoutTimeMs <= 0 || MusicVolume <= 0) return;
  Raise([](PlayerEvents& s) { s.BeforeFadeout(); });
  if (!IsPlaying || FadeoutTimeMs <= 0 || MusicVolume <= 0) return;
  const FadePlan plan = PlanFade(FadeoutTimeMs, MusicVolume);
  // The thread sleeps through the fade: no message, tick or event is handled.
  for (int32_t k = plan.steps; k >= 0; --k) {
    tools::Wait(kFadeStepMs);
    engineBinding.SetVolume(FadeVolume(plan, k));
  }
  Raise([](PlayerEvents& s) { s.AfterFadeout(); });
}

void Player::Impl::EnableMainTimer(bool enabled) { timMain->SetEnabled(enabled); }

bool Player::Impl::ShowLoad(int32_t hWndToLock) {
  playlist::LoadDialogContext context{*dia,
                                      *hlp,
                                      *FileList,
                                      AllowMultiOpen,
                                      PlayListPending,
                                      *site,
                                      [this](const std::string& name) { return Load(name); }};
  return playlist::ShowLoad(hWndToLock, context);
}

bool Player::Impl::RunFileCommand(
    const std::function<bool(fileops::FileCommandContext&)>& command) {
  // The site's windows and toolkit, else the process's own; held while the command runs.
  const std::shared_ptr<WindowFactory> windows = site->Windows();
  const std::shared_ptr<Toolkit> toolkit = site->WindowToolkit();
  fileops::FileCommandContext context{
      FileName,
      EngineFailed,
      IsLoaded,
      *hlp,
      *ShellFunc,
      fileops::WindowParts{registry, windows ? *windows : CurrentWindowFactory(),
                           toolkit ? *toolkit : CurrentToolkit(),
                           fileSystem ? *fileSystem : fileops::CurrentFileSystem()}};
  return command(context);
}

bool Player::Impl::Delete() {
  return RunFileCommand(
      [](fileops::FileCommandContext& context) { return fileops::Delete(context); });
}

bool Player::Impl::DoFileOperation(int16_t operation) {
  return RunFileCommand([operation](fileops::FileCommandContext& context) {
    return fileops::DoFileOperation(operation, context);
  });
}

}  // namespace songvane
