// Reads what `songvane render` writes, for the end-to-end tests: a WAV file's format and
// samples, raw 16-bit PCM, and what the `flac` tool decodes a FLAC file to.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace songvane::testing {

struct WavFile {
  uint16_t format = 0;  // 1 PCM, 3 float
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
  std::string data;  // the sample bytes
  size_t Frames() const { return channels && bits ? data.size() / (channels * bits / 8u) : 0; }
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// False when `bytes` is not a complete RIFF WAVE file (sizes included).
inline bool ParseWavBytes(const std::string& bytes, WavFile& wav) {
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto u16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return false;
  if (u32(4) + 8 != bytes.size()) return false;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = u32(at + 4);
    if (bytes.compare(at, 4, "fmt ") == 0) {
      wav.format = u16(at + 8);
      if (wav.format == 0xFFFE && size >= 40) wav.format = u16(at + 8 + 24);  // extensible
      wav.channels = u16(at + 10);
      wav.rate = u32(at + 12);
      wav.bits = u16(at + 22);
      haveFormat = true;
    } else if (bytes.compare(at, 4, "data") == 0) {
      if (at + 8 + size > bytes.size() || !haveFormat) return false;
      wav.data = bytes.substr(at + 8, size);
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

inline bool ReadWav(const std::string& path, WavFile& wav) {
  return ParseWavBytes(ReadBytes(path), wav);
}

inline std::vector<int16_t> Samples16(const std::string& data) {
  std::vector<int16_t> samples(data.size() / 2);
  std::memcpy(samples.data(), data.data(), samples.size() * 2);
  return samples;
}

inline std::vector<float> SamplesFloat(const std::string& data) {
  std::vector<float> samples(data.size() / 4);
  std::memcpy(samples.data(), data.data(), samples.size() * 4);
  return samples;
}

}  // namespace songvane::testing
