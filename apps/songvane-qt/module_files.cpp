#include "module_files.h"

#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace songvane_qt {

bool HasModuleExtension(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("xm") || suffix == QLatin1String("it") ||
         suffix == QLatin1String("s3m") || suffix == QLatin1String("mod");
}

namespace {

// Names as people sort them: runs of digits by their value ("2" before "10"), the rest
// without regard to case. The same in every locale.
bool NaturalLess(const QString& a, const QString& b) {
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
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;  // equal but for case or zeros: a fixed order all the same
}

QStringList ModulesBelow(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (HasModuleExtension(file)) found << QFileInfo(file).absoluteFilePath();
  }
  std::sort(found.begin(), found.end(), NaturalLess);
  return found;
}

}  // namespace

QStringList ExpandToModules(const QStringList& paths, bool keepAnyFile) {
  QStringList files;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isDir())
      files << ModulesBelow(info.absoluteFilePath());
    else if (info.exists() && (keepAnyFile || HasModuleExtension(path)))
      files << info.absoluteFilePath();
  }
  return files;
}

QStringList ModulesFromUrls(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) paths << url.toLocalFile();
  return ExpandToModules(paths, false);
}

}  // namespace songvane_qt
