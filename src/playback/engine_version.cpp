// The engine library's version entry point. The number comes from the project's
// version, given to this file alone so that a new version rebuilds only it.
#include "engine_abi/engine_version.h"

#ifndef SONGVANE_ENGINE_VERSION_NUMBER
#error "the build passes SONGVANE_ENGINE_VERSION_NUMBER"
#endif

extern "C" __attribute__((visibility("default"))) int32_t SONGVANEengineVersion(void) {
  return SONGVANE_ENGINE_VERSION_NUMBER;
}
