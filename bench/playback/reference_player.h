// The smallest player that reports rows as they are heard on a sound server, as the
// floor our own figures are measured against: libopenmpt renders, libpulse plays
// (a stream with interpolated timing, automatic timing updates and the latency
// adjusted to its target length, which is the buffer length), and a row is reported
// once pa_stream_get_time() has passed the row's first frame, polled every half
// millisecond. It renders one frame per libopenmpt call, so it knows each row's first
// frame exactly. Linked directly against libpulse (only this benchmark is).
//
// Not thread-safe; one play at a time. Connects to the server that PULSE_SERVER names.
#pragma once

#include <pulse/pulseaudio.h>

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/click_track.h"

namespace songvane::playback::testing {

class ReferencePlayer {
 public:
  static constexpr int kRate = 48000;

  // Plays `path` for `seconds` on the default sink with a buffer of `bufferMs`; the
  // row changes as it reported them (empty when the server or the module failed).
  // Without `report` it renders what the server asks for in one call each and only
  // plays: the least any player with these libraries does, for its CPU time.
  std::vector<RowChange> Play(const std::string& path, int32_t bufferMs, double seconds,
                              bool report = true) {
    report_ = report;
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    try {
      module_ = std::make_unique<openmpt::module>(bytes);
    } catch (const std::exception&) {
      return {};
    }
    module_->ctl_set_text("play.at_end", "continue");
    rows_.clear();
    rendered_ = 0;
    lastRow_ = -1;
    lastOrder_ = -1;
    std::vector<RowChange> reported;
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "reference player");
    pa_context_set_state_callback(context_, &ReferencePlayer::Signal, this);
    pa_threaded_mainloop_lock(loop_);
    bool ok = pa_threaded_mainloop_start(loop_) >= 0 &&
              pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    while (ok && pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) ok = false;
      if (ok) pa_threaded_mainloop_wait(loop_);
    }
    if (ok) ok = OpenStream(bufferMs);
    pa_threaded_mainloop_unlock(loop_);
    if (ok && report) reported = Poll(seconds);
    if (ok && !report) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    pa_context_disconnect(context_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
    module_.reset();
    return reported;
  }

 private:
  struct RowStart {
    int64_t frame;
    int32_t order, row;
  };

  static void Signal(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ReferencePlayer*>(self)->loop_, 0);
  }
  static void StreamSignal(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ReferencePlayer*>(self)->loop_, 0);
  }

  // Under the main loop's lock.
  bool OpenStream(int32_t bufferMs) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 2};
    stream_ = pa_stream_new(context_, "reference", &spec, nullptr);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &ReferencePlayer::StreamSignal, this);
    pa_stream_set_write_callback(stream_, &ReferencePlayer::Write, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(bufferMs * 1000ULL, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
      return false;
    while (pa_stream_get_state(stream_) == PA_STREAM_CREATING) pa_threaded_mainloop_wait(loop_);
    return pa_stream_get_state(stream_) == PA_STREAM_READY;
  }

  // The server asks for `bytes`: rendered a frame at a time, each row's first frame
  // noted.
  static void Write(pa_stream* stream, size_t bytes, void* user) {
    auto* self = static_cast<ReferencePlayer*>(user);
    constexpr size_t kFrameBytes = 2 * sizeof(float);
    for (size_t frames = bytes / kFrameBytes; frames > 0;) {
      void* data = nullptr;
      size_t size = frames * kFrameBytes;
      if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) return;
      const size_t n = std::min(frames, size / kFrameBytes);
      if (n == 0) {
        pa_stream_cancel_write(stream);
        return;
      }
      self->Render(static_cast<float*>(data), n);
      if (pa_stream_write(stream, data, n * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      frames -= n;
    }
  }

  void Render(float* out, size_t frames) {
    if (!report_) {
      for (size_t done = 0; done < frames;) {
        const size_t got = module_->read_interleaved_stereo(kRate, frames - done, out + 2 * done);
        if (got == 0) {
          std::fill(out + 2 * done, out + 2 * frames, 0.0f);
          break;
        }
        done += got;
      }
      return;
    }
    std::lock_guard<std::mutex> guard(rowsLock_);
    for (size_t i = 0; i < frames; ++i) {
      if (module_->read_interleaved_stereo(kRate, 1, out + 2 * i) == 0) {
        out[2 * i] = out[2 * i + 1] = 0.0f;  // the song's end: it goes on from its restart
      }
      const int32_t order = module_->get_current_order();
      const int32_t row = module_->get_current_row();
      if (row != lastRow_ || order != lastOrder_) {
        rows_.push_back({rendered_, order, row});
        lastRow_ = row;
        lastOrder_ = order;
      }
      ++rendered_;
    }
  }

  std::vector<RowChange> Poll(double seconds) {
    std::vector<RowChange> changes;
    size_t next = 0;
    const int64_t end = SteadyNs() + static_cast<int64_t>(seconds * 1e9);
    while (SteadyNs() < end) {
      pa_usec_t usec = 0;
      pa_threaded_mainloop_lock(loop_);
      const bool known = pa_stream_get_time(stream_, &usec) == 0;
      pa_threaded_mainloop_unlock(loop_);
      if (known) {
        const auto playing = static_cast<int64_t>(usec * kRate / 1000000);
        std::lock_guard<std::mutex> guard(rowsLock_);
        bool passed = false;
        while (next < rows_.size() && rows_[next].frame <= playing) {
          ++next;
          passed = true;
        }
        if (passed) changes.push_back({SteadyNs(), rows_[next - 1].order, rows_[next - 1].row});
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return changes;
  }

  bool report_ = true;
  std::unique_ptr<openmpt::module> module_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::mutex rowsLock_;
  std::vector<RowStart> rows_;  // guarded by rowsLock_
  int64_t rendered_ = 0;
  int32_t lastRow_ = -1, lastOrder_ = -1;
};

}  // namespace songvane::playback::testing
