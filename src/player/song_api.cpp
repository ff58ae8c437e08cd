// Beyond the control: time, subsongs, song text, levels and play controls. The
// readers serve what the engine reported at the load (or the last subsong change);
// time and levels come from the engine's lock-free board at each call.
#include <algorithm>
#include <cmath>

#include "binding/song_binding.h"
#include "player/player_impl.h"
#include "songvane/error.h"

namespace songvane {

using namespace player;

namespace {

// The engine's own entry points are newer than the classic ones: an engine library
// without them still loads and plays, it only tells nothing beyond the classic figures.
bool MissingEntryPoint(const Error& e) {
  return e.Number() == errors::kEntryPointMissing || e.Number() == errors::kLibraryNotLoaded;
}

// Both ends are allowed. The test is negated because every comparison with NaN is false: asking
// for "below 0.25 or above 4.0" would let NaN through.
void CheckFactor(double factor, const char* source) {
  if (!(factor >= 0.25 && factor <= 4.0)) throw OutOfRangeError(source);  // NaN too
}

}  // namespace

void Player::Impl::DescribeSong() {
  try {
    song = binding::DescribeModule(engineBinding.State().hModule);
  } catch (const Error& e) {
    if (!MissingEntryPoint(e)) throw;
    song = SongInfo{};
  }
  subsong = 0;
  const auto channels = static_cast<size_t>(std::max(0, engineBinding.State().g_Channels));
  channelMuted.assign(channels, false);
  channelSolo.assign(channels, false);
  pendingSeekMs = -1;
  pausedElapsedMs = 0;
  pausedTimeKnown = false;
}

void Player::Impl::ForgetSong() {
  song = SongInfo{};
  subsong = 0;
  channelMuted.clear();
  channelSolo.clear();
  pendingSeekMs = -1;
  pausedElapsedMs = 0;
  pausedTimeKnown = false;
}

void Player::Impl::ApplyPlayControls() {
  const int32_t play = engineBinding.State().hPlay;
  if (play <= 0) return;
  // Only what differs from a new play's defaults: an engine without these entry
  // points plays as before.
  if (tempoFactor != 1.0) binding::SetPlayFactor(play, SONGVANE_FACTOR_TEMPO, tempoFactor);
  if (pitchFactor != 1.0) binding::SetPlayFactor(play, SONGVANE_FACTOR_PITCH, pitchFactor);
  const bool anyMute =
      std::find(channelMuted.begin(), channelMuted.end(), true) != channelMuted.end();
  const bool anySolo = std::find(channelSolo.begin(), channelSolo.end(), true) != channelSolo.end();
  if (anyMute || anySolo) ApplyChannelMutes();
  if (pendingSeekMs >= 0) {
    const int64_t ms = pendingSeekMs;
    const bool exact = pendingSeekExact;
    pendingSeekMs = -1;
    pendingSeekExact = false;
    if (exact)
      binding::SetPlayTime(play, ms);
    else
      binding::SetPositionMs(play, ms);
  }
}

// Sends the state of every channel each time, because one solo flag changes what the others do.
void Player::Impl::ApplyChannelMutes() {
  const int32_t play = engineBinding.State().hPlay;
  if (play <= 0) return;
  const bool anySolo = std::find(channelSolo.begin(), channelSolo.end(), true) != channelSolo.end();
  for (size_t c = 0; c < channelMuted.size(); ++c) {
    // A mute wins over a solo. With four channels, 1 soloed and 3 muted, channels 0, 2 and 3 are
    // silent and 1 sounds; muting 1 as well silences all four.
    const bool silent = channelMuted[c] || (anySolo && !channelSolo[c]);
    binding::SetChannelMuted(play, static_cast<int32_t>(c), silent);
  }
}

void Player::Impl::SeekMs(int64_t ms) {
  if (EngineFailed) return;
  const PlayState state = State();
  if (state == PlayState::Stopped) return;
  if (ms < 0 || ms > song.durationMs) throw OutOfRangeError("SeekMs");
  if (state == PlayState::Paused) {
    pendingSeekMs = ms;  // the resume plays from there; ElapsedMs shows it meanwhile
    return;
  }
  if (!binding::SetPositionMs(engineBinding.State().hPlay, ms)) throw OutOfRangeError("SeekMs");
  timMain_Timer();  // the change events of a move
}

void Player::Impl::SelectSubsong(int32_t index) {
  if (index < kAllSubsongs || (index >= 0 && static_cast<size_t>(index) >= song.subsongs.size())) {
    throw OutOfRangeError("SelectSubsong");
  }
  if (!binding::SelectSubsong(engineBinding.State().hModule, index)) {
    throw OutOfRangeError("SelectSubsong");
  }
  subsong = index;
  engineBinding.GetModuleInfo();  // the length of this subsong
  const SongInfo described = binding::DescribeModule(engineBinding.State().hModule);
  song = described;
  pendingSeekMs = -1;
  pausedElapsedMs = 0;
  pausedTimeKnown = false;
  if (IsPlaying) {
    timMain_Timer();  // restarted at the subsong's start: the change events follow
  } else if (IsPaused) {
    CurrentPosition = 1;  // the resume starts the subsong
  }
}

// Has to come before any indexing, as the lists' operator[] tests nothing. The size of
// channelMuted serves for channelSolo too: both are sized and cleared together.
void Player::Impl::CheckChannel(int32_t channel, const char* source) const {
  if (channel < 0 || static_cast<size_t>(channel) >= channelMuted.size()) {
    throw OutOfRangeError(source);
  }
}

// --- The public members --------------------------------------------------------------

bool Player::Prepare(const std::string& FileName) noexcept {
  try {
    return binding::PrepareModule(FileName);
  } catch (...) {
    return false;  // no engine library: Load reports it
  }
}

int64_t Player::DurationMs() const { return impl_->song.durationMs; }

bool Player::DurationComplete() const { return impl_->song.durationComplete; }

int64_t Player::SubsongDurationMs(int32_t index) const {
  const std::vector<SubsongInfo>& songs = impl_->song.subsongs;
  if (index < 0 || static_cast<size_t>(index) >= songs.size()) {
    throw OutOfRangeError("SubsongDurationMs");
  }
  return songs[static_cast<size_t>(index)].durationMs;
}

bool Player::SubsongDurationComplete(int32_t index) const {
  const std::vector<SubsongInfo>& songs = impl_->song.subsongs;
  if (index < 0 || static_cast<size_t>(index) >= songs.size()) {
    throw OutOfRangeError("SubsongDurationComplete");
  }
  return songs[static_cast<size_t>(index)].durationComplete;
}

int64_t Player::ElapsedMs() const noexcept {
  switch (impl_->State()) {
    case PlayState::Playing:
      return binding::PlayTimeMs(impl_->engineBinding.State().hPlay);
    case PlayState::Paused:
      return impl_->pendingSeekMs >= 0 ? impl_->pendingSeekMs : impl_->pausedElapsedMs;
    case PlayState::Stopped:
      break;
  }
  return 0;
}

PlayState Player::State() const noexcept { return impl_->State(); }
void Player::Resume() { impl_->Resume(); }

void Player::SeekMs(int64_t ms) { impl_->SeekMs(ms); }

int32_t Player::SubsongCount() const { return static_cast<int32_t>(impl_->song.subsongs.size()); }

// The names come in the order of the indexes that SelectSubsong takes.
std::vector<std::string> Player::SubsongNames() const {
  std::vector<std::string> names;
  for (const SubsongInfo& s : impl_->song.subsongs) names.push_back(s.name);
  return names;
}

int32_t Player::CurrentSubsong() const { return impl_->subsong; }
void Player::SelectSubsong(int32_t index) { impl_->SelectSubsong(index); }

std::string Player::Artist() const { return impl_->song.artist; }
std::string Player::Message() const { return impl_->song.message; }
std::string Player::FormatName() const { return impl_->song.formatName; }
std::string Player::TrackerName() const { return impl_->song.tracker; }
std::vector<std::string> Player::InstrumentNames() const { return impl_->song.instrumentNames; }
std::vector<std::string> Player::SampleNames() const { return impl_->song.sampleNames; }

std::size_t Player::ChannelLevels(float* levels, std::size_t count) const noexcept {
  if (levels == nullptr) return 0;
  const std::size_t n = std::min(count, impl_->channelMuted.size());
  const int32_t play =
      impl_->State() == PlayState::Playing ? impl_->engineBinding.State().hPlay : 0;
  const int32_t written = binding::Levels(play, levels, static_cast<int32_t>(n), nullptr);
  for (std::size_t c = static_cast<std::size_t>(std::max(written, 0)); c < n; ++c) levels[c] = 0;
  return n;
}

void Player::MasterLevels(float& left, float& right) const noexcept {
  float master[2] = {0.0f, 0.0f};
  const int32_t play =
      impl_->State() == PlayState::Playing ? impl_->engineBinding.State().hPlay : 0;
  binding::Levels(play, nullptr, 0, master);
  left = master[0];
  right = master[1];
}

// The factor is kept for later plays, to which ApplyPlayControls sends it unless it is 1.0. During
// a play it is sent even when 1.0, as that undoes an earlier one.
void Player::SetTempoFactor(double factor) {
  CheckFactor(factor, "SetTempoFactor");
  impl_->tempoFactor = factor;
  if (impl_->IsPlaying)
    binding::SetPlayFactor(impl_->engineBinding.State().hPlay, SONGVANE_FACTOR_TEMPO, factor);
}
double Player::TempoFactor() const noexcept { return impl_->tempoFactor; }

void Player::SetPitchFactor(double factor) {
  CheckFactor(factor, "SetPitchFactor");
  impl_->pitchFactor = factor;
  if (impl_->IsPlaying)
    binding::SetPlayFactor(impl_->engineBinding.State().hPlay, SONGVANE_FACTOR_PITCH, factor);
}
double Player::PitchFactor() const noexcept { return impl_->pitchFactor; }

// Throws when the loaded module has no such channel. Without playback only the flag is set, and
// ApplyPlayControls sends it after the next start.
void Player::SetChannelMuted(int32_t channel, bool muted) {
  impl_->CheckChannel(channel, "SetChannelMuted");
  impl_->channelMuted[static_cast<size_t>(channel)] = muted;
  if (impl_->IsPlaying) impl_->ApplyChannelMutes();
}
bool Player::ChannelMuted(int32_t channel) const {
  impl_->CheckChannel(channel, "ChannelMuted");
  return impl_->channelMuted[static_cast<size_t>(channel)];
}

// Several channels may be soloed at once; clearing the last solo leaves only the mutes in force.
void Player::SetChannelSolo(int32_t channel, bool solo) {
  impl_->CheckChannel(channel, "SetChannelSolo");
  impl_->channelSolo[static_cast<size_t>(channel)] = solo;
  if (impl_->IsPlaying) impl_->ApplyChannelMutes();
}
bool Player::ChannelSolo(int32_t channel) const {
  impl_->CheckChannel(channel, "ChannelSolo");
  return impl_->channelSolo[static_cast<size_t>(channel)];
}

void Player::SetMusicVolume(int32_t volume) {
  if (volume < 0 || volume > 64) throw OutOfRangeError("SetMusicVolume");
  impl_->MusicVolume = volume;
  impl_->hostVolume = volume;
  if (impl_->IsPlaying) impl_->engineBinding.SetVolume(volume);
}

void Player::SetFadeoutTimeMs(int32_t ms) {
  if (ms < 0) throw OutOfRangeError("SetFadeoutTimeMs");
  impl_->FadeoutTimeMs = ms;
  impl_->hostFadeoutMs = ms;
}

}  // namespace songvane
