// A minimal engine library for the fault tests. Built once whole and once per entry
// point with that entry point left out (OMIT_<name>), so that a test can point the
// binding at an engine that lacks exactly one symbol.
//
// It plays nothing: a module is any file that exists, with four positions and two
// instruments; the reported position moves on by one every second status call, so
// the control's poll sees changes.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "engine_abi/midas_api.h"

namespace {
std::atomic<int32_t> g_nextHandle{1};
[[maybe_unused]] std::atomic<int32_t> g_statusCalls{0};
std::atomic<int32_t> g_position{0};
constexpr int32_t kPositions = 4;

[[maybe_unused]] void Name(char* field, const char* text) {
  std::memset(field, 0, 32);
  std::strncpy(field, text, 31);
}
}  // namespace

extern "C" {
#define STUB __attribute__((visibility("default")))
#ifndef OMIT_MIDASstartup
STUB int32_t MIDASstartup(void) { return 1; }
#endif
#ifndef OMIT_MIDASinit
STUB int32_t MIDASinit(void) { return 1; }
#endif
#ifndef OMIT_MIDASstartBackgroundPlay
STUB int32_t MIDASstartBackgroundPlay(int32_t) { return 1; }
#endif
#ifndef OMIT_MIDASstopBackgroundPlay
STUB int32_t MIDASstopBackgroundPlay(void) { return 1; }
#endif
#ifndef OMIT_MIDASclose
STUB int32_t MIDASclose(void) { return 1; }
#endif
#ifndef OMIT_MIDASloadModule
STUB int32_t MIDASloadModule(const char* fileName) {
  struct stat st {};
  if (fileName == nullptr || stat(fileName, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return g_nextHandle++;
}
#endif
#ifndef OMIT_MIDASplayModule
STUB int32_t MIDASplayModule(int32_t module, int32_t) {
  g_position = 0;
  return module > 0 ? g_nextHandle++ : 0;
}
#endif
#ifndef OMIT_MIDASstopModule
STUB int32_t MIDASstopModule(int32_t) { return 1; }
#endif
#ifndef OMIT_MIDASfreeModule
STUB int32_t MIDASfreeModule(int32_t) { return 1; }
#endif
#ifndef OMIT_MIDASgetModuleInfo
STUB int32_t MIDASgetModuleInfo(int32_t module, ModuleInfoRecord* info) {
  if (module <= 0 || info == nullptr) return 0;
  Name(info->songName, "stub song");
  info->songLength = kPositions;
  info->numPatterns = kPositions;
  info->numInstruments = 2;
  info->numChannels = 4;
  return 1;
}
#endif
#ifndef OMIT_MIDASgetInstrumentInfo
STUB int32_t MIDASgetInstrumentInfo(int32_t module, int32_t instrument,
                                    InstrumentInfoRecord* info) {
  if (module <= 0 || instrument < 0 || instrument >= 2 || info == nullptr) return 0;
  Name(info->instName, instrument == 0 ? "first" : "second");
  return 1;
}
#endif
#ifndef OMIT_MIDASgetPlayStatus
STUB int32_t MIDASgetPlayStatus(int32_t, PlayStatusRecord* status) {
  if (status == nullptr) return 0;
  if (++g_statusCalls % 2 == 0) g_position = (g_position + 1) % kPositions;
  status->position = g_position;
  status->pattern = g_position;
  status->row = 0;
  return 1;
}
#endif
#ifndef OMIT_MIDASsetPosition
STUB int32_t MIDASsetPosition(int32_t, int32_t position) {
  g_position = position;
  return 1;
}
#endif
#ifndef OMIT_MIDASsetOption
STUB int32_t MIDASsetOption(int32_t, int32_t) { return 1; }
#endif
#ifndef OMIT_MIDASgetOption
STUB int32_t MIDASgetOption(int32_t) { return 0; }
#endif
#ifndef OMIT_MIDASsetAmplification
STUB int32_t MIDASsetAmplification(int32_t) { return 1; }
#endif
#ifndef OMIT_MIDASsetMusicVolume
STUB int32_t MIDASsetMusicVolume(int32_t, int32_t) { return 1; }
#endif
#ifndef OMIT_MIDASsuspend
STUB int32_t MIDASsuspend(void) { return 1; }
#endif
#ifndef OMIT_MIDASresume
STUB int32_t MIDASresume(void) { return 1; }
#endif
}  // extern "C"
