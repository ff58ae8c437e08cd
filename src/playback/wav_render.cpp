// SONGVANErenderToWav: decodes a module as fast as the machine allows and writes
// 16-bit stereo PCM.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "playback/render_api.h"
#include "playback/render_session.h"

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
  const SONGVANErenderSettings settings{mixRate, filterMode, mixingMode, amplification, volume, 0};
  auto session = RenderSession::Open(modulePath, settings);
  if (!session) return 0;
  const int32_t rate = session->Rate();

  const std::string temp = std::string(wavPath) + ".part";
  uint64_t frames = 0;
  bool ok = false;
  {
    File out(temp);
    out.Write(WavHeader(rate, 0).data(), 44);
    // Large blocks: one write of 256 KiB at a time.
    constexpr size_t kBlockFrames = 65536;
    std::vector<int16_t> pcm(2 * kBlockFrames);
    double fraction = 0.0;
    while (out.Ok()) {
      const size_t got = session->Read(pcm.data(), kBlockFrames);
      if (got == 0) break;
      out.Write(pcm.data(), got * 4);
      frames += got;
      // The fade at the end may move the position back: progress never does.
      fraction = std::max(fraction, session->Progress());
      if (progress) progress(fraction, user);
      if (got < kBlockFrames) break;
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
