// The play list model: files dropped on it (a folder searched through), rows dragged to
// reorder it, and the list as saved between runs. (Which entry comes next is the
// Sequencer's, tested in tests/player/sequencer_test.cpp.)
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "module_files.h"
#include "play_queue.h"
#include "play_queue_support.h"
#include "state_store.h"

using songvane::qttest::Names;
using songvane::qttest::UrlsOf;
using songvane_qt::PlayQueue;
using songvane_qt::Repeat;

// Tests that need a play list build a fresh PlayQueue, act on it as a view or the player would,
// and read the result back through Paths, At, Current and Count. They share one temporary folder,
// which initTestCase fills first; the drop and expand tests depend on exactly those files. A slot
// with a _data twin runs once per row of its table. Drops go straight to the model's mime methods,
// so no view is needed, and the saving tests pass through a real file on disk.
Q_DECLARE_METATYPE(Repeat)

namespace {

// False if the file can't be opened, for one when its folder does not exist yet, so the folders
// must be made first.
bool Touch(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

}  // namespace

// Qt Test runs the private slots as tests, so helpers stay in the plain private section.
class PlayQueueTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void initTestCase() {
    // a/2.xm a/3.669 a/10.it a/notes.txt a/sub/x.S3M a/sub/y.mod a/sub/z.mtm
    // a/loop -> a, b.xm c.wav: every format the engine reads counts, not only four.
    QVERIFY(QDir().mkpath(Path("a/sub")));
    for (const char* name : {"a/2.xm", "a/3.669", "a/10.it", "a/notes.txt", "a/sub/x.S3M",
                             "a/sub/y.mod", "a/sub/z.mtm", "b.xm", "c.wav"})
      QVERIFY(Touch(Path(name)));
    // The link points at its own parent, so a search that followed it blindly would find
    // a/loop/loop and so on, or list files twice.
    QVERIFY(QFile::link(Path("a"), Path("a/loop")));  // a link loop must end
  }

  // Row -1 means dropped on no row, which appends. In the first case 10.it comes after 3.669
  // because numbers sort by value, and the files of a come before those of a/sub.
  void droppedFilesAndFolders_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a folder: all depths, modules only, sorted as people sort")
        << QStringList{"a"} << -1
        << QStringList{"old.xm", "2.xm", "3.669", "10.it", "x.S3M", "y.mod", "z.mtm"};
    QTest::newRow("files and a folder, in the order dropped")
        << QStringList{"b.xm", "a/sub"} << -1
        << QStringList{"old.xm", "b.xm", "x.S3M", "y.mod", "z.mtm"};
    QTest::newRow("on a row: inserted before it")
        << QStringList{"b.xm"} << 0 << QStringList{"b.xm", "old.xm"};
    // Three ways to be left out: c.wav and notes.txt exist but are no modules, while missing.xm
    // has a module's name but no file.
    QTest::newRow("what is no module is left out")
        << QStringList{"c.wav", "a/notes.txt", "missing.xm"} << -1 << QStringList{"old.xm"};
  }
  void droppedFilesAndFolders() {
    QFETCH(QStringList, dropped);
    QFETCH(int, row);
    QFETCH(QStringList, expected);
    PlayQueue queue;
    // An entry already there shows where the dropped files land.
    queue.Insert({"/m/old.xm"});
    QStringList paths;
    for (const QString& name : dropped) paths << Path(name);
    std::unique_ptr<QMimeData> mime(UrlsOf(paths));
    QVERIFY(queue.canDropMimeData(mime.get(), Qt::CopyAction, row, 0, {}));
    queue.dropMimeData(mime.get(), Qt::CopyAction, row, 0, {});
    QCOMPARE(Names(queue), expected);
  }

  // With true, c.wav stays although a drop leaves it out; gone.xm still goes, as there is no such
  // file, and the folder is expanded in its place.
  void namedFilesAreKeptWhateverTheirName() {
    // The user named it: the play tells whether it loads.
    const QStringList files =
        songvane_qt::ExpandToModules({Path("c.wav"), Path("a/sub"), Path("gone.xm")}, true);
    QCOMPARE(files, (QStringList{Path("c.wav"), Path("a/sub/x.S3M"), Path("a/sub/y.mod"),
                                 Path("a/sub/z.mtm")}));
  }

  // The target is a row counted before anything moves. Dragging 0 and 2 to 4 takes out A and C,
  // leaving BD, and the two land together behind them: BDAC.
  void draggingRowsReordersThem_data() {
    QTest::addColumn<QList<int>>("dragged");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("order");
    QTest::newRow("one down") << QList<int>{0} << 3 << "BCAD";
    QTest::newRow("one up") << QList<int>{3} << 1 << "ADBC";
    QTest::newRow("to the end") << QList<int>{1} << -1 << "ACDB";
    QTest::newRow("two apart, together") << QList<int>{0, 2} << 4 << "BDAC";
    QTest::newRow("onto itself: nothing moves") << QList<int>{1} << 1 << "ABCD";
  }
  void draggingRowsReordersThem() {
    QFETCH(QList<int>, dragged);
    QFETCH(int, target);
    QFETCH(QString, order);
    PlayQueue queue;
    queue.Insert({"/m/A.xm", "/m/B.xm", "/m/C.xm", "/m/D.xm"});
    queue.SetCurrent(1);  // B plays, and stays the one that plays
    QModelIndexList indexes;
    // Two columns of each row, as a view passes one index per selected cell; the row must still
    // move once.
    for (int row : dragged) indexes << queue.index(row, 0) << queue.index(row, 2);
    std::unique_ptr<QMimeData> mime(queue.mimeData(indexes));
    // False: the view must not remove the rows it dragged afterwards.
    QVERIFY(!queue.dropMimeData(mime.get(), Qt::MoveAction, target, 0, {}));
    QString now;
    for (const QString& path : queue.Paths()) now += QFileInfo(path).completeBaseName();
    QCOMPARE(now, order);
    // The current row follows its entry: in BCAD, B has gone from row 1 to row 0.
    QCOMPARE(QFileInfo(queue.At(queue.Current()).path).completeBaseName(), QStringLiteral("B"));
  }

  // --- what comes next ----------------------------------------------------------------

  void listSurvivesSavingAndLoading() {
    PlayQueue queue;
    queue.Insert({"/m/a.xm", "/m/b.it", "/m/c.mod"});
    // The spaces around the title are expected to be gone after loading.
    queue.SetInfo(1, "  Title of b ", 61500);
    queue.SetCurrent(1);
    queue.SetRepeat(Repeat::One);
    queue.SetShuffle(true);
    songvane_qt::SavedState state;
    state.playList = queue.ToJson();
    state.positionMs = 12345;
    state.volume = 0.25;
    state.crossfadeMs = 5000;
    songvane_qt::NoteRecent(state.recent, "/m/a.xm");
    songvane_qt::NoteRecent(state.recent, "/m/b.it");
    songvane_qt::NoteRecent(state.recent, "/m/a.xm");  // again: first, once
    // Neither folder exists yet, so saving has to make them.
    QVERIFY(songvane_qt::SaveState(state, Path("state/deep/state.json")));

    const songvane_qt::SavedState back = songvane_qt::LoadState(Path("state/deep/state.json"));
    PlayQueue restored;
    restored.FromJson(back.playList);
    QCOMPARE(restored.Paths(), queue.Paths());
    QCOMPARE(restored.At(1).title, QStringLiteral("Title of b"));
    QCOMPARE(restored.At(1).durationMs, 61500);
    QCOMPARE(restored.At(0).durationMs, -1);  // not known yet
    QCOMPARE(restored.Current(), 1);
    QCOMPARE(restored.RepeatMode(), Repeat::One);
    QVERIFY(restored.Shuffle());
    QCOMPARE(back.positionMs, 12345);
    QCOMPARE(back.volume, 0.25);
    QCOMPARE(back.crossfadeMs, 5000);
    QCOMPARE(back.recent, (QStringList{"/m/a.xm", "/m/b.it"}));
  }

  void badStateFileGivesTheDefaults_data() {
    QTest::addColumn<QByteArray>("content");
    // Empty content stands for no file at all.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{{{");
    QTest::newRow("wrong types") << QByteArray(
        R"({"playList": 3, "volume": "loud", "positionMs": -5, "recent": 1})");
    // The entry without a path is dropped, which leaves current 7 pointing at nothing, so -1 is
    // expected.
    QTest::newRow("out of range") << QByteArray(
        R"({"playList": {"entries": [{"path": ""}], "current": 7}, "volume": 9})");
  }
  void badStateFileGivesTheDefaults() {
    QFETCH(QByteArray, content);
    const QString path = Path("bad/state.json");
    QDir().mkpath(Path("bad"));
    // Clears what an earlier row wrote, or the missing case could read it.
    QFile::remove(path);
    if (!content.isEmpty()) {
      // The inner scope closes the file, so its content is on disk before LoadState reads it.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    const songvane_qt::SavedState state = songvane_qt::LoadState(path);
    PlayQueue queue;
    queue.FromJson(state.playList);
    QCOMPARE(queue.Count(), 0);
    QCOMPARE(queue.Current(), -1);
    QCOMPARE(state.positionMs, 0);
    // Only the range is checked, so a clamped volume passes as well as a default one.
    QVERIFY(state.volume >= 0 && state.volume <= 1);
    QVERIFY(state.recent.isEmpty());
  }
};

QTEST_MAIN(PlayQueueTest)
#include "play_queue_test.moc"
