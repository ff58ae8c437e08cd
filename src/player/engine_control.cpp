// Opening, closing and configuring the engine, reporting a failed start, and the
// Helper's two events.
#include "binding/binding.h"
#include "engine_abi/midas_api.h"
#include "player/player_impl.h"

namespace songvane {

using namespace player;
namespace opt = engine_options;

void Player::Impl::StartEngine() {
  if (EngineOpen) return;
  ReConfigBasic();
  if (binding::Init()) {
    EngineOpen = true;
    EngineFailed = false;
    InitFailurePending = false;
    binding::Start();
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
  if (EngineOpen) binding::Stop();
  binding::Close();
  EngineOpen = false;
}

void Player::Impl::ReConfigBasic() {
  if (EngineOpen) return;
  // Each value is read just before its option is set.
  binding::SetOption(opt::kOutputMode, hlp->OutputMode());
  binding::SetOption(opt::kMixingMode, hlp->MixingMode());
  binding::SetOption(opt::kMixRate, hlp->MixRate());
  binding::SetOption(opt::kFilterMode, hlp->FilterMode());
}

bool Player::Impl::BasicConfigDiffers() {
  if (hlp->OutputMode() != binding::GetOption(opt::kOutputMode)) return true;
  if (hlp->MixingMode() != binding::GetOption(opt::kMixingMode)) return true;
  if (hlp->MixRate() != binding::GetOption(opt::kMixRate)) return true;
  if (hlp->FilterMode() != binding::GetOption(opt::kFilterMode)) return true;
  return false;
}

void Player::Impl::ReConfigEx() {
  if (!EngineOpen) return;
  binding::Suspend();
  try {
    binding::SetOption(opt::kMixBufLen, hlp->MixBufLen());
    binding::SetAmplification(hlp->Amplification());
    MusicVolume = hlp->Volume();
    binding::SetVolume(MusicVolume);
    FadeoutTimeMs = hlp->FadeoutTime();
  } catch (...) {
    // A failed setting must not leave the engine suspended (silent for good).
    binding::Resume();
    throw;
  }
  binding::Resume();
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
