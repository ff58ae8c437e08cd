#include "playlist/load_dialog.h"

#include "tools/paths.h"

namespace songvane::playlist {

const char* const kModuleFilter =
    "All Modules|*.XM;*.S3M;*.MOD;*.IT|FastTracker modules (*.XM)|*.XM|Impulse Tracker modules "
    "(*.IT)|*.IT|ScreamTracker modules (*.S3M)|*.S3M|Protracker modules (*.MOD)|*.MOD|All Files "
    "(*.*)|*.*";

namespace {

// Item 1 of the dialog's current selection ("" when it has emptied meanwhile); read
// afresh at each use, as the dialog's list is.
std::string FirstSelected(FileDialog& dia) {
  auto selected = dia.SelectedFiles();
  return selected.empty() ? std::string() : selected.front();
}

}  // namespace

bool ShowLoad(int32_t hWndToLock, LoadDialogContext& context) {
  FileDialog& dia = context.dia;
  dia.SetDefaultFile("");
  dia.SetInitialDir(context.helper.LoadPath());
  dia.SetMultiSelect(context.allowMultiOpen);
  dia.SetFilter(kModuleFilter);
  dia.ShowOpen(hWndToLock);
  context.site.DoEvents();

  // Emptied whatever the user did: a cancelled dialog leaves an empty play list.
  context.fileList.Clear();
  const auto count = static_cast<int64_t>(dia.SelectedFiles().size());
  if (count <= 0) return false;
  for (int64_t i = 0; i < count; ++i) {
    // Read afresh each time; a list that shrank meanwhile ends the walk.
    auto selected = dia.SelectedFiles();
    if (static_cast<size_t>(i) >= selected.size()) break;
    context.fileList.AddFile(selected[static_cast<size_t>(i)]);
  }
  context.helper.SetLoadPath(tools::ExtractPath(FirstSelected(dia)));
  context.playListPending = true;
  return context.load(FirstSelected(dia));
}

}  // namespace songvane::playlist
