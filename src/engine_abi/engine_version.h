// The engine library's own version, an entry point beside the playback ones. A binding
// that finds it missing talks to an engine library older than this call.
#pragma once

#include <cstdint>

extern "C" {

// MAJOR * 10000 + MINOR * 100 + PATCH of the engine library. Never fails.
int32_t SONGVANEengineVersion(void);

}  // extern "C"
