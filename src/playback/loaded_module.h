// One loaded module: the libopenmpt decoder and its figures and names, read once at
// load time (in CP437) so that info queries never touch the decoder.
//
// Threading: the figures are immutable after Load. The decoder (`Decoder()`) is not
// thread-safe; once the module plays, every call on it must hold the mixer's lock.
#pragma once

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

  // Applies the mixing and filter modes (options 11 and 10) to the decoder.
  void ApplyRenderModes(int32_t mixingMode, int32_t filterMode);

 private:
  explicit LoadedModule(std::unique_ptr<openmpt::module> decoder);

  std::unique_ptr<openmpt::module> decoder_;
  std::string title_;
  int32_t length_ = 0;
  int32_t patterns_ = 0;
  int32_t channels_ = 0;
  std::vector<std::string> names_;
  std::vector<int32_t> orderPatterns_;
};

}  // namespace songvane::playback
