// A shared library opened at run time and its functions looked up by name, so that
// the engine loads SDL2 and libpulse only when a device output opens: `info`, `render`
// and silent play never map them.
//
// Threading: Open and Bind from the API thread; the functions they hand out may be
// called from any thread the library allows. A library, once opened, stays loaded for
// the life of the process (unloading SDL or libpulse while one of their threads or
// atexit handlers may still run is not worth the few hundred kilobytes).
#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace songvane::playback {

class DynamicLibrary {
 public:
  // Opens the first of `names` that loads (or finds it already loaded). False when none,
  // with Error() saying why the first did not.
  bool Open(std::initializer_list<const char*> names) {
    if (handle_ != nullptr) return true;
    for (const char* name : names) {
      handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (handle_ != nullptr) return true;
      const char* why = dlerror();
      if (error_.empty()) error_ = why != nullptr ? why : std::string(name) + " did not load";
    }
    return false;
  }
  const std::string& Error() const { return error_; }
  bool IsOpen() const { return handle_ != nullptr; }

  // Looks up `name` as a function of the type of `fn`; false (and fn null) when missing.
  template <typename F>
  bool Bind(F& fn, const char* name) const {
    fn = handle_ == nullptr ? nullptr : reinterpret_cast<F>(dlsym(handle_, name));
    return fn != nullptr;
  }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace songvane::playback
