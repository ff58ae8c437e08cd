// SONGVANErenderToWav: decodes a module as fast as the machine allows and writes
// 16-bit stereo PCM.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_abi/render_api.h"
#include "playback/loaded_module.h"
#include "playback/options.h"

#define SONGVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace songvane::playback {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

std::vector<uint8_t> WavHeader(int32_t rate, uint64_t frames) {
  std::vector<uint8_t> h(44, 0);
  const uint64_t dataBytes = frames * 4;
  const auto cap = [](uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu));
  };
  std::copy_n("RIFF", 4, h.begin());
  Put32(h, 4, cap(36 + dataBytes));
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  Put32(h, 16, 16);
  Put16(h, 20, 1);  // PCM
  Put16(h, 22, 2);  // stereo
  Put32(h, 24, static_cast<uint32_t>(rate));
  Put32(h, 28, static_cast<uint32_t>(rate) * 4);
  Put16(h, 32, 4);
  Put16(h, 34, 16);
  std::copy_n("data", 4, h.begin() + 36);
  Put32(h, 40, cap(dataBytes));
  return h;
}

class File {
 public:
  explicit File(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
  ~File() {
    if (f_) std::fclose(f_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool Ok() const { return f_ != nullptr && !failed_; }
  void Write(const void* data, size_t bytes) {
    if (f_ && std::fwrite(data, 1, bytes, f_) != bytes) failed_ = true;
  }
  void Rewind() {
    if (f_ && std::fseek(f_, 0, SEEK_SET) != 0) failed_ = true;
  }
  bool Finish() {
    if (!f_) return false;
    const bool ok = std::fclose(f_) == 0 && !failed_;
    f_ = nullptr;
    return ok;
  }

 private:
  std::FILE* f_;
  bool failed_ = false;
};

int32_t Render(const char* modulePath, const char* wavPath, int32_t mixRate, int32_t mixingMode,
               int32_t filterMode, int32_t amplification, int32_t volume,
               SONGVANErenderProgress progress, void* user) {
  if (wavPath == nullptr || *wavPath == '\0') return 0;
  auto module = LoadedModule::Load(modulePath, LoadedModule::AtEnd::kStop);
  if (!module) return 0;
  Options clamp;
  clamp.Set(1, mixRate);
  clamp.Set(10, filterMode);
  clamp.Set(11, mixingMode);
  const int32_t rate = clamp.mixRate > 0 ? clamp.mixRate : kDefaultMixRate;
  module->ApplyRenderModes(clamp.mixingMode, clamp.filterMode);
  const float gain = static_cast<float>(std::clamp(volume, 0, 64)) / 64.0f *
                     static_cast<float>(std::clamp(amplification, 0, 1000)) / 100.0f;
  openmpt::module& m = module->Decoder();
  const double duration = m.get_duration_seconds();

  const std::string temp = std::string(wavPath) + ".part";
  uint64_t frames = 0;
  bool ok = false;
  {
    File out(temp);
    out.Write(WavHeader(rate, 0).data(), 44);
    constexpr size_t kChunk = 4096;
    std::vector<float> mix(2 * kChunk);
    std::vector<int16_t> pcm(2 * kChunk);
    int chunks = 0;
    while (out.Ok()) {
      const size_t got = m.read_interleaved_stereo(rate, kChunk, mix.data());
      if (got == 0) break;
      for (size_t i = 0; i < 2 * got; ++i) {
        const float v = std::clamp(mix[i] * gain, -1.0f, 1.0f);
        pcm[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
      }
      out.Write(pcm.data(), got * 4);
      frames += got;
      if (progress && duration > 0 && ++chunks % 16 == 0) {
        progress(std::min(1.0, m.get_position_seconds() / duration), user);
      }
    }
    out.Rewind();
    out.Write(WavHeader(rate, frames).data(), 44);
    ok = out.Finish();
  }
  if (!ok || std::rename(temp.c_str(), wavPath) != 0) {
    std::remove(temp.c_str());
    return 0;
  }
  if (progress) progress(1.0, user);
  return 1;
}

}  // namespace
}  // namespace songvane::playback

SONGVANE_EXPORT int32_t SONGVANErenderToWav(const char* module, const char* wavPath,
                                            int32_t mixRate, int32_t mixingMode, int32_t filterMode,
                                            int32_t amplification, int32_t volume,
                                            SONGVANErenderProgress progress, void* user) {
  try {
    return songvane::playback::Render(module, wavPath, mixRate, mixingMode, filterMode,
                                      amplification, volume, progress, user);
  } catch (...) {
    return 0;
  }
}
