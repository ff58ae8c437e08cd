// SONGVANErenderToWav: decodes a module as fast as the machine allows and writes
// 16-bit stereo PCM.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine_abi/rename_no_replace.h"
#include "engine_abi/render_api.h"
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

// The export's temporary file: created exclusively under a fresh name in the output's
// folder (never an existing file, never through a link), removed unless Commit moved it
// into place.
class TempFile {
 public:
  explicit TempFile(const std::string& target) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, ".%012llx.part",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
      // A short stem keeps the name within the file system's limit.
      path_ = folder + "." + name.substr(0, 200) + suffix;
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) path_.clear();
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Ok() const { return fd_ >= 0 && !failed_; }
  void Write(const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    while (Ok() && bytes > 0) {
      const ssize_t wrote = ::write(fd_, at, bytes);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        failed_ = true;
        break;
      }
      at += wrote;
      bytes -= static_cast<size_t>(wrote);
    }
  }
  void Rewind() {
    if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) != 0) failed_ = true;
  }
  // Closes the file and moves it to `target`: without `replace` only where nothing is
  // there yet; with it, an atomic replace of what the caller checked is a regular file.
  bool Commit(const std::string& target, bool replace) {
    if (fd_ < 0) return false;
    const bool written = ::close(fd_) == 0 && !failed_;
    fd_ = -1;
    if (!written) return false;
    const int moved = replace ? std::rename(path_.c_str(), target.c_str())
                              : tools::RenameNoReplace(path_.c_str(), target.c_str());
    if (moved != 0) return false;
    path_.clear();
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
};

// Whether the export may go to `wavPath`: nothing there yet, or (with `replace`) a
// regular file that is not the module itself.
bool MayWrite(const char* modulePath, const char* wavPath, bool replace) {
  struct stat target {};
  if (::lstat(wavPath, &target) != 0) return errno == ENOENT;
  if (!replace || !S_ISREG(target.st_mode)) return false;
  struct stat module {};
  if (::stat(modulePath, &module) != 0) return false;
  return module.st_dev != target.st_dev || module.st_ino != target.st_ino;
}

int32_t Render(const char* modulePath, const char* wavPath, int32_t mixRate, int32_t mixingMode,
               int32_t filterMode, int32_t amplification, int32_t volume,
               SONGVANErenderProgress progress, void* user, int32_t flags) {
  if (wavPath == nullptr || *wavPath == '\0' || modulePath == nullptr) return 0;
  const bool replace = (flags & SONGVANE_RENDER_REPLACE) != 0;
  if (!MayWrite(modulePath, wavPath, replace)) return 0;
  const SONGVANErenderSettings settings{mixRate, filterMode, mixingMode, amplification, volume, 0};
  auto session = RenderSession::Open(modulePath, settings);
  if (!session) return 0;
  const int32_t rate = session->Rate();

  uint64_t frames = 0;
  {
    TempFile out(wavPath);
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
    // Checked again: the output may have appeared (or changed) while the song rendered.
    if (!MayWrite(modulePath, wavPath, replace) || !out.Commit(wavPath, replace)) return 0;
  }
  if (progress) progress(1.0, user);
  return 1;
}

}  // namespace
}  // namespace songvane::playback

SONGVANE_EXPORT int32_t SONGVANErenderToWav(const char* module, const char* wavPath,
                                            int32_t mixRate, int32_t mixingMode, int32_t filterMode,
                                            int32_t amplification, int32_t volume,
                                            SONGVANErenderProgress progress, void* user,
                                            int32_t flags) {
  try {
    return songvane::playback::Render(module, wavPath, mixRate, mixingMode, filterMode,
                                      amplification, volume, progress, user, flags);
  } catch (...) {
    return 0;
  }
}
