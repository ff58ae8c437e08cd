#include "qt/qt_components.h"

#include "qt/folder_browser_dialog.h"
#include "qt/message_box_service.h"
#include "qt/module_file_dialog.h"
#include "qt/qt_toolkit.h"

namespace songvane::qt {

namespace {

template <class Interface, class Implementation>
void Add(ComponentRegistry& registry, const char* className, bool replace) {
  if (!replace && registry.IsRegistered(className)) return;
  registry.Register<Interface>(className, [] { return std::make_shared<Implementation>(); });
}

}  // namespace

void RegisterQtComponents(ComponentRegistry& registry, bool replace) {
  InstallQtToolkit();
  Add<MessageService, MessageBoxService>(registry, class_names::kMessageService, replace);
  Add<FileDialog, ModuleFileDialog>(registry, class_names::kFileDialog, replace);
  Add<FolderBrowser, QtFolderBrowser>(registry, class_names::kBrowseFolders, replace);
}

}  // namespace songvane::qt
