// Which files the player takes: module files by their extension, folders searched
// through for them, and the file URLs a file manager drops or a desktop hands over.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>

namespace songvane_qt {

// The extensions (lowercase, no dot) of every format the engine reads.
const QStringList& ModuleExtensionList();
// True for a name ending in one of them (any case).
bool HasModuleExtension(const QString& path);

// The module files under `paths`, absolute, in order: a folder gives the module files
// below it (all depths, symbolic links to folders not followed, so a link loop ends),
// sorted by name as people sort them ("2" before "10"). A file is kept as it is when
// `keepAnyFile` (the user named it), otherwise only with a module extension. Paths that
// do not exist are dropped.
QStringList ExpandToModules(const QStringList& paths, bool keepAnyFile);

// The same for a scan that may take long (a whole disk): it ends early, with what it
// found so far, once `stop` is set, and tells `progress` the number found and the folder
// it is in every so often (any thread: it runs on the caller's).
QStringList ExpandToModules(const QStringList& paths, bool keepAnyFile,
                            const std::atomic<bool>& stop,
                            const std::function<void(int found, const QString& folder)>& progress);

// Whether any of `paths` is a folder (a scan that may take long).
bool AnyFolder(const QStringList& paths);

// The local files among `urls` (other schemes are dropped), expanded as above with
// only module files kept.
QStringList ModulesFromUrls(const QList<QUrl>& urls);
// The local paths among `urls`, not expanded.
QStringList LocalPaths(const QList<QUrl>& urls);

}  // namespace songvane_qt
