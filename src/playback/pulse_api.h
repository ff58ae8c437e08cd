// The libpulse functions the engine calls, looked up once in libpulse (the headers give
// only their types: the engine does not link libpulse, it opens it when an output that
// talks to the sound server opens).
//
// Threading: Pulse() may be called from any thread; the functions follow libpulse's
// own rules (a main loop and its objects are used from one thread at a time).
#pragma once

#include <pulse/pulseaudio.h>

#include <string>

namespace songvane::playback {

struct PulseApi {
  decltype(&::pa_mainloop_new) mainloop_new = nullptr;
  decltype(&::pa_mainloop_free) mainloop_free = nullptr;
  decltype(&::pa_mainloop_get_api) mainloop_get_api = nullptr;
  decltype(&::pa_mainloop_prepare) mainloop_prepare = nullptr;
  decltype(&::pa_mainloop_poll) mainloop_poll = nullptr;
  decltype(&::pa_mainloop_dispatch) mainloop_dispatch = nullptr;
  decltype(&::pa_mainloop_wakeup) mainloop_wakeup = nullptr;
  decltype(&::pa_context_new) context_new = nullptr;
  decltype(&::pa_context_connect) context_connect = nullptr;
  decltype(&::pa_context_disconnect) context_disconnect = nullptr;
  decltype(&::pa_context_unref) context_unref = nullptr;
  decltype(&::pa_context_get_state) context_get_state = nullptr;
  decltype(&::pa_context_errno) context_errno = nullptr;
  decltype(&::pa_strerror) strerror = nullptr;
  decltype(&::pa_stream_new) stream_new = nullptr;
  decltype(&::pa_stream_connect_playback) stream_connect_playback = nullptr;
  decltype(&::pa_stream_disconnect) stream_disconnect = nullptr;
  decltype(&::pa_stream_unref) stream_unref = nullptr;
  decltype(&::pa_stream_get_state) stream_get_state = nullptr;
  decltype(&::pa_stream_writable_size) stream_writable_size = nullptr;
  decltype(&::pa_stream_begin_write) stream_begin_write = nullptr;
  decltype(&::pa_stream_cancel_write) stream_cancel_write = nullptr;
  decltype(&::pa_stream_write) stream_write = nullptr;
  decltype(&::pa_stream_get_latency) stream_get_latency = nullptr;
  decltype(&::pa_stream_get_timing_info) stream_get_timing_info = nullptr;
  decltype(&::pa_stream_set_started_callback) stream_set_started_callback = nullptr;
  decltype(&::pa_stream_flush) stream_flush = nullptr;
  decltype(&::pa_stream_cork) stream_cork = nullptr;
  decltype(&::pa_operation_unref) operation_unref = nullptr;
  decltype(&::pa_operation_get_state) operation_get_state = nullptr;
  decltype(&::pa_operation_cancel) operation_cancel = nullptr;
  decltype(&::pa_context_get_sink_input_info_list) context_get_sink_input_info_list = nullptr;
  decltype(&::pa_proplist_gets) proplist_gets = nullptr;
};

// Null when libpulse or one of the functions is missing; then `why` says which.
const PulseApi* Pulse(std::string& why);
inline const PulseApi* Pulse() {
  std::string why;
  return Pulse(why);
}

}  // namespace songvane::playback
