// The host's choice of the engine library, kept by the binding.
#include "songvane/engine_library.h"

#include "binding/binding.h"

namespace songvane {

void SetEngineLibraryPath(const std::string& path) { binding::SetEngineLibraryPath(path); }
std::string EngineLibraryPath() { return binding::EngineLibraryPath(); }

}  // namespace songvane
