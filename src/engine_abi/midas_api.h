// The playback engine's entry points and the three records exchanged with it.
// Declared once, here. The engine library (libsongvane-engine.so, src/playback/)
// exports each as a plain C function under exactly these names; the binding binds
// them lazily with dlsym. All arguments and results are 32-bit, records little-endian
// with no gaps.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ModuleInfoRecord {
  char songName[32];   // OEM (CP437) text, NUL-ended when shorter than 32
  int32_t songLength;  // positions
  int32_t numPatterns;
  int32_t numInstruments;
  int32_t numChannels;
};

struct InstrumentInfoRecord {
  char instName[32];  // OEM (CP437) text, NUL-ended when shorter than 32
};

struct PlayStatusRecord {
  int32_t position;  // 0-based
  int32_t pattern;   // 0-based
  int32_t row;       // 0-based
  int32_t reserved;
  int32_t songLoopCount;
};

int32_t MIDASstartup(void);
int32_t MIDASinit(void);
int32_t MIDASstartBackgroundPlay(int32_t pollRate);
int32_t MIDASstopBackgroundPlay(void);
int32_t MIDASclose(void);
int32_t MIDASloadModule(const char* fileName);
int32_t MIDASplayModule(int32_t module, int32_t loopSong);
int32_t MIDASstopModule(int32_t playHandle);
int32_t MIDASfreeModule(int32_t module);
int32_t MIDASgetModuleInfo(int32_t module, ModuleInfoRecord* info);
int32_t MIDASgetInstrumentInfo(int32_t module, int32_t instrument, InstrumentInfoRecord* info);
int32_t MIDASgetPlayStatus(int32_t playHandle, PlayStatusRecord* status);
int32_t MIDASsetPosition(int32_t playHandle, int32_t newPosition);
int32_t MIDASsetOption(int32_t option, int32_t value);
int32_t MIDASgetOption(int32_t option);
int32_t MIDASsetAmplification(int32_t amplification);
int32_t MIDASsetMusicVolume(int32_t playHandle, int32_t volume);
int32_t MIDASsuspend(void);
int32_t MIDASresume(void);

}  // extern "C"

static_assert(sizeof(ModuleInfoRecord) == 48);
static_assert(offsetof(ModuleInfoRecord, songLength) == 32);
static_assert(offsetof(ModuleInfoRecord, numPatterns) == 36);
static_assert(offsetof(ModuleInfoRecord, numInstruments) == 40);
static_assert(offsetof(ModuleInfoRecord, numChannels) == 44);
static_assert(sizeof(InstrumentInfoRecord) == 32);
static_assert(sizeof(PlayStatusRecord) == 20);
static_assert(offsetof(PlayStatusRecord, pattern) == 4);
static_assert(offsetof(PlayStatusRecord, row) == 8);
static_assert(offsetof(PlayStatusRecord, songLoopCount) == 16);

// Option numbers.
namespace songvane::engine_options {
inline constexpr int32_t kMixRate = 1;
inline constexpr int32_t kOutputMode = 2;
inline constexpr int32_t kMixBufLen = 3;
inline constexpr int32_t kFilterMode = 10;
inline constexpr int32_t kMixingMode = 11;
// Read only: the output the open engine plays on, 0 the sound server, 1 silent output,
// 2 SDL2's default device (output mode 0 falls back to it when no server answers);
// -1 while the engine is closed. Setting it changes nothing.
inline constexpr int32_t kOutputInUse = 20;

// The value the engine puts in force (and MIDASgetOption then answers) when an option
// is set to `value`: out-of-range values are clamped; a mixing rate of 0 or below means
// the device's own rate. Options the engine does not know keep the value.
constexpr int32_t OptionInForce(int32_t option, int32_t value) {
  const auto clamp = [](int32_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : v;
  };
  switch (option) {
    case kMixRate:
      return value <= 0 ? 0 : clamp(value, 8000, 192000);
    case kOutputMode:
    case kMixingMode:
      return clamp(value, 0, 2);
    case kMixBufLen:
      return clamp(value, 10, 1000);
    case kFilterMode:
      return clamp(value, 0, 4);
    default:
      return value;
  }
}
}  // namespace songvane::engine_options
