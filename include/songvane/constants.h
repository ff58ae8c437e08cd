// The two enums handed to the Helper unchanged by ShowConfig and ShowHelp.
#pragma once

#include <cstdint>

namespace songvane {

enum sovaConfigEnum : int32_t {
  sovaConfigAll = 0,
  sovaConfigGeneral = 2,
  sovaConfigMixing = 4,
  sovaConfigBuffer = 8,
  sovaConfigVolume = 16,
  sovaConfigSystemVolume = 32,
  sovaConfigFadeout = 64,
  sovaConfigDesigns = 128,
};

enum sovaHelpEnum : int32_t {
  sovaHelpGeneral = 2,
  sovaHelpContents = 4,
  sovaHelpUsing = 8,
  sovaHelpDesigns = 16,
};

}  // namespace songvane
