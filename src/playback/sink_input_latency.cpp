#include "playback/sink_input_latency.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "playback/play_status_board.h"
#include "playback/pulse_api.h"

namespace songvane::playback {
namespace {

constexpr auto kConnectTimeout = std::chrono::milliseconds(2000);
// An answer this close to the line agrees with it.
constexpr int64_t kToleranceNs = 1000000;  // 1 ms
// Answers later than the line in a row that move it.
constexpr int kLateAnswersToMove = 3;
// Points this many blocks apart give the pace.
constexpr int64_t kPaceBlocks = 4;

}  // namespace

bool SinkInputLatency::Start(const std::string& mediaName, int32_t blockFrames, int32_t rate,
                             Measured measured, void* user) {
  Stop();
  pa_ = Pulse();
  if (pa_ == nullptr) return false;
  mediaName_ = mediaName;
  pid_ = std::to_string(::getpid());
  blockFrames_ = blockFrames;
  nominalNsPerFrame_ = 1e9 / rate;
  measured_ = measured;
  user_ = user;
  known_.store(false, std::memory_order_relaxed);
  callbacks_.store(0, std::memory_order_relaxed);
  taken_ = 0;
  lateInARow_ = 0;
  answered_ = true;
  asked_ = 0;
  loop_ = pa_->mainloop_new();
  if (loop_ == nullptr) return false;
  context_ = pa_->context_new(pa_->mainloop_get_api(loop_), "Songvane latency");
  bool ready = context_ != nullptr &&
               pa_->context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  const auto end = std::chrono::steady_clock::now() + kConnectTimeout;
  while (ready) {
    const pa_context_state_t state = pa_->context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() > end ||
        pa_->mainloop_prepare(loop_, 10000) < 0 || pa_->mainloop_poll(loop_) < 0 ||
        pa_->mainloop_dispatch(loop_) < 0) {
      ready = false;
    }
  }
  if (!ready) {
    Stop();
    return false;
  }
  stop_.store(false, std::memory_order_relaxed);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SinkInputLatency::Stop() {
  if (thread_.joinable()) {
    stop_.store(true, std::memory_order_relaxed);
    pa_->mainloop_wakeup(loop_);
    thread_.join();
  }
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

uint64_t SinkInputLatency::NoteCallback(int64_t nowNs) {
  callbackNs_.store(nowNs, std::memory_order_relaxed);
  const uint64_t callback = callbacks_.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (loop_ != nullptr) pa_->mainloop_wakeup(loop_);
  return callback;
}

void SinkInputLatency::Run() {
  while (!stop_.load(std::memory_order_relaxed)) {
    const uint64_t callbacks = callbacks_.load(std::memory_order_acquire);
    if (answered_ && callbacks != asked_) {
      asked_ = callbacks;
      askedNs_ = SteadyNowNs();
      if (pa_operation* op =
              pa_->context_get_sink_input_info_list(context_, &SinkInputLatency::OnInfo, this)) {
        answered_ = false;
        pa_->operation_unref(op);
      }
    }
    if (pa_->mainloop_prepare(loop_, 100000) < 0 || pa_->mainloop_poll(loop_) < 0 ||
        pa_->mainloop_dispatch(loop_) < 0 || pa_->context_get_state(context_) != PA_CONTEXT_READY) {
      return;  // the server went away: the last figure stands
    }
  }
}

void SinkInputLatency::OnInfo(pa_context*, const pa_sink_input_info* info, int eol, void* user) {
  auto* self = static_cast<SinkInputLatency*>(user);
  if (eol != 0 || info == nullptr) {
    self->answered_ = true;
    return;
  }
  const char* pid = self->pa_->proplist_gets(info->proplist, "application.process.id");
  const char* name = self->pa_->proplist_gets(info->proplist, "media.name");
  if (pid == nullptr || name == nullptr || self->pid_ != pid || self->mediaName_ != name) return;
  const int64_t answeredNs = SteadyNowNs();
  const int64_t callbackNs = self->callbackNs_.load(std::memory_order_relaxed);
  // Only a query that went out right after the callback and came back before the next
  // one tells when that callback's block is heard.
  const int64_t blockNs = static_cast<int64_t>(self->blockFrames_ * self->nominalNsPerFrame_);
  if (self->callbacks_.load(std::memory_order_acquire) != self->asked_ ||
      self->askedNs_ - callbackNs > blockNs / 8) {
    return;
  }
  self->Take(self->asked_, (self->askedNs_ + answeredNs) / 2 +
                               static_cast<int64_t>(info->buffer_usec + info->sink_usec) * 1000);
}

bool SinkInputLatency::Predict(uint64_t callback, int64_t& firstNs, double& nsPerFrame) const {
  for (;;) {
    const uint32_t before = sequence_.load(std::memory_order_acquire);
    const bool known = known_.load(std::memory_order_acquire);
    const int64_t frame = anchorFrame_.load(std::memory_order_acquire);
    const int64_t heard = anchorNs_.load(std::memory_order_acquire);
    const double pace = nsPerFrame_.load(std::memory_order_acquire);
    if ((before & 1u) != 0 || sequence_.load(std::memory_order_relaxed) != before) continue;
    if (!known) return false;
    const auto first = static_cast<int64_t>(callback - 1) * blockFrames_;
    firstNs = heard + std::llround(static_cast<double>(first - frame) * pace);
    nsPerFrame = pace;
    return true;
  }
}

void SinkInputLatency::Publish(int64_t frame, int64_t heardNs, double nsPerFrame) {
  const uint32_t s = sequence_.load(std::memory_order_relaxed);
  sequence_.store(s + 1, std::memory_order_relaxed);
  anchorFrame_.store(frame, std::memory_order_release);
  anchorNs_.store(heardNs, std::memory_order_release);
  nsPerFrame_.store(nsPerFrame, std::memory_order_release);
  known_.store(true, std::memory_order_release);
  sequence_.store(s + 2, std::memory_order_release);
}

void SinkInputLatency::Take(uint64_t callback, int64_t heardNs) {
  const auto frame = static_cast<int64_t>(callback - 1) * blockFrames_;
  int64_t predicted = 0;
  double pace = nominalNsPerFrame_;
  const bool known = Predict(callback, predicted, pace);
  const int64_t lateNs = known ? heardNs - predicted : 0;
  if (lateNs > kToleranceNs) {
    // Later than the line: SDL may have written part of the new block already. Only
    // when the next answers are late by the same has the stream moved (an underrun);
    // answers that found the stream full are late by ever more, as the line drifts.
    if (lateInARow_ == 0 || std::abs(lateNs - firstLateNs_) > kToleranceNs) {
      lateInARow_ = 0;
      firstLateNs_ = lateNs;
    }
    if (++lateInARow_ < kLateAnswersToMove) return;
  }
  // Earlier than the line, the stream is heard earlier: no answer can be early by much
  // more than the server's reading of SDL's last write, which the next answers mend.
  if (lateNs > kToleranceNs || lateNs < -kToleranceNs) taken_ = 0;  // a new line from here
  lateInARow_ = 0;
  kept_[taken_ % kKept] = Point{frame, heardNs};
  ++taken_;
  // The pace from the oldest point kept to this one, once they lie a few blocks apart.
  const Point& oldest = kept_[taken_ <= kKept ? 0 : taken_ % kKept];
  if (frame - oldest.frame >= kPaceBlocks * blockFrames_) {
    pace = std::clamp(
        static_cast<double>(heardNs - oldest.heardNs) / static_cast<double>(frame - oldest.frame),
        0.8 * nominalNsPerFrame_, 1.25 * nominalNsPerFrame_);
  }
  Publish(frame, heardNs, pace);
  if (measured_ != nullptr) measured_(user_, callback, heardNs, pace);
}

}  // namespace songvane::playback
