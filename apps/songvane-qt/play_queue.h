// The play list of the desktop player: its entries (file, title, duration, whether it
// failed to load), the current entry, and the repeat and shuffle settings. It is a
// table model (title, duration, file name) that a view shows, reorders by dragging and
// fills from files dropped by a file manager. Which entry comes next is the
// Sequencer's (PlaybackController), which walks these entries in these settings.
//
// Threading: the GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QStringList>
#include <QVector>
#include <functional>

namespace songvane_qt {

enum class Repeat { Off, All, One };

QString RepeatName(Repeat repeat);           // "Off", "All", "One"
Repeat RepeatFromName(const QString& name);  // Off for anything else

class PlayQueue : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kTitle, kDuration, kFile, kColumnCount };
  struct Entry {
    quint64 id = 0;  // unique in this run; names the entry for a desktop client
    QString path;
    QString title;           // empty until known
    qint64 durationMs = -1;  // -1 until known
    bool failed = false;     // did not load; skipped when going on
  };

  explicit PlayQueue(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  int Count() const { return entries_.size(); }
  const Entry& At(int row) const { return entries_.at(row); }
  int RowOfId(quint64 id) const;  // -1 when gone
  QStringList Paths() const;

  // Inserts files at `row` (-1: the end) and returns the row of the first, or -1 when
  // there was none.
  int Insert(const QStringList& files, int row = -1);
  // Removes the rows (any order); the current entry, when removed, becomes none.
  void Remove(QList<int> rows);
  void Clear();
  // Moves rows [from, from + count[ so that they stand before `to` (a row of the list
  // as it is before the move; Count() for the end).
  void Move(int from, int count, int to);

  void SetInfo(int row, const QString& title, qint64 durationMs);
  void SetFailed(int row, bool failed);
  void SetPath(int row, const QString& path);  // the file was moved or renamed

  // The current entry (-1: none). It is drawn marked.
  int Current() const { return current_; }
  void SetCurrent(int row);

  Repeat RepeatMode() const { return repeat_; }
  void SetRepeat(Repeat repeat);
  bool Shuffle() const { return shuffle_; }
  void SetShuffle(bool on);

  // Where files and folders dropped on the list go: given, the handler takes the local
  // paths and the row dropped on (it searches folders and adds the files itself);
  // without one, the drop inserts the module files found at once.
  void SetDropHandler(std::function<void(const QStringList& paths, int row)> handler) {
    dropHandler_ = std::move(handler);
  }

  // The list as saved between runs, and back. Restoring replaces the list.
  QJsonObject ToJson() const;
  void FromJson(const QJsonObject& json);

 signals:
  void currentChanged(int row);
  void modeChanged();  // repeat or shuffle
  // Files dropped on the list, already inserted at `row`.
  void filesDropped(int row, int count);

 private:
  static constexpr const char* kRowsMime = "application/x-songvane-playlist-rows";
  void RowChanged(int row);

  QVector<Entry> entries_;
  int current_ = -1;
  quint64 nextId_ = 1;
  Repeat repeat_ = Repeat::Off;
  bool shuffle_ = false;
  std::function<void(const QStringList&, int)> dropHandler_;
};

}  // namespace songvane_qt
