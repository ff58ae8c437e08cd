// The engine binding: the only code that calls the engine's entry points. It keeps
// the engine's handles, the loaded module's figures and the last play status, one
// copy per Binding object: each Player owns one. Operations that need a handle refuse
// quietly (a trace, no engine call) when it is missing.
//
// Failures: an entry point that cannot be bound (library or symbol missing) throws
// Error 48 / 453 on every call until it can, except in Startup; a 32-bit or 16-bit
// overflow throws Error 6. Nothing else throws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace songvane::binding {

struct BindingState {
  int32_t hModule = 0;
  int32_t hPlay = 0;
  int32_t g_LastResult = 0;
  std::string g_Title;
  int32_t g_Length = 0;
  int32_t g_Patterns = 0;
  int32_t g_InstrumentCount = 0;
  int32_t g_Channels = 0;
  std::string g_InstrumentName;
  int32_t g_Position = 0;
  int32_t g_Pattern = 0;
  int32_t g_Row = 0;
  int32_t g_LoopCount = 0;
};

// One caller's binding: its own state (handles, module figures, play status, last
// result) and its own share of the engine. Each Player owns one, so Players never see
// or reset each other's state; every operation works on this object's state only.
//
// The engine is shared: it counts one user per successful Init and closes when the
// last user closes. So that one caller cannot close the engine under another, Close
// reaches the engine only for a binding that holds a use from its Init, or while no
// binding in the process holds one (then it closes nothing that anyone uses); otherwise
// it refuses with a trace.
//
// Threading: one binding is used by one thread at a time (its Player's); bindings on
// different threads may call at once.
class Binding {
 public:
  Binding() = default;
  // Gives up the engine uses this binding still holds (counted only; the engine is not
  // called from a destructor).
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  const BindingState& State() const { return s_; }

  void Startup();
  bool Init();
  void Start();
  bool Load(const std::string& fileName);
  void Play(int32_t startPosition);  // 1-based
  // Plays the loaded module right after the play `previousPlay` ends (see
  // SONGVANEplayModuleAfter); at once, as Play(1), when that one plays nothing. Throws
  // Error 453 when the engine lacks the entry point.
  void PlayAfter(int32_t previousPlay, int32_t crossfadeMs);
  void StopModule();
  void FreeModule();
  void SetPosition(int32_t delta);       // relative, in positions
  void SetPositionEx(int32_t position);  // absolute, 1-based
  void GetModuleInfo();
  void GetInstrumentInfo(int32_t index);  // 0-based
  void GetPlayStatus();
  void Suspend();
  void Resume();
  void Stop();
  void Close();
  void SetOption(int32_t option, int32_t value);
  int32_t GetOption(int32_t option);
  void SetAmplification(int32_t amount);
  void SetVolume(int32_t volume);

  // The trace sink's two entries. TraceResult hands the sink `context` with this
  // state's g_LastResult in decimal as the message.
  void Trace(const std::string& context, const std::string& message) const;
  void TraceResult(const std::string& context) const;

  void ResetEngineState();
  void ResetModuleInfo();
  void ResetPlayStatus();

  // Engine uses this binding holds (successful Inits not yet closed).
  int EngineUses() const { return engineUses_; }
  // Forgets them without closing: for tests that reset a fake engine under a binding.
  void ForgetEngineUses();

 private:
  void MoveTo(int32_t target, const char* source);
  int32_t ClampTarget(int32_t target, const char* source) const;

  BindingState s_;
  int engineUses_ = 0;
};

// The calling thread's own binding, for callers that hold none of their own (tests,
// tools). The free functions below work on it.
Binding& ThreadBinding();

inline const BindingState& State() { return ThreadBinding().State(); }
inline void Startup() { ThreadBinding().Startup(); }
inline bool Init() { return ThreadBinding().Init(); }
inline void Start() { ThreadBinding().Start(); }
inline bool Load(const std::string& fileName) { return ThreadBinding().Load(fileName); }
inline void Play(int32_t startPosition) { ThreadBinding().Play(startPosition); }
inline void StopModule() { ThreadBinding().StopModule(); }
inline void FreeModule() { ThreadBinding().FreeModule(); }
inline void SetPosition(int32_t delta) { ThreadBinding().SetPosition(delta); }
inline void SetPositionEx(int32_t position) { ThreadBinding().SetPositionEx(position); }
inline void GetModuleInfo() { ThreadBinding().GetModuleInfo(); }
inline void GetInstrumentInfo(int32_t index) { ThreadBinding().GetInstrumentInfo(index); }
inline void GetPlayStatus() { ThreadBinding().GetPlayStatus(); }
inline void Suspend() { ThreadBinding().Suspend(); }
inline void Resume() { ThreadBinding().Resume(); }
inline void Stop() { ThreadBinding().Stop(); }
inline void Close() { ThreadBinding().Close(); }
inline void SetOption(int32_t option, int32_t value) { ThreadBinding().SetOption(option, value); }
inline int32_t GetOption(int32_t option) { return ThreadBinding().GetOption(option); }
inline void SetAmplification(int32_t amount) { ThreadBinding().SetAmplification(amount); }
inline void SetVolume(int32_t volume) { ThreadBinding().SetVolume(volume); }
inline void Trace(const std::string& context, const std::string& message) {
  ThreadBinding().Trace(context, message);
}
inline void TraceResult(const std::string& context) { ThreadBinding().TraceResult(context); }
inline void ResetEngineState() { ThreadBinding().ResetEngineState(); }
inline void ResetModuleInfo() { ThreadBinding().ResetModuleInfo(); }
inline void ResetPlayStatus() { ThreadBinding().ResetPlayStatus(); }

// The part before the first NUL; with fromOem, CP437 converted to UTF-8 and leading
// spaces removed (trailing ones stay).
std::string EngineText(const char* text, std::size_t maxLength, bool fromOem);

// The trace sink: discards by default. A test installs one to capture; nullptr
// restores the discarding sink. One per thread: it hears every binding used there.
using TraceSink = std::function<void(const std::string& context, const std::string& message)>;
void SetTraceSink(TraceSink sink);

// Where the engine library is looked for: $SONGVANE_ENGINE, else libsongvane-engine.so.0
// (the engine's SONAME) beside the library holding the binding. SetEngineLibraryPath overrides both
// (empty: back to the default) and forgets every entry point bound so far; the next
// call binds again from the new path. Both are process-wide and thread-safe.
void SetEngineLibraryPath(const std::string& path);
std::string EngineLibraryPath();

}  // namespace songvane::binding
