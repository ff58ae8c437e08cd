// Opening, closing and configuring the engine, reporting a failed start, and the
// Helper's two events.
#include "engine/binding.h"
#include "engine/midas_api.h"
#include "player/player_impl.h"

namespace songvane {

using namespace player;
namespace opt = engine_options;

void Player::Impl::StartEngine() {
  if (EngineOpen) return;
  ReConfigBasic();
  if (engine::Init()) {
    EngineOpen = true;
    EngineFailed = false;
    InitFailurePending = false;
    engine::Start();
    ReConfigEx();
  } else {
    EngineOpen = false;
    EngineFailed = true;
    InitFailurePending = true;
    ReportInitFailure();
  }
}

void Player::Impl::StopEngine() {
  // Only a handler that loaded a module while the control was closing one can leave
  // a module loaded here; the engine must not be shut under it.
  if (IsLoaded) {
    StopQuietly();
    ReleaseModule();
  }
  if (EngineOpen) engine::Stop();
  engine::Close();
  EngineOpen = false;
}

void Player::Impl::ReConfigBasic() {
  if (EngineOpen) return;
  // Each value is read just before its option is set.
  engine::SetOption(opt::kOutputMode, hlp->OutputMode());
  engine::SetOption(opt::kMixingMode, hlp->MixingMode());
  engine::SetOption(opt::kMixRate, hlp->MixRate());
  engine::SetOption(opt::kFilterMode, hlp->FilterMode());
}

bool Player::Impl::BasicConfigDiffers() {
  if (hlp->OutputMode() != engine::GetOption(opt::kOutputMode)) return true;
  if (hlp->MixingMode() != engine::GetOption(opt::kMixingMode)) return true;
  if (hlp->MixRate() != engine::GetOption(opt::kMixRate)) return true;
  if (hlp->FilterMode() != engine::GetOption(opt::kFilterMode)) return true;
  return false;
}

void Player::Impl::ReConfigEx() {
  if (!EngineOpen) return;
  engine::Suspend();
  try {
    engine::SetOption(opt::kMixBufLen, hlp->MixBufLen());
    engine::SetAmplification(hlp->Amplification());
    MusicVolume = hlp->Volume();
    engine::SetVolume(MusicVolume);
    FadeoutTimeMs = hlp->FadeoutTime();
  } catch (...) {
    // A failed setting must not leave the engine suspended (silent for good).
    engine::Resume();
    throw;
  }
  engine::Resume();
}

void Player::Impl::ReportInitFailure() {
  try {
    if (site->EventsFrozen()) return;
    const bool userMode = site->UserMode();
    Raise([](PlayerEvents& s) { s.InitFailed(); });
    if (DisplayInitFailure && userMode) messageService->ShowMessage(kInitFailureText, {});
  } catch (...) {
    if (DisplayInitFailure)
      messageService->ShowMessage(std::string(kInitFailureText) + kInitFailureFallbackSuffix, {});
  }
}

void Player::Impl::timInitFailed_Timer() {
  timInitFailed->SetEnabled(false);
  timInitFailed->SetInterval(0);
  ReportInitFailure();
}

void Player::Impl::hlp_ConfigChanged() {
  if (!site->UserMode()) return;
  const std::string fileName = FileName;
  if (BasicConfigDiffers()) {
    const bool wasPlaying = IsPlaying;
    CloseModule();
    StopEngine();
    if (!fileName.empty()) {
      // The reload plays when the module played before; AutoPlay itself reads as it
      // was afterwards, also when the load fails.
      struct AutoPlayRestore {
        bool& member;
        bool saved;
        ~AutoPlayRestore() { member = saved; }
      } restore{AutoPlay, AutoPlay};
      if (wasPlaying) AutoPlay = true;
      Load(fileName);
    }
  } else {
    ReConfigEx();
  }
}

void Player::Impl::hlp_LoadModuleRequest() { Load(hlp->RequestedModule()); }

}  // namespace songvane
