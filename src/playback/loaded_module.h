// One loaded module: the libopenmpt decoder and its figures and names, read once at
// load time (in CP437) so that info queries never touch the decoder.
//
// Threading: the figures are immutable after Load. The decoder (`Decoder()`) is not
// thread-safe; once the module plays, every call on it must hold the mixer's lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <string>
#include <vector>

namespace songvane::playback {

class LoadedModule {
 public:
  enum class AtEnd { kContinue, kStop };

  // Reads and decodes the file; nullptr when it is not a module libopenmpt reads or
  // not a regular file of acceptable size. Never throws.
  static std::unique_ptr<LoadedModule> Load(const char* path, AtEnd atEnd);

  openmpt::module& Decoder() { return *decoder_; }

  const std::string& Title() const { return title_; }  // CP437
  // Positions that play: the orders before the first end marker ("---"); skip markers
  // ("+++") count, since position numbers are order-list indices.
  int32_t Length() const { return length_; }
  int32_t Patterns() const { return patterns_; }
  int32_t Channels() const { return channels_; }
  // The module's instruments, or its samples when it has no instruments.
  int32_t Instruments() const { return static_cast<int32_t>(names_.size()); }
  const std::string& InstrumentName(int32_t index) const { return names_[index]; }  // CP437
  // Pattern played at an order, or -1 for a marker or an order out of range.
  int32_t PatternAt(int32_t order) const;

  // The song's playing time in seconds, found at load by following the song for at
  // most kLengthScanBudget; when its end was not reached by then (a song whose loops
  // never end, or one that lasts for days), how far it was followed, with
  // LengthComplete() false.
  double DurationSeconds() const { return duration_; }
  bool LengthComplete() const { return lengthComplete_; }

  // The bound on the work of finding a song's length: libopenmpt follows a song row by
  // row to time it, which takes seconds on some small files (nested pattern loops).
  static constexpr std::chrono::milliseconds kLengthScanBudget{250};
  struct SongLength {
    double seconds = 0;
    bool complete = false;
  };
  // Follows `scratch` (a decoder of its own: its position is moved) from the start
  // until the song ends or the budget is spent. Never throws.
  static SongLength FindLength(openmpt::module& scratch, std::chrono::milliseconds budget);

  // Applies the mixing and filter modes (options 11 and 10) to the decoder.
  void ApplyRenderModes(int32_t mixingMode, int32_t filterMode);

 private:
  explicit LoadedModule(std::unique_ptr<openmpt::module> decoder);

  std::unique_ptr<openmpt::module> decoder_;
  double duration_ = 0;
  bool lengthComplete_ = false;
  std::string title_;
  int32_t length_ = 0;
  int32_t patterns_ = 0;
  int32_t channels_ = 0;
  std::vector<std::string> names_;
  std::vector<int32_t> orderPatterns_;
};

}  // namespace songvane::playback
