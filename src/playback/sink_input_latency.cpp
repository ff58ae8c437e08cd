#include "playback/sink_input_latency.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "playback/play_status_board.h"
#include "playback/pulse_api.h"

namespace songvane::playback {
namespace {

constexpr auto kConnectTimeout = std::chrono::milliseconds(2000);

}  // namespace

bool SinkInputLatency::Start(const std::string& mediaName, int64_t blockNs, Measured measured,
                             void* user) {
  Stop();
  pa_ = Pulse();
  if (pa_ == nullptr) return false;
  mediaName_ = mediaName;
  pid_ = std::to_string(::getpid());
  blockNs_ = blockNs;
  measured_ = measured;
  user_ = user;
  latencyNs_.store(0, std::memory_order_relaxed);
  answered_ = true;
  asked_ = callbacks_.load(std::memory_order_relaxed);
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
  // Only a query that went out right after the callback, before SDL wrote any of the
  // new block, and came back before the next one, tells when that block is heard.
  if (self->callbacks_.load(std::memory_order_acquire) != self->asked_ ||
      self->askedNs_ - callbackNs > self->blockNs_ / 8) {
    return;
  }
  const int64_t heardNs = (self->askedNs_ + answeredNs) / 2 +
                          static_cast<int64_t>(info->buffer_usec + info->sink_usec) * 1000;
  const int64_t delayNs = std::max<int64_t>(0, heardNs - callbackNs);
  self->latencyNs_.store(delayNs, std::memory_order_release);
  if (self->measured_ != nullptr) self->measured_(self->user_, self->asked_, callbackNs, delayNs);
}

}  // namespace songvane::playback
