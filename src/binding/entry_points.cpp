/*
 * Finds the engine library and resolves its functions one at a time into a table of atomics, which
 * Entry reads without a lock. An empty slot leads to BindSlow, which under one mutex opens the
 * library if none is open, looks the symbol up by name and publishes the pointer. Setting a path
 * clears both the table and the library handle, so later calls bind afresh against whatever
 * library is then chosen.
 */
#include "binding/entry_points.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "binding/binding.h"
#include "songvane/error.h"

namespace songvane::binding {

namespace detail {

// Indexed by EntryId. Static storage starts zeroed, and null means "not bound yet".
std::atomic<AnyFunction> g_bound[kEntryCount];

namespace {

// Same order as EntryId, because one id indexes this table and g_bound: kEngineVersion is 19 and
// must find its name at index 19. A swapped pair would bind a function under another one's
// signature.
constexpr const char* kEntryNames[kEntryCount] = {
    "MIDASstartup",
    "MIDASinit",
    "MIDASstartBackgroundPlay",
    "MIDASstopBackgroundPlay",
    "MIDASclose",
    "MIDASloadModule",
    "MIDASplayModule",
    "MIDASstopModule",
    "MIDASfreeModule",
    "MIDASgetModuleInfo",
    "MIDASgetInstrumentInfo",
    "MIDASgetPlayStatus",
    "MIDASsetPosition",
    "MIDASsetOption",
    "MIDASgetOption",
    "MIDASsetAmplification",
    "MIDASsetMusicVolume",
    "MIDASsuspend",
    "MIDASresume",
    "SONGVANEengineVersion",
    "SONGVANEdescribeModule",
    "SONGVANEselectSubsong",
    "SONGVANEgetPlayTime",
    "SONGVANEsetPositionMs",
    "SONGVANEsetPlayTime",
    "SONGVANEgetLevels",
    "SONGVANEsetPlayFactor",
    "SONGVANEsetChannelMuted",
    "SONGVANErendererOpen",
    "SONGVANErendererClose",
    "SONGVANErendererDescribe",
    "SONGVANErendererSelectSubsong",
    "SONGVANErendererSeekMs",
    "SONGVANErendererPositionMs",
    "SONGVANErendererRead",
    "SONGVANErendererEnded",
    "SONGVANEplayModuleAfter",
    "SONGVANEdescribeFormats",
    "SONGVANEprepareModule",
    "SONGVANEsetPlayEnd",
    "SONGVANEgetOutputError",
};

// The engine library's SONAME file, as installed with the run-time libraries (the
// build passes it; the unversioned name is only in the development files).
#ifndef SONGVANE_ENGINE_FILE
#error "the build passes SONGVANE_ENGINE_FILE"
#endif
constexpr const char* kDefaultLibraryName = SONGVANE_ENGINE_FILE;

std::mutex g_mutex;
std::string g_overridePath;  // guarded by g_mutex
void* g_library = nullptr;   // guarded by g_mutex; never closed (see Forget)
std::string g_libraryPath;   // guarded by g_mutex

// The folder of the shared library (or program) that holds this code.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&EngineLibraryPath), &info) == 0 || !info.dli_fname) {
    return {};
  }
  std::string own = info.dli_fname;
  // Symbolic links are resolved first, so the engine is sought beside the real file and not beside
  // a link to it. If that fails, the loader's own name for the file serves.
  if (char* real = realpath(own.c_str(), nullptr)) {
    own = real;
    std::free(real);
  }
  const auto slash = own.rfind('/');
  // The slash is kept, so the file name can be appended directly. With no slash the result is
  // empty and dlopen gets a bare name, which it looks up in the system's library search path.
  return slash == std::string::npos ? std::string() : own.substr(0, slash + 1);
}

// The host's path wins, then a non-empty SONGVANE_ENGINE, then the file beside this code. The
// caller holds g_mutex.
std::string LibraryPathLocked() {
  if (!g_overridePath.empty()) return g_overridePath;
  if (const char* env = std::getenv("SONGVANE_ENGINE"); env && *env) return env;
  return OwnFolder() + kDefaultLibraryName;
}

// Forgets every bound entry point. The old library stays mapped: another thread may
// still be inside one of its functions.
void ForgetLocked() {
  for (auto& f : g_bound) f.store(nullptr, std::memory_order_release);
  g_library = nullptr;
  g_libraryPath.clear();
}

}  // namespace

AnyFunction BindSlow(EntryId id, const char* source) {
  std::lock_guard lock(g_mutex);
  // Another thread may have bound this entry point while this one waited for the lock.
  if (AnyFunction f = g_bound[id].load(std::memory_order_acquire)) return f;
  if (g_library == nullptr) {
    const std::string path = LibraryPathLocked();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();
      // Thrown before g_library is set, so the next call tries dlopen again.
      throw Error(errors::kLibraryNotLoaded, source,
                  "Error in loading DLL: " + path + (why ? std::string(" (") + why + ")" : ""));
    }
    g_library = library;
    g_libraryPath = path;
  }
  dlerror();
  void* symbol = dlsym(g_library, kEntryNames[id]);
  if (symbol == nullptr) {
    throw Error(
        errors::kEntryPointMissing, source,
        std::string("Can't find DLL entry point ") + kEntryNames[id] + " in " + g_libraryPath);
  }
  const auto f = reinterpret_cast<AnyFunction>(symbol);
  // The release store pairs with the acquire load in Entry.
  g_bound[id].store(f, std::memory_order_release);
  return f;
}

}  // namespace detail

void SetEngineLibraryPath(const std::string& path) {
  std::lock_guard lock(detail::g_mutex);
  detail::g_overridePath = path;
  detail::ForgetLocked();
}

// Works the choice out anew, so it also answers before anything is opened, and it follows a later
// change of the environment variable even while another library is open.
std::string EngineLibraryPath() {
  std::lock_guard lock(detail::g_mutex);
  return detail::LibraryPathLocked();
}

}  // namespace songvane::binding
