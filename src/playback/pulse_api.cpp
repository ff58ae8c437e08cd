/*
 * Opens libpulse at run time and fills one table of function pointers that every caller shares.
 * The first call does the work under a lock and records the outcome; later calls only replay it,
 * either the table or the stored reason for the failure.
 */
#include "playback/pulse_api.h"

#include <mutex>

#include "playback/dynamic_library.h"

namespace songvane::playback {

const PulseApi* Pulse(std::string& why) {
  static std::mutex once;
  static DynamicLibrary library;
  // Static, so the pointer handed out outlives the call; PulseOutput keeps it in a member.
  static PulseApi api;
  static bool tried = false, ok = false;
  static std::string failure;
  // Held through the whole first attempt, so a second thread arriving meanwhile waits and never
  // sees a half-filled table.
  std::lock_guard<std::mutex> guard(once);
  if (tried) {
    if (!ok) why = failure;
    return ok ? &api : nullptr;
  }
  // Set before the attempt, so a failure is final for the process: a libpulse installed later is
  // not noticed until a restart.
  tried = true;
  if (!library.Open({"libpulse.so.0", "libpulse.so"})) {
    why = failure = library.Error();
    return nullptr;
  }
  const auto bind = [&](auto& fn, const char* name) { return library.Bind(fn, name); };
  // The chain stops at the first name that fails to bind, leaving the pointers after it null. That
  // is why a partly filled table is never returned: callers need no null check per function.
  ok = bind(api.mainloop_new, "pa_mainloop_new") && bind(api.mainloop_free, "pa_mainloop_free") &&
       bind(api.mainloop_get_api, "pa_mainloop_get_api") &&
       bind(api.mainloop_prepare, "pa_mainloop_prepare") &&
       bind(api.mainloop_poll, "pa_mainloop_poll") &&
       bind(api.mainloop_dispatch, "pa_mainloop_dispatch") &&
       bind(api.mainloop_wakeup, "pa_mainloop_wakeup") && bind(api.context_new, "pa_context_new") &&
       bind(api.context_connect, "pa_context_connect") &&
       bind(api.context_disconnect, "pa_context_disconnect") &&
       bind(api.context_unref, "pa_context_unref") &&
       bind(api.context_get_state, "pa_context_get_state") &&
       bind(api.context_errno, "pa_context_errno") && bind(api.strerror, "pa_strerror") &&
       bind(api.stream_new, "pa_stream_new") &&
       bind(api.stream_connect_playback, "pa_stream_connect_playback") &&
       bind(api.stream_disconnect, "pa_stream_disconnect") &&
       bind(api.stream_unref, "pa_stream_unref") &&
       bind(api.stream_get_state, "pa_stream_get_state") &&
       bind(api.stream_writable_size, "pa_stream_writable_size") &&
       bind(api.stream_begin_write, "pa_stream_begin_write") &&
       bind(api.stream_cancel_write, "pa_stream_cancel_write") &&
       bind(api.stream_write, "pa_stream_write") &&
       bind(api.stream_get_latency, "pa_stream_get_latency") &&
       bind(api.stream_get_timing_info, "pa_stream_get_timing_info") &&
       bind(api.stream_set_started_callback, "pa_stream_set_started_callback") &&
       bind(api.stream_flush, "pa_stream_flush") && bind(api.stream_cork, "pa_stream_cork") &&
       bind(api.operation_unref, "pa_operation_unref") &&
       bind(api.operation_get_state, "pa_operation_get_state") &&
       bind(api.operation_cancel, "pa_operation_cancel") &&
       bind(api.context_get_sink_input_info_list, "pa_context_get_sink_input_info_list") &&
       bind(api.proplist_gets, "pa_proplist_gets");
  if (!ok) why = failure = "libpulse lacks a function the output needs";
  return ok ? &api : nullptr;
}

}  // namespace songvane::playback
