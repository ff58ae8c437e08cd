#include "qt/qt_components.h"

#include "companions/shell_trash.h"
#include "companions/standard_helper.h"
#include "qt/folder_browser_dialog.h"
#include "qt/message_box_service.h"
#include "qt/module_file_dialog.h"
#include "qt/qt_helper_ui.h"
#include "qt/qt_site.h"
#include "qt/qt_toolkit.h"
#include "qt/qt_windows.h"

namespace songvane::qt {

namespace {

template <class Interface, class Implementation>
void Add(ComponentRegistry& registry, const char* className, bool replace) {
  if (!replace && registry.IsRegistered(className)) return;
  registry.Register<Interface>(className, [] { return std::make_shared<Implementation>(); });
}

}  // namespace

void RegisterQtComponents(ComponentRegistry& registry, bool replace) {
  InstallQtWindowFactory();
  Add<ShellFunc, companions::TrashShellFunc>(registry, class_names::kShellFunc, replace);
  Add<MessageService, MessageBoxService>(registry, class_names::kMessageService, replace);
  Add<FileDialog, ModuleFileDialog>(registry, class_names::kFileDialog, replace);
  Add<FolderBrowser, QtFolderBrowser>(registry, class_names::kBrowseFolders, replace);
  if (replace || !registry.IsRegistered(class_names::kHelper)) {
    registry.Register<Helper>(class_names::kHelper, [] {
      companions::StandardHelper::Options options;
      options.site = std::make_shared<QtSite>();  // runs the watch on the settings file
      options.ui = std::make_shared<QtHelperUi>();
      return std::make_shared<companions::StandardHelper>(std::move(options));
    });
  }
}

}  // namespace songvane::qt
