/*
 * Registers factories for the file dialog, the folder browser and the shell's delete without
 * asking whether the names are taken. The two dialog factories share one queue, held by their
 * lambdas, so it lives as long as either factory does.
 */
#include "songvane/scripted.h"

#include "companions/shell_trash.h"
#include "scripted/scripted_dialogs.h"

namespace songvane::scripted {

void RegisterScriptedCompanions(ComponentRegistry& registry, std::shared_ptr<AnswerQueue> queue) {
  registry.Register<FileDialog>(class_names::kFileDialog, [queue]() -> std::shared_ptr<FileDialog> {
    return std::make_shared<ScriptedFileDialog>(queue);
  });
  registry.Register<FolderBrowser>(class_names::kBrowseFolders,
                                   [queue]() -> std::shared_ptr<FolderBrowser> {
                                     return std::make_shared<ScriptedFolderBrowser>(queue);
                                   });
  registry.Register<ShellFunc>(class_names::kShellFunc, []() -> std::shared_ptr<ShellFunc> {
    return std::make_shared<companions::TrashShellFunc>();
  });
}

}  // namespace songvane::scripted
