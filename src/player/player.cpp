// The public Player: forwards to its Impl.
#include "songvane/player.h"

#include "binding/song_binding.h"
#include "engine_abi/midas_api.h"
#include "fileops/file_commands.h"
#include "player/player_impl.h"

namespace songvane {

// Impl keeps the registry as a plain reference, so the registry must outlive this Player; the site
// is held by shared ownership.
Player::Player(std::shared_ptr<Site> site, const ComponentRegistry& registry)
    : impl_(std::make_unique<Impl>(std::move(site), registry)) {}

// Defaulted here rather than in the public header because destroying impl_ needs the complete Impl
// type, which player_impl.h supplies.
Player::~Player() = default;

void Player::InitProperties() { impl_->UserControl_InitProperties(); }
void Player::ReadProperties(PropertyBag& bag) { impl_->UserControl_ReadProperties(bag); }
void Player::WriteProperties(PropertyBag& bag) { impl_->UserControl_WriteProperties(bag); }
// The size passed in is dropped: the Impl's resize handler takes no arguments.
void Player::Resize(int32_t, int32_t) { impl_->UserControl_Resize(); }

void Player::Connect(PlayerEvents* sink) { impl_->sinks.Connect(sink); }
void Player::Disconnect(PlayerEvents* sink) { impl_->sinks.Disconnect(sink); }

void Player::About() { impl_->About(); }
bool Player::Load(const std::string& FileName) { return impl_->Load(FileName); }
void Player::CloseModule() { impl_->CloseModule(); }
void Player::Play() { impl_->Play(); }
void Player::PlayAfter(const Player& previous, int32_t crossfadeMs) {
  if (crossfadeMs < 0) throw OutOfRangeError("PlayAfter");
  // A handle counts only while the other Player is playing; otherwise 0 stands for no play to
  // follow.
  const int32_t after = previous.impl_->IsPlaying ? previous.impl_->engineBinding.State().hPlay : 0;
  // With handle 7 playing in another Player this calls PlayFrom(false, 7, crossfadeMs). A stopped
  // predecessor, or this Player passed as its own predecessor, gives 0, the same value an ordinary
  // PlayFrom has by default.
  impl_->PlayFrom(false, after > 0 && &previous != this ? after : 0, crossfadeMs);
}
void Player::SetEndAtSongEnd(bool ends) {
  const int32_t play = impl_->engineBinding.State().hPlay;
  // Applies to the play running now. Without one the request is dropped and not stored here, so it
  // has to be made after the play has started.
  if (impl_->IsPlaying && play > 0) binding::SetPlayEnd(play, ends);
}
void Player::StopPlay() { impl_->StopPlay(); }
void Player::Pause() { impl_->Pause(); }
void Player::FastForward(int32_t Amount) { impl_->FastForward(Amount); }
void Player::Rewind(int32_t Amount) { impl_->Rewind(Amount); }
void Player::SetPosition(int32_t NewPosition) { impl_->SetPosition(NewPosition); }
bool Player::ShowLoad(int32_t hWnd_To_Lock) { return impl_->ShowLoad(hWnd_To_Lock); }
void Player::ShowConfig(int32_t& Config) { impl_->ShowConfig(Config); }
void Player::ShowHelp(int32_t& Help) { impl_->ShowHelp(Help); }
bool Player::Delete() { return impl_->Delete(); }
bool Player::Copy() { return impl_->DoFileOperation(fileops::kCopy); }
bool Player::Move() { return impl_->DoFileOperation(fileops::kMove); }
bool Player::Rename() { return impl_->DoFileOperation(fileops::kRename); }

std::shared_ptr<songvane::Instruments> Player::Instruments() const { return impl_->Instruments; }
std::shared_ptr<songvane::FileList> Player::FileList() const { return impl_->FileList; }
std::string Player::Title() const { return impl_->engineBinding.State().g_Title; }
int32_t Player::Length() const { return impl_->engineBinding.State().g_Length; }
int32_t Player::Patterns() const { return impl_->engineBinding.State().g_Patterns; }
int32_t Player::Channels() const { return impl_->engineBinding.State().g_Channels; }
std::string Player::FileName() const { return impl_->FileName; }
// StartEngine fills this text when the engine's Init fails and clears it at the next start that
// succeeds; StopEngine leaves it as it is.
std::string Player::OutputError() const { return impl_->OutputFailure; }
int32_t Player::CurrentPosition() const { return impl_->CurrentPosition; }
int32_t Player::CurrentPattern() const { return impl_->CurrentPattern; }
int32_t Player::CurrentRow() const { return impl_->CurrentRow; }

bool Player::DisplayInitFailure() const { return impl_->DisplayInitFailure; }
void Player::SetDisplayInitFailure(bool value) {
  // WriteOption gets the member by reference together with its property bag key, so the two must
  // name the same option.
  impl_->WriteOption(impl_->DisplayInitFailure, player::kKeyDisplayInitFailure, value);
}
bool Player::DisplayLoadFailure() const { return impl_->DisplayLoadFailure; }
void Player::SetDisplayLoadFailure(bool value) {
  impl_->WriteOption(impl_->DisplayLoadFailure, player::kKeyDisplayLoadFailure, value);
}
bool Player::AllowMultiOpen() const { return impl_->AllowMultiOpen; }
void Player::SetAllowMultiOpen(bool value) {
  impl_->WriteOption(impl_->AllowMultiOpen, player::kKeyAllowMultiOpen, value);
}
// May read true for a while during a configuration change: hlp_ConfigChanged sets the member
// directly to make its reload play, then restores it.
bool Player::AutoPlay() const { return impl_->AutoPlay; }
void Player::SetAutoPlay(bool value) {
  impl_->WriteOption(impl_->AutoPlay, player::kKeyAutoPlay, value);
}
bool Player::UnloadEngineOnClose() const { return impl_->UnloadEngineOnClose; }
void Player::SetUnloadEngineOnClose(bool value) { impl_->SetUnloadEngineOnClose(value); }

bool Player::IsLoaded() const { return impl_->IsLoaded; }
bool Player::IsPlaying() const { return impl_->IsPlaying; }
bool Player::IsPaused() const { return impl_->IsPaused; }
bool Player::EngineOpen() const { return impl_->EngineOpen; }
// Not the opposite of EngineOpen: after StopEngine closes an engine that had started well, both
// are false.
bool Player::EngineFailed() const { return impl_->EngineFailed; }
bool Player::PlayListPending() const { return impl_->PlayListPending; }
int32_t Player::CurrentLoop() const { return impl_->CurrentLoop; }
// The host's own volume wins until the Helper reports a different one. With host 40 and Helper 64,
// another report of 64 keeps 40, while a report of 50 drops the host's value and gives 50.
int32_t Player::MusicVolume() const { return impl_->MusicVolume; }
int32_t Player::FadeoutTimeMs() const { return impl_->FadeoutTimeMs; }
int32_t Player::OutputInUse() const {
  // A closed engine is not asked at all; -1 also stands for a query that threw, so callers cannot
  // tell the two apart.
  if (!impl_->EngineOpen) return -1;
  try {
    return impl_->engineBinding.GetOption(engine_options::kOutputInUse);
  } catch (...) {
    return -1;
  }
}

// The reference carries no ownership; the Impl's shared pointer keeps the Helper alive, so do not
// hold on to it beyond the Player.
Helper& Player::GetHelper() const { return *impl_->hlp; }
Site& Player::GetSite() const { return *impl_->site; }

}  // namespace songvane
