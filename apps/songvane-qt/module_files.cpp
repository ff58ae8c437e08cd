/*
 * Turns a mix of files, folders and URLs into one flat list of absolute module paths. Both
 * ExpandToModules forms and ModulesFromUrls end in Expand, which searches a folder with
 * ModulesBelow and takes a single file directly. Finds are sorted within one folder argument,
 * while the order of the arguments themselves is kept. The stop flag and the progress callback
 * travel down as pointers, null when the caller gave neither.
 */
#include "module_files.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "songvane/formats.h"

namespace songvane_qt {

const QStringList& ModuleExtensionList() {
  static const QStringList extensions = [] {
    QStringList list;
    for (const std::string& extension : songvane::ModuleExtensions())
      list << QString::fromStdString(extension);
    return list;
  }();
  return extensions;
}

bool HasModuleExtension(const QString& path) {
  // Built once, on the first call, because a scan asks for each file it meets. Only the part after
  // the last dot counts: "song.old.XM" is looked up as "xm".
  static const QSet<QString> extensions(ModuleExtensionList().begin(), ModuleExtensionList().end());
  return extensions.contains(QFileInfo(path).suffix().toLower());
}

namespace {

// Names as people sort them: runs of digits by their value ("2" before "10"), the rest
// without regard to case. The same in every locale.
bool NaturalLess(const QString& a, const QString& b) {
  // The two positions move separately, since equal numbers may differ in width: in "a02b" and
  // "a2b" the "b" is reached at 3 and at 2.
  int i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      int ei = i, ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      // Compare the runs by value: without leading zeros, the longer one is larger.
      QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
      while (da.size() > 1 && da.front() == u'0') da = da.mid(1);
      while (db.size() > 1 && db.front() == u'0') db = db.mid(1);
      // "2" against "10" is settled by one digit against two. Nothing is converted to an integer,
      // so a very long run of digits cannot overflow.
      if (da.size() != db.size()) return da.size() < db.size();
      if (const int c = da.compare(db); c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // One name ran out first, so the one with less left sorts earlier: "song" before "song2".
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;  // equal but for case or zeros: a fixed order all the same
}

constexpr int kProgressEvery = 256;  // entries looked at between two progress reports

QStringList ModulesBelow(const QString& folder, const std::atomic<bool>* stop,
                         const std::function<void(int, const QString&)>* progress,
                         int foundBefore) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  for (int looked = 0; it.hasNext(); ++looked) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    const QString file = it.next();
    if (HasModuleExtension(file)) found << QFileInfo(file).absoluteFilePath();
    // The first file reports at once, then every 256th after it, module or not. The count adds
    // what earlier paths gave, before duplicates are removed.
    if (progress && looked % kProgressEvery == 0)
      (*progress)(foundBefore + int(found.size()), it.fileInfo().absolutePath());
  }
  // Whole paths are compared, so the folder part weighs before the file name. A stopped scan is
  // sorted too.
  std::sort(found.begin(), found.end(), NaturalLess);
  return found;
}

QStringList Expand(const QStringList& paths, bool keepAnyFile, const std::atomic<bool>* stop,
                   const std::function<void(int, const QString&)>* progress) {
  QStringList files;
  for (const QString& path : paths) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    const QFileInfo info(path);
    if (info.isDir())
      files << ModulesBelow(info.absoluteFilePath(), stop, progress, int(files.size()));
    else if (info.exists() && (keepAnyFile || HasModuleExtension(path)))
      files << info.absoluteFilePath();
  }
  // A file named twice, or found under two of the folders, is in the list once.
  files.removeDuplicates();
  return files;
}

}  // namespace

QStringList ExpandToModules(const QStringList& paths, bool keepAnyFile) {
  return Expand(paths, keepAnyFile, nullptr, nullptr);
}

QStringList ExpandToModules(const QStringList& paths, bool keepAnyFile,
                            const std::atomic<bool>& stop,
                            const std::function<void(int found, const QString& folder)>& progress) {
  // Plain addresses are enough because Expand finishes before this returns. The callback must hold
  // a function: calling an empty std::function throws.
  return Expand(paths, keepAnyFile, &stop, &progress);
}

bool AnyFolder(const QStringList& paths) {
  for (const QString& path : paths)
    if (QFileInfo(path).isDir()) return true;
  return false;
}

QStringList LocalPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

QStringList ModulesFromUrls(const QList<QUrl>& urls) {
  return ExpandToModules(LocalPaths(urls), false);
}

}  // namespace songvane_qt
