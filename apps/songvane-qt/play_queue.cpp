/*
 * Keeps the play list as a table model with one song per row. Row numbers shift as the list is
 * edited, so each entry also has an id by which a song can be found again. Insert, Remove, Move
 * and Clear wrap their edits in Qt's begin and end calls so that views keep up, and adjust
 * current_ before the end call. Drops come in through dropMimeData, which reorders with Move or
 * adds files. ToJson and FromJson save and rebuild the list and its modes, but not ids or failure
 * marks.
 */
#include "play_queue.h"

#include <QApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QFont>
#include <QIODevice>
#include <QJsonArray>
#include <QMimeData>
#include <QPalette>
#include <QStyle>
#include <algorithm>

#include "module_files.h"
#include "song_time.h"

namespace songvane_qt {

QString RepeatName(Repeat repeat) {
  switch (repeat) {
    case Repeat::All:
      return QStringLiteral("All");
    case Repeat::One:
      return QStringLiteral("One");
    case Repeat::Off:
      break;
  }
  return QStringLiteral("Off");
}

// Must understand what RepeatName writes, since the saved list goes through both. An unknown or
// missing name gives Off.
Repeat RepeatFromName(const QString& name) {
  if (name == QLatin1String("All")) return Repeat::All;
  if (name == QLatin1String("One")) return Repeat::One;
  return Repeat::Off;
}

namespace {

QString FormatDuration(qint64 ms) {
  // A negative length stands for "not known yet" and leaves the cell blank.
  if (ms < 0) return {};
  return FormatSongTime(ms);  // as the window shows it
}

}  // namespace

PlayQueue::PlayQueue(QObject* parent) : QAbstractTableModel(parent) {}

int PlayQueue::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children; a count here would make the
  // model look like a tree.
  return parent.isValid() ? 0 : entries_.size();
}

int PlayQueue::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant PlayQueue::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const Entry& entry = entries_.at(index.row());
  const bool current = index.row() == current_;
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case kTitle:
          // Until a title is known the file name stands in, without its last suffix: "a.b.xm"
          // shows as "a.b".
          return entry.title.isEmpty() ? QFileInfo(entry.path).completeBaseName() : entry.title;
        case kDuration:
          return FormatDuration(entry.durationMs);
        case kFile:
          return QFileInfo(entry.path).fileName();
      }
      break;
    case Qt::ToolTipRole:
      return entry.failed ? QStringLiteral("%1\n(could not be loaded)").arg(entry.path)
                          : entry.path;
    case Qt::TextAlignmentRole:
      if (index.column() == kDuration) return int(Qt::AlignRight | Qt::AlignVCenter);
      break;
    case Qt::FontRole:
      if (current || entry.failed) {
        QFont font;
        font.setBold(current);
        font.setStrikeOut(entry.failed);
        return font;
      }
      break;
    case Qt::ForegroundRole:
      if (entry.failed) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      break;
    case Qt::DecorationRole:
      if (index.column() != kTitle) break;
      // The warning wins over the play mark when the current song failed. The accessible
      // description below decides the other way round and names the current song first.
      if (entry.failed) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
      if (current) return QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
      break;
    case Qt::AccessibleDescriptionRole:
      if (current) return QStringLiteral("current song");
      if (entry.failed) return QStringLiteral("could not be loaded");
      break;
  }
  return {};
}

QVariant PlayQueue::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kTitle:
      return QStringLiteral("Title");
    case kDuration:
      return QStringLiteral("Time");
    case kFile:
      return QStringLiteral("File");
  }
  return {};
}

Qt::ItemFlags PlayQueue::flags(const QModelIndex& index) const {
  // Only the space outside the entries accepts drops, so a view offers places between rows and not
  // a drop onto one.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions PlayQueue::supportedDropActions() const { return Qt::MoveAction | Qt::CopyAction; }

QStringList PlayQueue::mimeTypes() const {
  return {QString::fromLatin1(kRowsMime), QStringLiteral("text/uri-list")};
}

QMimeData* PlayQueue::mimeData(const QModelIndexList& indexes) const {
  QList<int> rows;
  QList<QUrl> urls;
  // A selected row arrives once for each of its selected cells, so repeats are skipped.
  for (const QModelIndex& index : indexes)
    if (index.isValid() && !rows.contains(index.row())) {
      rows << index.row();
      urls << QUrl::fromLocalFile(entries_.at(index.row()).path);
    }
  // Sorted so that a later move keeps the list order, whatever order the rows were selected in.
  std::sort(rows.begin(), rows.end());
  QByteArray encoded;
  QDataStream stream(&encoded, QIODevice::WriteOnly);
  stream << rows;
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kRowsMime), encoded);
  mime->setUrls(urls);  // another program may take the files as well
  return mime;
}

bool PlayQueue::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                const QModelIndex&) const {
  return data && (data->hasFormat(QString::fromLatin1(kRowsMime)) || data->hasUrls());
}

bool PlayQueue::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                             const QModelIndex& parent) {
  if (!data || action == Qt::IgnoreAction) return false;
  // No row but a valid parent means a drop on an entry, which inserts before it. With neither, the
  // drop goes to the end.
  int target = row >= 0 ? row : parent.isValid() ? parent.row() : entries_.size();
  target = std::clamp(target, 0, int(entries_.size()));
  if (data->hasFormat(QString::fromLatin1(kRowsMime))) {
    QList<int> rows;
    QDataStream stream(data->data(QString::fromLatin1(kRowsMime)));
    stream >> rows;
    // Each dragged entry in turn goes before the first entry at or after the target
    // that is not dragged itself, so the dragged ones end up together, in their order.
    // Always false: the view must not remove the source rows afterwards.
    QVector<quint64> ids;
    // Rows become ids before anything moves, because each Move shifts the row numbers. Rows out of
    // range are left out.
    for (int source : rows)
      if (source >= 0 && source < entries_.size()) ids << entries_.at(source).id;
    while (target < entries_.size() && rows.contains(target)) ++target;
    // With A B C D, dragging A and C to row 2 skips C and makes D the anchor: A moves first,
    // giving B C A D, then C, giving B A C D. An anchor of 0 means the end, so no entry may have
    // the id 0.
    const quint64 anchor = target < entries_.size() ? entries_.at(target).id : 0;
    for (quint64 id : ids) {
      const int to = anchor ? RowOfId(anchor) : int(entries_.size());
      Move(RowOfId(id), 1, to);
    }
    return false;
  }
  // A handler takes over completely: it gets the local paths with folders not yet expanded, and
  // neither Insert nor filesDropped happens here.
  if (dropHandler_) {
    const QStringList paths = LocalPaths(data->urls());
    if (paths.isEmpty()) return false;
    dropHandler_(paths, target);
    return true;
  }
  const QStringList files = ModulesFromUrls(data->urls());
  if (files.isEmpty()) return false;
  const int first = Insert(files, target);
  emit filesDropped(first, files.size());
  return true;
}

int PlayQueue::RowOfId(quint64 id) const {
  for (int row = 0; row < entries_.size(); ++row)
    if (entries_.at(row).id == id) return row;
  return -1;
}

QStringList PlayQueue::Paths() const {
  QStringList paths;
  for (const Entry& entry : entries_) paths << entry.path;
  return paths;
}

int PlayQueue::Insert(const QStringList& files, int row) {
  if (files.isEmpty()) return -1;
  // A row outside the list means append.
  if (row < 0 || row > entries_.size()) row = entries_.size();
  beginInsertRows({}, row, row + files.size() - 1);
  QVector<Entry> added;
  for (const QString& file : files) {
    Entry entry;
    // The counter goes on after Clear, so an id held from an earlier list does not match a new
    // entry.
    entry.id = nextId_++;
    entry.path = file;
    added << entry;
  }
  entries_.insert(row, added.size(), Entry{});
  std::copy(added.begin(), added.end(), entries_.begin() + row);
  // With the current song at row 3, two files inserted at row 3 push it to 5. A current_ of -1
  // stays, as row is at least 0.
  if (current_ >= row) current_ += added.size();
  endInsertRows();
  return row;
}

void PlayQueue::Remove(QList<int> rows) {
  // Highest row first, so a removal does not shift the rows still to come. Sorting is also what
  // lets unique drop repeated rows.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  bool currentGone = false;
  for (int row : rows) {
    if (row < 0 || row >= entries_.size()) continue;
    beginRemoveRows({}, row, row);
    entries_.remove(row);
    if (row == current_) {
      current_ = -1;
      currentGone = true;
    } else if (row < current_) {
      --current_;
    }
    endRemoveRows();
  }
  // Sent once, after the last removal, so listeners see the finished list. A current song that
  // merely moved up sends nothing.
  if (currentGone) emit currentChanged(-1);
}

void PlayQueue::Clear() {
  beginResetModel();
  entries_.clear();
  const bool hadCurrent = current_ >= 0;
  current_ = -1;
  endResetModel();
  if (hadCurrent) emit currentChanged(-1);
}

void PlayQueue::Move(int from, int count, int to) {
  // The target is a gap counted before the block is taken out. Gaps touching the block change
  // nothing, and beginMoveRows would refuse them.
  if (from < 0 || count <= 0 || from + count > entries_.size() || to < 0 || to > entries_.size() ||
      (to >= from && to <= from + count))
    return;
  if (!beginMoveRows({}, from, from + count - 1, {}, to)) return;
  // The current song may be in the block or be pushed aside by it; its id finds the new row in
  // both cases.
  const quint64 currentId = current_ >= 0 ? entries_.at(current_).id : 0;
  QVector<Entry> block(entries_.begin() + from, entries_.begin() + from + count);
  entries_.remove(from, count);
  // Moving two rows from 1 to gap 5 puts them at 3, since the two removed rows lay before the gap.
  const int at = to > from ? to - count : to;
  entries_.insert(at, count, Entry{});
  std::copy(block.begin(), block.end(), entries_.begin() + at);
  if (currentId) current_ = RowOfId(currentId);
  endMoveRows();
}

void PlayQueue::RowChanged(int row) {
  if (row >= 0 && row < entries_.size())
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void PlayQueue::SetInfo(int row, const QString& title, qint64 durationMs) {
  if (row < 0 || row >= entries_.size()) return;
  // A title of nothing but spaces becomes empty, so the file name is shown instead.
  entries_[row].title = title.trimmed();
  entries_[row].durationMs = durationMs;
  RowChanged(row);
}

void PlayQueue::SetFailed(int row, bool failed) {
  if (row < 0 || row >= entries_.size() || entries_.at(row).failed == failed) return;
  entries_[row].failed = failed;
  RowChanged(row);
}

void PlayQueue::SetPath(int row, const QString& path) {
  if (row < 0 || row >= entries_.size() || path.isEmpty()) return;
  entries_[row].path = path;
  RowChanged(row);
}

void PlayQueue::SetCurrent(int row) {
  if (row < -1 || row >= entries_.size()) row = -1;
  if (row == current_) return;
  const int old = current_;
  // Set before the row updates, because views call data() in response and it reads current_.
  // RowChanged ignores a row of -1.
  current_ = row;
  RowChanged(old);
  RowChanged(row);
  emit currentChanged(row);
}

void PlayQueue::SetRepeat(Repeat repeat) {
  if (repeat == repeat_) return;
  repeat_ = repeat;
  emit modeChanged();
}

void PlayQueue::SetShuffle(bool on) {
  if (on == shuffle_) return;
  shuffle_ = on;
  emit modeChanged();
}

QJsonObject PlayQueue::ToJson() const {
  QJsonArray list;
  for (const Entry& entry : entries_) {
    QJsonObject item{{"path", entry.path}};
    if (!entry.title.isEmpty()) item.insert("title", entry.title);
    // An unknown length is left out, and FromJson reads the missing key back as -1.
    if (entry.durationMs >= 0) item.insert("durationMs", double(entry.durationMs));
    list.append(item);
  }
  return {{"entries", list},
          {"current", current_},
          {"repeat", RepeatName(repeat_)},
          {"shuffle", shuffle_}};
}

void PlayQueue::FromJson(const QJsonObject& json) {
  Clear();
  QStringList paths;
  const QJsonArray list = json.value("entries").toArray();
  for (const QJsonValue& value : list) {
    const QString path = value.toObject().value("path").toString();
    if (!path.isEmpty()) paths << path;
  }
  Insert(paths);
  int row = 0;
  // Skips the same items as the loop above; otherwise row would drift and titles would land on the
  // wrong songs.
  for (const QJsonValue& value : list) {
    const QJsonObject item = value.toObject();
    if (item.value("path").toString().isEmpty()) continue;
    entries_[row].title = item.value("title").toString();
    entries_[row].durationMs = qint64(item.value("durationMs").toDouble(-1));
    ++row;
  }
  // Titles and lengths were written directly after the rows had been announced, so one signal over
  // the whole table makes views read them.
  if (!entries_.isEmpty()) emit dataChanged(index(0, 0), index(Count() - 1, kColumnCount - 1));
  SetRepeat(RepeatFromName(json.value("repeat").toString()));
  SetShuffle(json.value("shuffle").toBool());
  const int current = json.value("current").toInt(-1);
  // Comes after Insert because the saved row is checked against the filled list. A missing or
  // unfitting row leaves no current song.
  SetCurrent(current >= 0 && current < Count() ? current : -1);
}

}  // namespace songvane_qt
