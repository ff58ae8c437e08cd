// Helpers for the tests of the Qt player's play list: the names it lists, and the
// drag-and-drop payload that carries files to it.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include "play_queue.h"

namespace songvane::qttest {

// The file names in the list, in its order.
inline QStringList Names(const songvane_qt::PlayQueue& queue) {
  QStringList names;
  for (const QString& path : queue.Paths()) names << QFileInfo(path).fileName();
  return names;
}

// What a file manager drops: the files as URLs. The caller owns it.
inline QMimeData* UrlsOf(const QStringList& paths) {
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime->setUrls(urls);
  return mime;
}

}  // namespace songvane::qttest
