// The engine binding: the only code that calls the engine's entry points. It keeps
// the engine's handles, the loaded module's figures and the last play status, one
// copy per thread; every Player on a thread shares it. Operations that need a handle
// refuse quietly (a trace, no engine call) when it is missing.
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

// This thread's binding state (read-only outside the binding).
const BindingState& State();

void Startup();
bool Init();
void Start();
bool Load(const std::string& fileName);
void Play(int32_t startPosition);  // 1-based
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

// The trace sink's two entries. TraceResult hands the sink `context` with g_LastResult
// in decimal as the message.
void Trace(const std::string& context, const std::string& message);
void TraceResult(const std::string& context);

void ResetEngineState();
void ResetModuleInfo();
void ResetPlayStatus();

// The part before the first NUL; with fromOem, CP437 converted to UTF-8 and leading
// spaces removed (trailing ones stay).
std::string EngineText(const char* text, std::size_t maxLength, bool fromOem);

// The trace sink: discards by default. A test installs one to capture; nullptr
// restores the discarding sink. Per thread, like the state.
using TraceSink = std::function<void(const std::string& context, const std::string& message)>;
void SetTraceSink(TraceSink sink);

// Where the engine library is looked for: $SONGVANE_ENGINE, else libsongvane-engine.so.0
// (the engine's SONAME) beside the library holding the binding. SetEngineLibraryPath overrides both
// (empty: back to the default) and forgets every entry point bound so far; the next
// call binds again from the new path. Both are process-wide and thread-safe.
void SetEngineLibraryPath(const std::string& path);
std::string EngineLibraryPath();

}  // namespace songvane::binding
