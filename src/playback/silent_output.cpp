// The silent output: behaves like the sound server's stream with a buffer of the
// configured length, paced by the steady clock (SDL's dummy driver drifts), and throws
// the audio away.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/mixer.h"
#include "playback/output.h"

namespace songvane::playback {
namespace {

class SilentOutput final : public Output {
 public:
  ~SilentOutput() override { Close(); }

  bool Open(const OutputConfig& config, Mixer& mixer, std::string& /*why*/) override {
    mixer_ = &mixer;
    rate_ = config.rate > 0 ? config.rate : kDefaultRate;
    bufferMs_ = config.bufferMs;
    return true;
  }
  int32_t Rate() const override { return rate_; }

  void Resume() override {
    if (thread_.joinable() || mixer_ == nullptr) return;
    stop_.store(false, std::memory_order_relaxed);
    // Allocated here, not on the audio thread.
    scratch_.assign(2 * static_cast<size_t>(kMaxChunk), 0.0f);
    thread_ = std::thread([this] { Run(); });
  }

  void Pause() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(wakeLock_);
      stop_.store(true, std::memory_order_relaxed);
    }
    wakeUp_.notify_one();
    thread_.join();
  }

  void Wake(bool dropAhead) override {
    {
      std::lock_guard<std::mutex> lock(wakeLock_);
      woken_ = true;
      dropAhead_ = dropAhead_ || dropAhead;
    }
    wakeUp_.notify_one();
  }

  bool SetBufferMs(int32_t bufferMs) override {
    bufferMs_ = bufferMs;
    return true;
  }
  int32_t BufferMs() const override { return bufferMs_; }

  void Close() override {
    Pause();
    mixer_ = nullptr;
  }

 private:
  static constexpr int32_t kDefaultRate = 48000;
  static constexpr int32_t kMaxChunk = 4096;

  // The device model, the same as the sound server's stream: it starts playing at
  // `start` with an empty buffer and consumes `rate_` frames a second; we keep it
  // `buffer` frames ahead. Frame k is heard at start + k / rate. A wake-up (a new play
  // or a move) flushes the frames mixed ahead but not yet heard, so the next frames are
  // heard at once; the buffer is the safety margin, never the start delay.
  void Run() {
    using Clock = std::chrono::steady_clock;
    const int64_t buffer = static_cast<int64_t>(rate_) * bufferMs_ / 1000;
    // Half the buffer keeps the model device fed (it never runs dry: the other half is
    // always rendered ahead). A new play or a move wakes the loop at once, and the
    // status follows the audio by time stamps, not by this period, so waking more often
    // would only cost CPU.
    const auto period = std::chrono::microseconds(
        std::clamp<int64_t>(static_cast<int64_t>(bufferMs_) * 1000 / 2, 1000, 50000));
    int64_t startNs = Mixer::NowNs();
    int64_t rendered = 0;
    bool woken = false, dropAhead = false;
    auto wake = Clock::now();
    while (!stop_.load(std::memory_order_relaxed)) {
      const int64_t nowNs = Mixer::NowNs();
      int64_t consumed = (nowNs - startNs) * rate_ / 1000000000;
      if (consumed > rendered || dropAhead) {
        // An underrun (the thread was held up: the device played silence meanwhile),
        // or a flush: either way the next frame is heard now.
        startNs += (consumed - rendered) * 1000000000 / rate_;
        consumed = rendered;
      }
      for (int64_t want = consumed + buffer - rendered; want > 0;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(want, kMaxChunk));
        mixer_->Render(scratch_.data(), n, startNs + rendered * 1000000000 / rate_);
        rendered += n;
        want -= n;
      }
      if (!woken) wake += period;  // after an early wake the slot waited for is still ahead
      const auto now = Clock::now();
      if (wake < now) wake = now;
      std::unique_lock<std::mutex> lock(wakeLock_);
      wakeUp_.wait_until(lock, wake,
                         [this] { return woken_ || stop_.load(std::memory_order_relaxed); });
      woken = woken_;
      dropAhead = dropAhead_;
      woken_ = dropAhead_ = false;
    }
  }

  Mixer* mixer_ = nullptr;
  int32_t rate_ = kDefaultRate;
  int32_t bufferMs_ = 100;
  std::vector<float> scratch_;
  std::atomic<bool> stop_{false};
  // Held only to hand over a wake-up; the audio thread sleeps on wakeUp_ with a timeout.
  std::mutex wakeLock_;
  std::condition_variable wakeUp_;
  bool woken_ = false;
  bool dropAhead_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Output> MakeSilentOutput() { return std::make_unique<SilentOutput>(); }

}  // namespace songvane::playback
