// The load dialog flow behind Player::ShowLoad: the file dialog fills the play list,
// the first file's folder is remembered in the Helper, and the first file is loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "songvane/companions.h"
#include "songvane/file_list.h"
#include "songvane/site.h"

namespace songvane::playlist {

extern const char* const kModuleFilter;

struct LoadDialogContext {
  FileDialog& dia;
  Helper& helper;
  FileList& fileList;
  bool allowMultiOpen;
  bool& playListPending;                         // the Player's member
  Site& site;                                    // DoEvents after the dialog
  std::function<bool(const std::string&)> load;  // the Player's public Load
};

// Throws what the dialog, the Helper or the play list throw.
bool ShowLoad(int32_t hWndToLock, LoadDialogContext& context);

}  // namespace songvane::playlist
