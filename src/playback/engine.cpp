#include "playback/engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "playback/cp437.h"

namespace songvane::playback {

Engine& Engine::Instance() {
  // Never destroyed: a host that exits without MIDASclose must not have its output
  // thread run into a destroyed engine during static destruction.
  static Engine* engine = new Engine();
  return *engine;
}

int32_t Engine::NextHandle(int32_t& counter) {
  counter = counter == std::numeric_limits<int32_t>::max() ? 1 : counter + 1;
  return counter;
}

LoadedModule* Engine::FindModule(int32_t handle) {
  auto it = modules_.find(handle);
  return it == modules_.end() ? nullptr : it->second.get();
}

namespace {

// Output mode 0 takes the sound server when one answers, else SDL's default device.
// `inUse` tells which was taken (engine option kOutputInUse); `why`, when none opens,
// what refused.
std::unique_ptr<Output> OpenOutput(int32_t mode, const OutputConfig& config, Mixer& mixer,
                                   int32_t& inUse, std::string& why) {
  std::unique_ptr<Output> output;
  if (mode == kOutputSilent) {
    output = MakeSilentOutput();
    inUse = kOutputSilent;
    return output->Open(config, mixer, why) ? std::move(output) : nullptr;
  }
  std::string serverWhy;
  if (mode == kOutputAuto) {
    output = MakePulseOutput();
    inUse = kOutputAuto;
    if (output->Open(config, mixer, serverWhy)) return output;
  }
  output = MakeSdlOutput();
  inUse = kOutputSdl;
  if (output->Open(config, mixer, why)) return output;
  if (!serverWhy.empty()) why = serverWhy + "; " + why;
  return nullptr;
}

}  // namespace

int32_t Engine::Startup() {
  // Preparing needs nothing: state is set up on first use. Creating a second player
  // must not disturb an engine that another one opened.
  return 1;
}

bool Engine::OpenOutputLocked(const Options& options) {
  const OutputConfig config{options.mixRate, options.bufferMs};
  outputError_.clear();
  output_ = OpenOutput(options.outputMode, config, mixer_, outputInUse_, outputError_);
  if (!output_) {
    if (outputError_.empty()) outputError_ = "the output did not open";
    return false;
  }
  mixer_.SetRate(output_->Rate());
  mixer_.SetAmplification(amplification_);
  return true;
}

bool Engine::BasicOptionsChangedLocked() const {
  return options_.outputMode != inForce_.outputMode || options_.mixRate != inForce_.mixRate ||
         options_.mixingMode != inForce_.mixingMode || options_.filterMode != inForce_.filterMode;
}

bool Engine::ReopenLocked() {
  const bool running = background_ > 0 && suspended_ == 0;
  output_->Pause();
  mixer_.Hold();
  output_->Close();
  output_.reset();
  bool reopened = OpenOutputLocked(options_);
  if (reopened) {
    inForce_ = options_;
  } else {
    // The plays of the other users go on with the settings they had; where even those
    // cannot open again (the device went away), on the silent output, never stopped.
    // The host hears why the new settings did not open.
    const std::string why = outputError_;
    if (!OpenOutputLocked(inForce_)) {
      inForce_.outputMode = kOutputSilent;
      (void)OpenOutputLocked(inForce_);
    }
    outputError_ = why;
    options_.outputMode = inForce_.outputMode;
    options_.mixRate = inForce_.mixRate;
    options_.mixingMode = inForce_.mixingMode;
    options_.filterMode = inForce_.filterMode;
  }
  mixer_.ApplyRenderModes(inForce_.mixingMode, inForce_.filterMode);
  if (output_ && running) output_->Resume();
  return reopened;
}

int32_t Engine::Init() {
  std::lock_guard<std::mutex> guard(api_);
  if (open_) {
    if (BasicOptionsChangedLocked() && !ReopenLocked()) return 0;
    ++users_;
    return 1;
  }
  if (!OpenOutputLocked(options_)) return 0;
  inForce_ = options_;
  open_ = true;
  users_ = 1;
  background_ = 0;
  suspended_ = 0;
  return 1;
}

std::string Engine::OutputError() {
  std::lock_guard<std::mutex> guard(api_);
  return outputError_;
}

int32_t Engine::StartBackgroundPlay() {
  std::lock_guard<std::mutex> guard(api_);
  if (!open_ || !output_) return 0;
  ++background_;
  if (suspended_ == 0) output_->Resume();
  return 1;
}

int32_t Engine::StopBackgroundPlay() {
  std::lock_guard<std::mutex> guard(api_);
  if (!open_ || !output_) return 0;
  if (background_ > 0) --background_;
  // Another user's background play keeps the output running.
  if (background_ == 0) {
    output_->Pause();
    mixer_.Hold();
  }
  return 1;
}

int32_t Engine::Close() {
  std::lock_guard<std::mutex> guard(api_);
  if (open_ && users_ > 1) {
    --users_;  // the others play on
    return 1;
  }
  mixer_.StopAll();
  plays_.clear();
  if (output_) {
    output_->Close();  // joins the audio thread
    output_.reset();
  }
  modules_.clear();
  open_ = false;
  users_ = background_ = suspended_ = 0;
  return 1;
}

namespace {

// What tells one version of a file from another: a prepared module is taken only for
// the file it was read from, unchanged since. "" when there is no such file.
std::string FileIdentity(const char* fileName) {
  struct stat file {};
  if (fileName == nullptr || ::stat(fileName, &file) != 0) return "";
  return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino) + ":" +
         std::to_string(file.st_size) + ":" + std::to_string(file.st_mtim.tv_sec) + "." +
         std::to_string(file.st_mtim.tv_nsec);
}

}  // namespace

int32_t Engine::PrepareModule(const char* fileName) {
  if (fileName == nullptr) return 0;
  const std::string identity = FileIdentity(fileName);
  std::unique_ptr<LoadedModule> module =
      LoadedModule::Load(fileName, LoadedModule::AtEnd::kContinue);
  if (!module || identity.empty()) return 0;
  std::unique_ptr<LoadedModule> replaced;  // freed outside the lock
  std::lock_guard<std::mutex> guard(preparedLock_);
  replaced = std::move(prepared_.module);
  prepared_ = Prepared{fileName, identity, std::move(module)};
  return 1;
}

std::unique_ptr<LoadedModule> Engine::TakePrepared(const char* fileName) {
  std::lock_guard<std::mutex> guard(preparedLock_);
  if (!prepared_.module || fileName == nullptr || prepared_.fileName != fileName) return nullptr;
  std::unique_ptr<LoadedModule> module = std::move(prepared_.module);
  const bool same = prepared_.identity == FileIdentity(fileName);
  prepared_ = Prepared{};
  return same ? std::move(module) : nullptr;
}

int32_t Engine::LoadModule(const char* fileName) {
  // Reading and decoding happen outside the lock: a slow disk does not hold up the
  // status of a module that plays meanwhile.
  std::unique_ptr<LoadedModule> module = TakePrepared(fileName);
  if (!module) module = LoadedModule::Load(fileName, LoadedModule::AtEnd::kContinue);
  if (!module) return 0;
  std::lock_guard<std::mutex> guard(api_);
  int32_t handle = NextHandle(moduleCounter_);
  while (modules_.count(handle) != 0) handle = NextHandle(moduleCounter_);
  modules_.emplace(handle, std::move(module));
  return handle;
}

int32_t Engine::PlayModule(int32_t module, int32_t loopSong) {
  std::lock_guard<std::mutex> guard(api_);
  LoadedModule* m = FindModule(module);
  if (m == nullptr || !open_) return 0;
  // A module has one position: playing it again replaces its earlier play.
  for (auto it = plays_.begin(); it != plays_.end();) {
    const auto next = std::next(it);
    if (it->second == module) StopPlayLocked(it->first);
    it = next;
  }
  m->Decoder().ctl_set_text("play.at_end", loopSong != 0 ? "continue" : "stop");
  const int32_t handle = NextHandle(playCounter_);
  if (!mixer_.Start(m, handle, options_.mixingMode, options_.filterMode)) return 0;  // full
  plays_.emplace(handle, module);
  // Heard at once: what was mixed ahead is dropped, unless another play would lose
  // its audio with it (then the new play is heard one buffer later).
  if (output_) output_->Wake(mixer_.Plays() == 1);
  return handle;
}

int32_t Engine::PlayModuleAfter(int32_t module, int32_t previousPlay, int32_t crossfadeMs) {
  std::lock_guard<std::mutex> guard(api_);
  LoadedModule* m = FindModule(module);
  if (m == nullptr || !open_ || plays_.count(previousPlay) == 0) return 0;
  if (plays_.at(previousPlay) == module) return 0;  // one module has one position
  for (auto it = plays_.begin(); it != plays_.end();) {
    const auto next = std::next(it);
    if (it->second == module) StopPlayLocked(it->first);
    it = next;
  }
  m->Decoder().ctl_set_text("play.at_end", "continue");
  const int32_t handle = NextHandle(playCounter_);
  if (!mixer_.StartAfter(m, handle, previousPlay, crossfadeMs, options_.mixingMode,
                         options_.filterMode)) {
    return 0;
  }
  plays_.emplace(handle, module);
  // Not woken: what is mixed ahead belongs to the previous play, which goes on.
  return handle;
}

int32_t Engine::SetPlayEnd(int32_t playHandle, int32_t endsAtSongEnd) {
  std::lock_guard<std::mutex> guard(api_);
  if (plays_.count(playHandle) == 0) return 0;
  return mixer_.SetEndAtSongEnd(playHandle, endsAtSongEnd != 0) ? 1 : 0;
}

void Engine::StopPlayLocked(int32_t playHandle) {
  mixer_.Stop(playHandle);
  plays_.erase(playHandle);
}

int32_t Engine::StopModule(int32_t playHandle) {
  std::lock_guard<std::mutex> guard(api_);
  if (plays_.count(playHandle) == 0) return 0;
  StopPlayLocked(playHandle);
  return 1;
}

int32_t Engine::FreeModule(int32_t module) {
  std::lock_guard<std::mutex> guard(api_);
  auto it = modules_.find(module);
  if (it == modules_.end()) return 0;
  // The mixer lets go of the module before we free it.
  for (auto play = plays_.begin(); play != plays_.end();) {
    const auto next = std::next(play);
    if (play->second == module) StopPlayLocked(play->first);
    play = next;
  }
  modules_.erase(it);
  return 1;
}

int32_t Engine::GetModuleInfo(int32_t module, ModuleInfoRecord* info) {
  std::lock_guard<std::mutex> guard(api_);
  LoadedModule* m = FindModule(module);
  if (m == nullptr || info == nullptr) return 0;
  FillField(info->songName, sizeof info->songName, m->Title());
  info->songLength = m->Length();
  info->numPatterns = m->Patterns();
  info->numInstruments = m->Instruments();
  info->numChannels = m->Channels();
  return 1;
}

int32_t Engine::GetInstrumentInfo(int32_t module, int32_t instrument, InstrumentInfoRecord* info) {
  std::lock_guard<std::mutex> guard(api_);
  LoadedModule* m = FindModule(module);
  if (m == nullptr || info == nullptr || instrument < 0 || instrument >= m->Instruments()) return 0;
  FillField(info->instName, sizeof info->instName, m->InstrumentName(instrument));
  return 1;
}

int32_t Engine::GetPlayStatus(int32_t playHandle, PlayStatusRecord* status) const {
  if (status == nullptr) return 0;
  PlayPoint p;
  if (!mixer_.Status(playHandle, p)) return 0;
  status->position = p.order;
  status->pattern = p.pattern;
  status->row = p.row;
  status->reserved = 0;
  status->songLoopCount = p.loops;
  return 1;
}

int32_t Engine::SetPosition(int32_t playHandle, int32_t position) {
  std::lock_guard<std::mutex> guard(api_);
  const auto play = plays_.find(playHandle);
  if (play == plays_.end()) return 0;
  LoadedModule* m = FindModule(play->second);
  if (m == nullptr || m->Length() <= 0) return 0;
  // The jump is heard at once where the output can drop what it mixed ahead: only
  // when no other play would lose its audio with it.
  if (mixer_.Seek(playHandle, std::clamp(position, 0, m->Length() - 1)) && output_) {
    output_->Wake(mixer_.Plays() == 1);
  }
  return 1;
}

int32_t Engine::SetOption(int32_t option, int32_t value) {
  std::lock_guard<std::mutex> guard(api_);
  // The basic options (rate, output, filter, mixing) take effect at the next
  // MIDASinit; the buffer length at the next MIDASresume or MIDASinit.
  return options_.Set(option, value) ? 1 : 0;
}

int32_t Engine::GetOption(int32_t option) {
  std::lock_guard<std::mutex> guard(api_);
  if (option == engine_options::kOutputInUse) return open_ && output_ ? outputInUse_ : -1;
  return options_.Get(option);
}

int32_t Engine::SetAmplification(int32_t amplification) {
  std::lock_guard<std::mutex> guard(api_);
  amplification_ = std::clamp(amplification, 0, 1000);
  mixer_.SetAmplification(amplification_);
  return 1;
}

int32_t Engine::SetMusicVolume(int32_t playHandle, int32_t volume) {
  std::lock_guard<std::mutex> guard(api_);
  if (plays_.count(playHandle) == 0) return 0;
  mixer_.SetVolume(playHandle, volume);
  return 1;
}

int32_t Engine::Suspend() {
  std::lock_guard<std::mutex> guard(api_);
  if (!open_ || !output_) return 0;
  if (suspended_++ == 0) {
    output_->Pause();
    mixer_.Hold();
  }
  return 1;
}

int32_t Engine::Resume() {
  std::lock_guard<std::mutex> guard(api_);
  if (!open_ || !output_) return 0;
  if (suspended_ == 0) return 1;
  if (--suspended_ > 0) return 1;  // another user's suspension still holds
  // A new buffer length needs the device opened again; when that fails the output
  // keeps (or, failing that too, loses) its old device and the call reports 0.
  const bool applied =
      output_->BufferMs() == options_.bufferMs || output_->SetBufferMs(options_.bufferMs);
  if (background_ > 0) output_->Resume();
  return applied ? 1 : 0;
}

int32_t Engine::DescribeModule(int32_t module, SONGVANEsongSink sink, void* user) {
  std::lock_guard<std::mutex> guard(api_);
  LoadedModule* m = FindModule(module);
  if (m == nullptr || sink == nullptr) return 0;
  m->Describe(sink, user);
  return 1;
}

int32_t Engine::SelectSubsong(int32_t module, int32_t subsong) {
  std::lock_guard<std::mutex> guard(api_);
  LoadedModule* m = FindModule(module);
  if (m == nullptr) return 0;
  // The playing module's decoder belongs to the audio thread: the mixer switches it.
  for (const auto& [play, playing] : plays_) {
    if (playing != module) continue;
    if (!mixer_.SelectSubsong(play, subsong)) return 0;
    if (output_) output_->Wake(mixer_.Plays() == 1);
    return 1;
  }
  return m->SelectSubsong(subsong) ? 1 : 0;
}

int32_t Engine::GetPlayTime(int32_t playHandle, int64_t* elapsedMs) const {
  PlayPoint p;
  const bool playing = mixer_.Status(playHandle, p);
  if (elapsedMs != nullptr) *elapsedMs = playing ? p.ms : 0;
  return playing ? 1 : 0;
}

int32_t Engine::SetPositionMs(int32_t playHandle, int64_t ms, bool exact) {
  std::lock_guard<std::mutex> guard(api_);
  const auto play = plays_.find(playHandle);
  if (play == plays_.end() || ms < 0) return 0;
  LoadedModule* m = FindModule(play->second);
  if (m == nullptr || ms > m->Selected().durationMs) return 0;
  if (!mixer_.SeekMs(playHandle, ms, exact)) return 0;
  if (output_) output_->Wake(mixer_.Plays() == 1);
  return 1;
}

int32_t Engine::GetLevels(int32_t playHandle, float* channels, int32_t count, float* master) const {
  if (channels == nullptr) count = 0;
  return mixer_.Levels(playHandle, channels, std::max(count, 0), master);
}

int32_t Engine::SetPlayFactor(int32_t playHandle, int32_t which, double factor) {
  std::lock_guard<std::mutex> guard(api_);
  if (which != SONGVANE_FACTOR_TEMPO && which != SONGVANE_FACTOR_PITCH) return 0;
  if (!std::isfinite(factor) || plays_.count(playHandle) == 0) return 0;
  return mixer_.SetFactor(playHandle, which == SONGVANE_FACTOR_PITCH, factor) ? 1 : 0;
}

int32_t Engine::SetChannelMuted(int32_t playHandle, int32_t channel, int32_t muted) {
  std::lock_guard<std::mutex> guard(api_);
  if (plays_.count(playHandle) == 0) return 0;
  return mixer_.SetChannelMuted(playHandle, channel, muted != 0) ? 1 : 0;
}

}  // namespace songvane::playback
