// The library's version at run time, from the generated version header it was built with.
#include "songvane/version.h"

namespace songvane {

const char* Version() noexcept { return SONGVANE_VERSION_STRING; }

int32_t VersionNumber() noexcept { return SONGVANE_VERSION_NUMBER; }

}  // namespace songvane
