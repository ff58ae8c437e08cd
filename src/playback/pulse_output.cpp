// The desktop sound server through its own client library, libpulse (PulseAudio, and
// PipeWire through its PulseAudio service). Unlike SDL it says how late a frame is
// heard: every block we hand over is stamped with now + pa_stream_get_latency (the
// server's measured transport, buffer and sink delay, interpolated between timing
// updates), so the play status follows what the listener hears.
//
// libpulse is opened with dlopen when the output opens. The output runs its own audio
// thread on a libpulse main loop (not libpulse's threaded loop, whose lock the API
// thread would have to share): the API thread touches the stream only while that
// thread is not running (Open, Pause, Close) and otherwise only raises flags and wakes
// the loop (pa_mainloop_wakeup is safe from any thread).
//
// Start-up: the stream starts with an empty buffer and a small prebuffer, so a play
// reaches the sink as soon as its first fill does; a new play or a move flushes what
// was mixed ahead. The buffer length is the safety margin, not the start delay.
//
// When the server goes away mid-song the output carries on silently on the steady
// clock, so the play advances and every command still returns; the next open tries
// the server again.
#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/mixer.h"
#include "playback/options.h"
#include "playback/output.h"
#include "playback/output_latency.h"
#include "playback/pulse_api.h"

namespace songvane::playback {
namespace {

constexpr int kFrameBytes = 2 * sizeof(float);
// How long Open waits for the server to accept the context and the stream. A server
// that answers does so within milliseconds; none at all fails at once.
constexpr auto kConnectTimeout = std::chrono::milliseconds(2000);
// How long after a start or a flush a report of no latency at all is not yet taken
// as nonsense (the server's timing may predate our first writes).
constexpr int64_t kSettleNs = 500000000;  // 0.5 s
// Audio written before the server starts the stream is stamped this far ahead of the
// restart until the start says when it is heard: far beyond any buffer.
constexpr int64_t kNotStartedNs = 3600LL * 1000000000;  // an hour
// How long Pause and Close wait for the server to confirm a cork or a flush.
constexpr auto kOperationTimeout = std::chrono::milliseconds(500);

class PulseOutput final : public Output {
 public:
  ~PulseOutput() override { Close(); }

  bool Open(const OutputConfig& config, Mixer& mixer, std::string& why) override {
    pa_ = Pulse(why);
    if (pa_ == nullptr) return false;
    mixer_ = &mixer;
    rate_ = config.rate > 0 ? config.rate : kDefaultMixRate;
    bufferMs_ = config.bufferMs;
    loop_ = pa_->mainloop_new();
    if (loop_ == nullptr) {
      why = "libpulse could not create a main loop";
      return false;
    }
    context_ = pa_->context_new(pa_->mainloop_get_api(loop_), "Songvane");
    if (context_ == nullptr ||
        pa_->context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !IterateUntil([this] {
          return pa_->context_get_state(context_) != PA_CONTEXT_CONNECTING &&
                 pa_->context_get_state(context_) != PA_CONTEXT_AUTHORIZING &&
                 pa_->context_get_state(context_) != PA_CONTEXT_SETTING_NAME;
        }) ||
        pa_->context_get_state(context_) != PA_CONTEXT_READY || !OpenStream()) {
      why = ContextError();
      Close();
      return false;
    }
    mixer_->SetRate(rate_);
    return true;
  }

  int32_t Rate() const override { return rate_; }

  void Resume() override {
    if (thread_.joinable() || stream_ == nullptr) return;
    stop_.store(false, std::memory_order_relaxed);
    // Allocated here, not on the audio thread: the silent carry-on renders into it.
    scratch_.assign(2 * static_cast<size_t>(rate_ / 100 + 1), 0.0f);
    thread_ = std::thread([this] { Run(); });
  }

  // Stops the audio thread, then corks the stream and drops what it still holds, so
  // that a resume starts at once from where the mixer stands.
  void Pause() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> guard(stopLock_);
      stop_.store(true, std::memory_order_relaxed);
    }
    stopped_.notify_one();
    pa_->mainloop_wakeup(loop_);
    thread_.join();
    if (Healthy()) {
      Await(pa_->stream_cork(stream_, 1, nullptr, nullptr));
      Await(pa_->stream_flush(stream_, nullptr, nullptr));
    }
  }

  void Wake(bool dropAhead) override {
    if (!dropAhead) return;  // the server asks for data often enough on its own
    flush_.store(true, std::memory_order_release);
    if (loop_ != nullptr) pa_->mainloop_wakeup(loop_);
  }

  bool SetBufferMs(int32_t bufferMs) override {
    // Paused: connect the stream again with the new buffer attributes.
    const int32_t previous = bufferMs_;
    CloseStream();
    bufferMs_ = bufferMs;
    if (ContextReady() && OpenStream()) return true;
    bufferMs_ = previous;
    if (ContextReady() && OpenStream()) return false;
    Close();
    return false;
  }
  int32_t BufferMs() const override { return bufferMs_; }

  void Close() override {
    Pause();
    CloseStream();
    if (context_ != nullptr) {
      pa_->context_disconnect(context_);
      pa_->context_unref(context_);
      context_ = nullptr;
    }
    if (loop_ != nullptr) {
      pa_->mainloop_free(loop_);
      loop_ = nullptr;
    }
  }

 private:
  // What the server (or libpulse) said about the last failure, in libpulse's words.
  std::string ContextError() const {
    const int error = context_ != nullptr ? pa_->context_errno(context_) : PA_ERR_UNKNOWN;
    const char* text = pa_->strerror(error != PA_OK ? error : PA_ERR_TIMEOUT);
    return std::string("sound server: ") + (text != nullptr ? text : "no answer");
  }
  int64_t FramesToNs(int64_t frames) const { return frames * 1000000000 / rate_; }
  size_t MsToBytes(int32_t ms) const {
    return static_cast<size_t>(static_cast<int64_t>(rate_) * ms / 1000) * kFrameBytes;
  }
  // The first fill after a start, a move or a flush: enough to keep the sink fed until
  // the server asks for more, small enough to be rendered and sent at once.
  int32_t FirstFillFrames() const {
    return static_cast<int32_t>(static_cast<int64_t>(rate_) * std::min(bufferMs_ / 2, 10) / 1000);
  }

  bool OpenStream() {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate_), 2};
    stream_ = pa_->stream_new(context_, "Music", &spec, nullptr);
    if (stream_ == nullptr) return false;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // With ADJUST_LATENCY the server sizes its sink's buffer so that the whole way to
    // the listener takes about tlength: the buffer length the caller chose.
    attr.tlength = static_cast<uint32_t>(MsToBytes(bufferMs_));
    attr.prebuf = static_cast<uint32_t>(FirstFillFrames()) * kFrameBytes;
    // Asked for in quarters of the buffer (at most 50 ms): few wake-ups, and always
    // three quarters left in hand.
    attr.minreq = static_cast<uint32_t>(MsToBytes(std::clamp(bufferMs_ / 4, 2, 50)));
    attr.fragsize = static_cast<uint32_t>(-1);
    pa_->stream_set_started_callback(stream_, &PulseOutput::Started, this);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_->stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
        !IterateUntil([this] { return pa_->stream_get_state(stream_) != PA_STREAM_CREATING; }) ||
        pa_->stream_get_state(stream_) != PA_STREAM_READY) {
      CloseStream();
      return false;
    }
    sinkNs_ = FramesToNs(FirstFillFrames());
    return true;
  }

  void CloseStream() {
    if (stream_ == nullptr) return;
    pa_->stream_disconnect(stream_);
    pa_->stream_unref(stream_);
    stream_ = nullptr;
  }

  bool ContextReady() const {
    return context_ != nullptr && pa_->context_get_state(context_) == PA_CONTEXT_READY;
  }
  bool Healthy() const {
    return ContextReady() && stream_ != nullptr &&
           pa_->stream_get_state(stream_) == PA_STREAM_READY;
  }

  // One pass of the main loop, waiting at most `timeoutMs` (-1: until woken). False
  // when the loop failed.
  bool Iterate(int timeoutMs) {
    if (pa_->mainloop_prepare(loop_, timeoutMs < 0 ? -1 : timeoutMs * 1000) < 0) return false;
    if (pa_->mainloop_poll(loop_) < 0) return false;
    return pa_->mainloop_dispatch(loop_) >= 0;
  }

  // API thread, while the audio thread does not run.
  template <typename Done>
  bool IterateUntil(Done done, std::chrono::milliseconds limit = kConnectTimeout) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end || !Iterate(10)) return false;
    }
    return true;
  }

  // API thread: waits (bounded) for an operation to finish and lets go of it.
  void Await(pa_operation* op) {
    if (op == nullptr) return;
    IterateUntil([&] { return pa_->operation_get_state(op) != PA_OPERATION_RUNNING || !Healthy(); },
                 kOperationTimeout);
    pa_->operation_unref(op);
  }

  // --- the audio thread ---

  void Run() {
    if (Healthy()) {
      if (pa_operation* op = pa_->stream_cork(stream_, 0, nullptr, nullptr)) {
        pa_->operation_unref(op);
      }
      Restart();  // the stream is empty after Open or Pause
    }
    while (!stop_.load(std::memory_order_relaxed)) {
      if (!Healthy()) {
        CarryOnSilently();
        return;
      }
      if (flush_.exchange(false, std::memory_order_acquire)) {
        if (pa_operation* op = pa_->stream_flush(stream_, nullptr, nullptr)) {
          pa_->operation_unref(op);
        }
        Restart();
      }
      Fill();
      // Sleeps until the server asks for data, a timing update comes, or we are woken.
      if (!Iterate(-1)) {
        CarryOnSilently();
        return;
      }
    }
  }

  // The stream is empty (just opened, resumed or flushed): what we write next is heard
  // after the sink's own delay, and the first fill goes out now.
  void Restart() {
    restartNs_ = Mixer::NowNs();
    timeval wall{};
    gettimeofday(&wall, nullptr);
    restartWallUs_ = static_cast<int64_t>(wall.tv_sec) * 1000000 + wall.tv_usec;
    writtenSinceRestart_ = 0;
    indexesKnown_ = false;
    started_ = false;
    primeFrames_ = FirstFillFrames();
  }

  void Fill() {
    size_t want = pa_->stream_writable_size(stream_);
    if (want == static_cast<size_t>(-1)) return;  // the stream failed; seen next round
    if (primeFrames_ > 0) {
      want = std::max(want, static_cast<size_t>(primeFrames_) * kFrameBytes);
      primeFrames_ = 0;
    }
    while (want >= static_cast<size_t>(kFrameBytes)) {
      void* data = nullptr;
      size_t bytes = want;
      if (pa_->stream_begin_write(stream_, &data, &bytes) < 0 || data == nullptr) return;
      bytes = std::min(bytes, want);
      bytes -= bytes % kFrameBytes;
      if (bytes == 0) {
        pa_->stream_cancel_write(stream_);
        return;
      }
      const auto frames = static_cast<int32_t>(bytes / kFrameBytes);
      mixer_->Render(static_cast<float*>(data), frames, Mixer::NowNs() + LatencyNs());
      if (pa_->stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      writtenSinceRestart_ += frames;
      want -= bytes;
    }
  }

  // How long until a frame written now is heard. From the server's interpolated timing
  // whenever it has it; right after a flush (when its indexes are not known until the
  // next timing update) from what we wrote since and the sink's delay seen last.
  //
  //
  // Until the server has started the stream (it waits for its sink, which can take
  // seconds on an idle one) its reports mean nothing: libpulse's interpolated clock runs
  // on meanwhile and reports no latency at all, and nothing is heard. The blocks are
  // then stamped as heard in a distant future, so the status stays where it is, and
  // moved to when they are really heard once the server starts (BeginHeard).
  int64_t LatencyNs() {
    const int64_t now = Mixer::NowNs();
    if (!started_) {
      const pa_timing_info* timing = pa_->stream_get_timing_info(stream_);
      if (timing == nullptr || !timing->playing || !FreshTiming(*timing))
        return restartNs_ + kNotStartedNs + sinkNs_ + FramesToNs(writtenSinceRestart_) - now;
      BeginHeard();  // the server plays but sent no start: it does so by now
    }
    const int64_t queued = FramesToNs(writtenSinceRestart_) - (now - restartNs_);
    const int64_t estimate = sinkNs_ + std::max<int64_t>(0, queued);
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_->stream_get_latency(stream_, &usec, &negative) == 0) {
      const pa_timing_info* timing = pa_->stream_get_timing_info(stream_);
      if (timing != nullptr && !timing->write_index_corrupt && !timing->read_index_corrupt &&
          FreshTiming(*timing)) {
        indexesKnown_ = true;
        sinkNs_ = std::clamp<int64_t>(
            static_cast<int64_t>(timing->sink_usec + timing->transport_usec) * 1000, 0,
            MostLatencyNs(bufferMs_));
      }
      if (indexesKnown_) {
        const int64_t reported = negative != 0 ? 0 : static_cast<int64_t>(usec) * 1000;
        // Just after a start the server may answer before our first blocks reach it:
        // nothing queued is then its true view, not a fault to report.
        if (reported <= 0 && now - restartNs_ < kSettleNs)
          return std::clamp<int64_t>(estimate, 0, MostLatencyNs(bufferMs_));
        return SaneLatencyNs(reported, estimate, bufferMs_);
      }
    }
    return std::clamp<int64_t>(estimate, 0, MostLatencyNs(bufferMs_));
  }

  // Timing taken before the restart describes a buffer that is gone.
  bool FreshTiming(const pa_timing_info& timing) const {
    return static_cast<int64_t>(timing.timestamp.tv_sec) * 1000000 + timing.timestamp.tv_usec >=
           restartWallUs_;
  }

  // The server started playing the stream (after Open, a resume or a flush): what
  // was written since the restart is heard from now on.
  static void Started(pa_stream*, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    if (!self->started_) self->BeginHeard();
  }
  void BeginHeard() {
    started_ = true;
    const int64_t now = Mixer::NowNs();
    mixer_->Postpone(restartNs_ + kNotStartedNs / 2, INT64_MAX, now - restartNs_ - kNotStartedNs);
    restartNs_ = now;
  }

  // The server went away: keep the play going on the steady clock, its audio dropped,
  // until Pause. No libpulse call is made from here on.
  void CarryOnSilently() {
    const int32_t chunk = static_cast<int32_t>(scratch_.size() / 2);
    int64_t due = Mixer::NowNs();
    std::unique_lock<std::mutex> lock(stopLock_);
    while (!stop_.load(std::memory_order_relaxed)) {
      const int64_t now = Mixer::NowNs();
      while (due <= now) {
        lock.unlock();
        mixer_->Render(scratch_.data(), chunk, due);
        lock.lock();
        due += FramesToNs(chunk);
      }
      stopped_.wait_for(lock, std::chrono::nanoseconds(due - now),
                        [this] { return stop_.load(std::memory_order_relaxed); });
    }
  }

  const PulseApi* pa_ = nullptr;
  Mixer* mixer_ = nullptr;
  int32_t rate_ = kDefaultMixRate;
  int32_t bufferMs_ = 100;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> flush_{false};
  // The silent carry-on sleeps on this; Pause wakes it.
  std::mutex stopLock_;
  std::condition_variable stopped_;
  std::vector<float> scratch_;
  // Audio thread only (and Open before it starts).
  int64_t restartNs_ = 0;
  int64_t restartWallUs_ = 0;  // the same moment on the wall clock, as libpulse stamps
  int64_t writtenSinceRestart_ = 0;
  int64_t sinkNs_ = 0;
  int32_t primeFrames_ = 0;
  bool indexesKnown_ = false;
  bool started_ = false;  // the server has started the stream since the restart
};

}  // namespace

std::unique_ptr<Output> MakePulseOutput() { return std::make_unique<PulseOutput>(); }

}  // namespace songvane::playback
