// Placeholder until the load dialog flow lands.
#include "playlist/load_dialog.h"

namespace songvane::playlist {

const char* const kModuleFilter =
    "All Modules|*.XM;*.S3M;*.MOD;*.IT|FastTracker modules (*.XM)|*.XM|Impulse Tracker modules "
    "(*.IT)|*.IT|ScreamTracker modules (*.S3M)|*.S3M|Protracker modules (*.MOD)|*.MOD|All Files "
    "(*.*)|*.*";

bool ShowLoad(int32_t, LoadDialogContext&) { return false; }

}  // namespace songvane::playlist
