// Where a render's samples go: a WAV (16-bit, 24-bit or 32-bit float), FLAC or raw PCM
// file, or standard output. Files are encoded by libsndfile, opened when the first file is written.
//
// A file is never written in place: the samples go to a uniquely named temporary file
// created exclusively beside the output (never through a link), which Commit renames to
// the output's name without replacing anything (with `replace`, over a regular file
// only). A failed or abandoned output leaves nothing behind. An existing output, the
// input itself, a folder or a device is refused before anything is written.
//
// To a pipe, raw PCM streams as it is rendered; WAV and FLAC, whose headers need the
// whole length, are sent when complete. Standard output that is a file is treated the
// same way.
//
// Threading: one AudioOutput is used by one thread at a time; separate ones may run on
// separate threads.
// Failures: Open, Write and Commit return false and leave one line in `error` (what
// failed and why), never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace songvane::cli {

enum class AudioFormat { kWav16, kWav24, kWavFloat, kFlac, kRaw };

// "wav", "wav24", "wavf" (32-bit float), "flac", "raw" (16-bit little-endian).
std::optional<AudioFormat> AudioFormatByName(const std::string& name);
// By the file's extension: .wav, .flac, .raw or .pcm; nullopt for any other.
std::optional<AudioFormat> AudioFormatByExtension(const std::string& path);
std::string AudioFormatNames();  // for help texts and errors
// True for formats written from float samples (24-bit and float WAV).
bool TakesFloat(AudioFormat format);

struct OutputRequest {
  std::string path;   // "-" is standard output
  std::string input;  // the module: an output that is this file is refused
  AudioFormat format = AudioFormat::kWav16;
  int32_t sampleRate = 48000;
  bool replace = false;  // --force: may replace an existing regular file
};

class AudioOutput {
 public:
  // Creates the temporary file (or prepares standard output). nullptr and `error` when
  // the output is refused or cannot be created.
  static std::unique_ptr<AudioOutput> Open(const OutputRequest& request, std::string& error);
  virtual ~AudioOutput() = default;  // an output not committed is abandoned

  // Interleaved stereo frames; int16 for the 16-bit formats, float (-1..1) for the others.
  virtual bool Write(const int16_t* frames, std::size_t count, std::string& error) = 0;
  virtual bool Write(const float* frames, std::size_t count, std::string& error) = 0;
  // Finishes the file and puts it in place (or sends what is buffered to stdout).
  virtual bool Commit(std::string& error) = 0;
};

}  // namespace songvane::cli
