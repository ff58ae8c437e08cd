// Samples on demand: a Renderer loads one module and writes its music into the
// caller's buffers, as fast as the caller asks. It has no device, thread or timer of
// its own, so a host with its own audio (a game, a plug-in, an encoder) pulls frames
// when it needs them. It decodes with the same engine and settings as a Player, so a
// render sounds as the same song played.
//
// Threading: one Renderer is used from one thread at a time; separate Renderers may
// run on separate threads at once.
// Failures: the constructor throws songvane::Error 321 when the file cannot be loaded
// (Description() is the load-failure message a Player shows), and 48 / 453 when the
// engine library or one of its entry points is missing; the other calls throw what
// each documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "songvane/export.h"

namespace songvane {

// Interleaved stereo frames (left, right). Mono and narrow stereo still give two
// channels.
enum class StereoMode : int32_t { Stereo = 0, Mono = 1, Narrow = 2 };  // as MixingMode

// Out-of-range values are clamped; Settings() reports the values in force.
struct RenderSettings {
  int32_t sampleRate = 48000;  // Hz, 8000..192000 (clamped; 0 or less: 48000)
  int32_t interpolation = 0;   // as FilterMode: 0 default, 1 none, 2 linear, 3 cubic, 4 sinc
  StereoMode stereo = StereoMode::Stereo;
  int32_t amplification = 100;  // percent, 0..1000, 100 = unity
  int32_t volume = 64;          // music volume 0..64
  // Extra times the song is played after its first pass: 0 once, -1 forever.
  int32_t repeatCount = 0;
};

struct SubsongInfo {
  std::string name;        // may be empty
  int64_t durationMs = 0;  // one pass, as played with its loop
  // false when durationMs is only as far as the engine followed the song (one that
  // runs for hours or never ends): the song goes on past it.
  bool durationComplete = true;
};

// What a module says about itself; text is UTF-8, line breaks as '\n'.
struct SongInfo {
  std::string title;
  std::string artist;
  std::string message;     // the module's comment text
  std::string formatName;  // e.g. "FastTracker 2" style long type name
  std::string formatId;    // file type: "xm", "it", "s3m", "mod"
  std::string tracker;     // the tracker that saved it, when known
  int32_t orders = 0;      // song length in positions (as Player::Length)
  int32_t patterns = 0;
  int32_t channels = 0;
  std::vector<std::string> instrumentNames;  // empty where the format has none
  std::vector<std::string> sampleNames;
  std::vector<SubsongInfo> subsongs;  // at least one
  int64_t durationMs = 0;             // of the selected subsong
  bool durationComplete = true;       // of the selected subsong (see SubsongInfo)
};

class SONGVANE_API Renderer {
 public:
  // Loads `fileName` (regular files only, up to the engine's size cap) and selects
  // subsong 0. Throws Error when it cannot be loaded.
  explicit Renderer(const std::string& fileName, const RenderSettings& settings = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  const SongInfo& Info() const noexcept;
  const RenderSettings& Settings() const noexcept;

  // Selects subsong [0, Info().subsongs.size()[, or kAllSubsongs (every subsong one
  // after another, as openmpt123 renders a file: Info().durationMs is then their sum),
  // and restarts at its beginning. Throws Error 9 (out of range) otherwise.
  static constexpr int32_t kAllSubsongs = -1;
  void SelectSubsong(int32_t index);
  int32_t Subsong() const noexcept;  // or kAllSubsongs

  // Moves to the start of the row that plays `ms` after the selected subsong's start
  // (as if played up to there); PositionMs() then tells where that row starts.
  // Throws Error 9 for a negative time or one past the subsong's duration.
  void SeekMs(int64_t ms);
  // Time of the next frame Read returns, from the subsong's start.
  int64_t PositionMs() const noexcept;

  // Writes up to `frames` interleaved stereo frames into `buffer` and returns how many
  // it wrote: fewer than asked only at the end of the song (after the repeats and the
  // short fade libopenmpt gives there), then 0. A null buffer or 0 frames writes
  // nothing and returns 0. The 16-bit frames are the float ones clamped to -1..1,
  // scaled by 32767 and rounded to nearest, exactly as the engine's WAV export writes.
  [[nodiscard]] std::size_t Read(int16_t* buffer, std::size_t frames);
  [[nodiscard]] std::size_t Read(float* buffer,
                                 std::size_t frames);  // -1..1 (may exceed with gain)
  bool Ended() const noexcept;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace songvane
