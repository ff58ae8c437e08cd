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
std::string FirstSelected(FileDialog& dia) { return dia.SelectedFile(0).value_or(""); }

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
  const size_t count = dia.SelectedFileCount();
  if (count == 0) return false;
  for (size_t i = 0; i < count; ++i) {
    // Read afresh each time (one item, not the whole list); a list that shrank
    // meanwhile ends the walk.
    auto selected = dia.SelectedFile(i);
    if (!selected) break;
    context.fileList.AddFile(*selected);
  }
  context.helper.SetLoadPath(tools::ExtractPath(FirstSelected(dia)));
  context.playListPending = true;
  return context.load(FirstSelected(dia));
}

}  // namespace songvane::playlist
