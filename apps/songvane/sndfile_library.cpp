/*
 * Loads libsndfile with dlopen and hands out a table of its functions. Load runs once, inside
 * Sndfile's static, and its outcome is kept, a failure included: later calls report the same error
 * without trying again.
 */
#include "sndfile_library.h"

#include <dlfcn.h>

namespace songvane::cli {
namespace {

struct Loaded {
  SndfileFunctions functions{};
  std::string error;  // empty when every function was found
};

template <typename F>
bool Bind(void* handle, F& fn, const char* name) {
  fn = reinterpret_cast<F>(dlsym(handle, name));
  return fn != nullptr;
}

Loaded Load() {
  Loaded loaded;
  // The handle is never closed, so the function pointers taken from it stay valid.
  void* handle = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = std::string("cannot load libsndfile: ") + (why ? why : "not found");
    return loaded;
  }
  SndfileFunctions& f = loaded.functions;
  // The chain stops at the first missing name and leaves the later pointers null, so the table is
  // handed out only when error is empty.
  const bool all =
      Bind(handle, f.open_fd, "sf_open_fd") && Bind(handle, f.open_virtual, "sf_open_virtual") &&
      Bind(handle, f.writef_short, "sf_writef_short") &&
      Bind(handle, f.writef_float, "sf_writef_float") && Bind(handle, f.command, "sf_command") &&
      Bind(handle, f.close, "sf_close") && Bind(handle, f.strerror, "sf_strerror") &&
      Bind(handle, f.error_number, "sf_error_number");
  if (!all) loaded.error = "cannot load libsndfile: a function is missing";
  return loaded;
}

}  // namespace

const SndfileFunctions* Sndfile(std::string& error) {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace songvane::cli
