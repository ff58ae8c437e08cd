/*
 * Fills a component registry with factories for the Qt companions, after the Qt window factory is
 * in place. Registering creates no companion; the objects are made when a factory runs. Without
 * replace, a class name that already has a factory is left alone, checked name by name.
 */
#include "qt/qt_components.h"

#include "qt/folder_browser_dialog.h"
#include "qt/message_box_service.h"
#include "qt/module_file_dialog.h"
#include "qt/qt_helper_ui.h"
#include "qt/qt_site.h"
#include "qt/qt_toolkit.h"
#include "qt/qt_windows.h"
#include "songvane/standard_companions.h"
#include "songvane/standard_helper.h"

namespace songvane::qt {

namespace {

template <class Interface, class Implementation>
void Add(ComponentRegistry& registry, const char* className, bool replace) {
  if (!replace && registry.IsRegistered(className)) return;
  registry.Register<Interface>(className, [] { return std::make_shared<Implementation>(); });
}

}  // namespace

void RegisterQtComponents(ComponentRegistry& registry, bool replace) {
  // Runs whatever replace says.
  InstallQtWindowFactory();
  // Add needs a type it can default-construct; this companion comes from a maker function, so the
  // same check is written out.
  if (replace || !registry.IsRegistered(class_names::kShellFunc)) {
    registry.Register<ShellFunc>(class_names::kShellFunc, [] { return MakeTrashShellFunc(); });
  }
  Add<MessageService, MessageBoxService>(registry, class_names::kMessageService, replace);
  Add<FileDialog, ModuleFileDialog>(registry, class_names::kFileDialog, replace);
  Add<FolderBrowser, QtFolderBrowser>(registry, class_names::kBrowseFolders, replace);
  if (replace || !registry.IsRegistered(class_names::kHelper)) {
    registry.Register<Helper>(class_names::kHelper, [] {
      StandardHelper::Options options;
      options.site = std::make_shared<QtSite>();  // runs the watch on the settings file
      options.ui = std::make_shared<QtHelperUi>();
      return std::shared_ptr<Helper>(MakeStandardHelper(std::move(options)));
    });
  }
}

}  // namespace songvane::qt
