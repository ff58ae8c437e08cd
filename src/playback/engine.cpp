#include "playback/engine.h"

#include <algorithm>
#include <cstring>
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

int32_t Engine::Startup() {
  // Preparing needs nothing: state is set up on first use. Creating a second player
  // must not disturb an engine that another one opened.
  return 1;
}

int32_t Engine::Init() {
  std::lock_guard<std::mutex> guard(api_);
  if (open_) return 1;
  output_ = options_.outputMode == 1 ? MakeSilentOutput() : MakeDeviceOutput();
  const OutputConfig config{options_.mixRate, options_.bufferMs};
  if (!output_->Open(config, mixer_)) {
    output_.reset();
    return 0;
  }
  mixer_.SetRate(output_->Rate());
  mixer_.SetAmplification(amplification_);
  open_ = true;
  background_ = false;
  suspended_ = false;
  return 1;
}

int32_t Engine::StartBackgroundPlay() {
  std::lock_guard<std::mutex> guard(api_);
  if (!open_) return 0;
  background_ = true;
  if (!suspended_) output_->Resume();
  return 1;
}

int32_t Engine::StopBackgroundPlay() {
  std::lock_guard<std::mutex> guard(api_);
  if (!open_) return 0;
  output_->Pause();
  mixer_.Hold();
  background_ = false;
  return 1;
}

int32_t Engine::Close() {
  std::lock_guard<std::mutex> guard(api_);
  StopPlayLocked();
  if (output_) {
    output_->Close();  // joins the audio thread
    output_.reset();
  }
  modules_.clear();
  open_ = background_ = suspended_ = false;
  return 1;
}

int32_t Engine::LoadModule(const char* fileName) {
  // Reading and decoding happen outside the lock: a slow disk does not hold up the
  // status of a module that plays meanwhile.
  std::unique_ptr<LoadedModule> module =
      LoadedModule::Load(fileName, LoadedModule::AtEnd::kContinue);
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
  StopPlayLocked();
  m->Decoder().ctl_set_text("play.at_end", loopSong != 0 ? "continue" : "stop");
  playHandle_ = NextHandle(playCounter_);
  playingModule_ = module;
  mixer_.Start(m, playHandle_, options_.mixingMode, options_.filterMode);
  if (output_) output_->Wake();
  return playHandle_;
}

void Engine::StopPlayLocked() {
  if (playHandle_ == 0) return;
  mixer_.Stop();
  playHandle_ = 0;
  playingModule_ = 0;
}

int32_t Engine::StopModule(int32_t playHandle) {
  std::lock_guard<std::mutex> guard(api_);
  if (playHandle <= 0 || playHandle != playHandle_) return 0;
  StopPlayLocked();
  return 1;
}

int32_t Engine::FreeModule(int32_t module) {
  std::lock_guard<std::mutex> guard(api_);
  auto it = modules_.find(module);
  if (it == modules_.end()) return 0;
  if (playingModule_ == module) StopPlayLocked();  // the mixer lets go before we free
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
  if (playHandle <= 0 || playHandle != playHandle_) return 0;
  LoadedModule* m = FindModule(playingModule_);
  if (m == nullptr || m->Length() <= 0) return 0;
  mixer_.Seek(std::clamp(position, 0, m->Length() - 1));
  if (output_) output_->Wake();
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
  if (playHandle <= 0 || playHandle != playHandle_) return 0;
  mixer_.SetVolume(volume);
  return 1;
}

int32_t Engine::Suspend() {
  std::lock_guard<std::mutex> guard(api_);
  if (!open_) return 0;
  output_->Pause();
  mixer_.Hold();
  suspended_ = true;
  return 1;
}

int32_t Engine::Resume() {
  std::lock_guard<std::mutex> guard(api_);
  if (!open_) return 0;
  if (!suspended_) return 1;
  suspended_ = false;
  // A new buffer length needs the device opened again; when that fails the output
  // keeps (or, failing that too, loses) its old device and the call reports 0.
  const bool applied =
      output_->BufferMs() == options_.bufferMs || output_->SetBufferMs(options_.bufferMs);
  if (background_) output_->Resume();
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
  if (module == playingModule_) {
    if (!mixer_.SelectSubsong(subsong)) return 0;
    if (output_) output_->Wake();
    return 1;
  }
  return m->SelectSubsong(subsong) ? 1 : 0;
}

}  // namespace songvane::playback
