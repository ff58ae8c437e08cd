// The one boundary between the C API and the C++ API: every C entry point runs its work
// through Guarded, which turns each exception into an error code and the calling
// thread's last error; and the tables that hand out handles, so that a closed, foreign
// or never-opened handle is recognised instead of being followed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "songvane/error.h"
#include "songvane/songvane.h"

namespace songvane::capi {

// Records a failure as the calling thread's last error and returns `code`.
songvane_result Fail(songvane_result code, int32_t number, const char* message) noexcept;
songvane_result Fail(songvane_result code, const char* message) noexcept;

// The C code of a library error number.
songvane_result CodeOf(int32_t number) noexcept;

// Runs `work` (which returns a songvane_result) and turns whatever it throws into a code.
template <class Work>
songvane_result Guarded(Work&& work) noexcept {
  try {
    return work();
  } catch (const Error& e) {
    return Fail(CodeOf(e.Number()), e.Number(), e.Description().c_str());
  } catch (const std::bad_alloc&) {
    return Fail(SONGVANE_ERROR_OUT_OF_MEMORY, 7, "Out of memory");
  } catch (const std::exception& e) {
    return Fail(SONGVANE_ERROR_INTERNAL, 0, e.what());
  } catch (...) {
    return Fail(SONGVANE_ERROR_INTERNAL, 0, "unexpected failure");
  }
}

// Handles are numbers drawn once from one counter for every kind, so no two objects
// ever share one and a closed handle stays unknown for good.
uintptr_t NextHandle() noexcept;

// The live objects of one kind by handle. Any thread.
template <class T>
class HandleTable {
 public:
  // The process's table of this kind; never destroyed, so a handle left open at exit
  // is not torn down behind the host's back while other statics go away.
  static HandleTable& Instance() {
    static auto* table = new HandleTable;
    return *table;
  }

  uintptr_t Add(std::shared_ptr<T> object) {
    const uintptr_t handle = NextHandle();
    std::lock_guard<std::mutex> lock(mutex_);
    live_.emplace(handle, std::move(object));
    return handle;
  }
  std::shared_ptr<T> Find(uintptr_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(handle);
    return it == live_.end() ? nullptr : it->second;
  }
  // Runs `work` on the object while the table still holds it (for calls from other
  // threads that must not end up releasing it there).
  template <class Work>
  bool With(uintptr_t handle, Work&& work) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(handle);
    if (it == live_.end()) return false;
    work(*it->second);
    return true;
  }
  std::shared_ptr<T> Remove(uintptr_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(handle);
    if (it == live_.end()) return nullptr;
    auto object = std::move(it->second);
    live_.erase(it);
    return object;
  }

 private:
  HandleTable() = default;
  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<T>> live_;
};

template <class Handle>
uintptr_t HandleValue(const Handle* handle) noexcept {
  return reinterpret_cast<uintptr_t>(handle);
}
template <class Handle>
Handle* AsHandle(uintptr_t value) noexcept {
  return reinterpret_cast<Handle*>(value);
}

// Copies `text` with its NUL into buffer[size]: the size-needed protocol of the API.
songvane_result CopyText(const std::string& text, char* buffer, std::size_t size,
                         std::size_t* needed) noexcept;

}  // namespace songvane::capi
