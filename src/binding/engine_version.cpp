// songvane::EngineVersion: the engine library's version entry point, bound like the
// playback ones.
#include <string>

#include "binding/entry_points.h"
#include "engine_abi/engine_version.h"
#include "songvane/version.h"

namespace songvane {

std::string EngineVersion() {
  const int32_t number = binding::detail::Entry<decltype(SONGVANEengineVersion)>(
      binding::detail::kEngineVersion, "EngineVersion")();
  return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
         std::to_string(number % 100);
}

}  // namespace songvane
