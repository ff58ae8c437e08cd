// The desktop player's window on generated songs: a folder dropped on it fills the play
// list and plays; it plays on through three short songs under repeat, past a file that
// does not load; its state comes back after a restart; its keys drive playback.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "desktop_presence.h"
#include "fixtures/module_writer.h"
#include "folder_scan.h"
#include "main_window.h"
#include "module_files.h"
#include "play_queue.h"
#include "play_queue_support.h"
#include "qt/help_window.h"
#include "songvane/constants.h"
#include "state_store.h"
#include "test_support.h"

using songvane::qttest::Names;
using songvane::qttest::UrlsOf;
using songvane_qt::MainWindow;
using songvane_qt::PlaybackController;
using songvane_qt::PlayQueue;
using songvane_qt::Repeat;

Q_DECLARE_METATYPE(Repeat)

namespace {

constexpr int kWaitMs = 20000;  // a guard against a hang: the songs last about a second

// A short song titled `title`: two positions of 8 rows, about 1 s.
bool WriteSong(const QString& path, const QString& title, int rows = 8) {
  auto song = songvane::fixtures::ShortSong(2, rows);
  song.title = title.toStdString();
  return songvane::fixtures::WriteFile(path.toStdString(), songvane::fixtures::Format::kXm, song);
}

bool WriteJunk(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("this is not a module") > 0;
}

}  // namespace

// A desktop's notification service, on the session bus of the test: it keeps what it
// is asked to show.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Shown {
    uint replaces;
    QString summary;
    QString body;
  };
  QList<Shown> shown;

 public slots:
  uint Notify(const QString&, uint replaces, const QString&, const QString& summary,
              const QString& body, const QStringList&, const QVariantMap&, int) {
    shown << Shown{replaces, summary, body};
    return uint(shown.size()) + 40;
  }
  QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class PlayerAppTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<songvane::qttest::ScopedSettingsHome> home_;
  std::unique_ptr<QTemporaryDir> dir_;

  QString Path(const QString& name) const { return dir_->filePath(name); }
  MainWindow::Options Options() const {
    MainWindow::Options options;
    options.statePath = Path(QStringLiteral("state/state.json"));
    return options;
  }
  // Three short songs and a file that is no module, in `folder` (made if missing).
  QStringList ThreeSongs(const QString& folder, bool badSecond = false) {
    QDir().mkpath(Path(folder));
    QStringList files;
    for (int n = 1; n <= 3; ++n) {
      const QString file = Path(QStringLiteral("%1/song%2.xm").arg(folder).arg(n));
      if (badSecond && n == 2)
        WriteJunk(file);
      else
        WriteSong(file, QStringLiteral("Song %1").arg(n));
      files << file;
    }
    return files;
  }

 private slots:
  void init() {
    home_ = std::make_unique<songvane::qttest::ScopedSettingsHome>();
    dir_ = std::make_unique<QTemporaryDir>();
  }
  void cleanup() {
    dir_.reset();
    home_.reset();
  }

  // --- filling the list ---------------------------------------------------------------

  void folderDroppedOnTheWindowFillsTheListAndPlays() {
    QDir().mkpath(Path("drop/sub"));
    QVERIFY(WriteSong(Path("drop/2.xm"), "Two"));
    QVERIFY(WriteSong(Path("drop/10.xm"), "Ten"));
    QVERIFY(WriteSong(Path("drop/sub/1.xm"), "One"));
    QVERIFY(WriteJunk(Path("drop/cover.jpg")));
    MainWindow window(Options());
    window.UseSilentOutput();
    window.show();
    std::unique_ptr<QMimeData> mime(UrlsOf({Path("drop")}));
    // Dropped on the window, not on the list: the files go to its end.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // The folder is searched on a thread of its own: the window answers meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(Names(window.Queue()), (QStringList{"2.xm", "10.xm", "1.xm"}),
                              kWaitMs);
    // A drop on an idle player plays the first file dropped.
    QTRY_VERIFY_WITH_TIMEOUT(
        window.Controller().CurrentStatus() == PlaybackController::Status::Playing, kWaitMs);
    QCOMPARE(window.Queue().Current(), 0);
    QCOMPARE(window.Controller().Title(), QStringLiteral("Two"));
    // The titles of the others are read in the background.
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().At(2).title, QStringLiteral("One"), kWaitMs);
    QVERIFY(window.Queue().At(2).durationMs > 0);
  }

  // --- playing through ----------------------------------------------------------------

  void playsOnThroughTheList_data() {
    QTest::addColumn<Repeat>("repeat");
    QTest::addColumn<QList<int>>("rows");  // current rows seen in turn
    QTest::addColumn<bool>("stopsAtTheEnd");
    QTest::newRow("off: each once, then stop") << Repeat::Off << QList<int>{0, 1, 2} << true;
    QTest::newRow("all: round again") << Repeat::All << QList<int>{0, 1, 2, 0} << false;
  }
  void playsOnThroughTheList() {
    QFETCH(Repeat, repeat);
    QFETCH(QList<int>, rows);
    QFETCH(bool, stopsAtTheEnd);
    MainWindow window(Options());
    window.UseSilentOutput();
    window.Queue().SetRepeat(repeat);
    ThreeSongs("songs");
    QSignalSpy started(&window.Controller(), &PlaybackController::songStarted);
    QSignalSpy crossFades(&window.Controller(), &PlaybackController::activeChanged);
    window.AddFiles({Path("songs")}, true);
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Count(), 3, kWaitMs);
    for (int row : rows) QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Current(), row, kWaitMs);
    if (stopsAtTheEnd) {
      QTRY_VERIFY_WITH_TIMEOUT(
          window.Controller().CurrentStatus() == PlaybackController::Status::Stopped, kWaitMs);
      QCOMPARE(started.count(), 3);
      QCOMPARE(window.Queue().Current(), 2);
    } else {
      QCOMPARE(window.Controller().CurrentStatus(), PlaybackController::Status::Playing);
    }
    QCOMPARE(window.Controller().Title(),
             QStringLiteral("Song %1").arg(window.Queue().Current() + 1));
    // The songs join gaplessly: the two Players take turns, with no cross-fade.
    QVERIFY(crossFades.count() >= 1);
    QVERIFY(!window.Controller().Fading());
  }

  void crossFadeStartsTheNextSongWhileTheCurrentOneFades() {
    MainWindow window(Options());
    window.UseSilentOutput();
    auto& controller = window.Controller();
    controller.SetCrossfadeMs(300);  // songs of 0.96 s
    window.AddFiles(ThreeSongs("songs"), true);
    songvane::qt::PlayerWidget* first = &controller.Active();
    QSignalSpy restarts(first, &songvane::qt::PlayerWidget::ModuleRestart);
    QTRY_VERIFY_WITH_TIMEOUT(controller.Fading(), kWaitMs);
    // Both play: the next song on the other Player, the first one still fading out
    // before it came round to its start.
    songvane::qt::PlayerWidget* second = &controller.Active();
    QVERIFY(second != first);
    QVERIFY(first->IsPlaying() && second->IsPlaying());
    QCOMPARE(restarts.count(), 0);
    QCOMPARE(window.Queue().Current(), 1);
    QCOMPARE(controller.Title(), QStringLiteral("Song 2"));
    QCOMPARE(&window.Player(), second);  // the window shows the song that comes
    QTRY_VERIFY_WITH_TIMEOUT(!controller.Fading(), kWaitMs);
    // The first one played out its end; it waits with the third song, not yet heard.
    QVERIFY(second->IsPlaying());
    QCOMPARE(first->player()->ElapsedMs(), 0);
    QCOMPARE(second->MusicVolume(), 64);  // the crossing is the mixer's: volumes stay whole
    // And on to the third, back on the first Player.
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Current(), 2, kWaitMs);
    QCOMPARE(&controller.Active(), first);
  }

  // Songs are read on a worker thread, then loaded: two asked for at once play the one
  // asked for last, and only that one starts.
  void theSongAskedForLastIsTheOneThatPlays() {
    MainWindow window(Options());
    window.UseSilentOutput();
    window.AddFiles(ThreeSongs("songs"), false);
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Count(), 3, kWaitMs);
    QSignalSpy started(&window.Controller(), &PlaybackController::songStarted);
    window.Controller().PlayRow(0);
    window.Controller().PlayRow(2);
    QTRY_COMPARE_WITH_TIMEOUT(window.Controller().CurrentStatus(),
                              PlaybackController::Status::Playing, kWaitMs);
    QCOMPARE(window.Queue().Current(), 2);
    QTest::qWait(100);
    QCOMPARE(started.count(), 1);
    QVERIFY(started.at(0).at(0).toString().endsWith(QStringLiteral("song3.xm")));
  }

  void repeatOnePlaysTheSongAgain() {
    MainWindow window(Options());
    window.UseSilentOutput();
    window.Queue().SetRepeat(Repeat::One);
    window.AddFiles(ThreeSongs("songs"), true);
    QTRY_COMPARE_WITH_TIMEOUT(window.Controller().CurrentStatus(),
                              PlaybackController::Status::Playing, kWaitMs);
    QSignalSpy restarts(&window.Player(), &songvane::qt::PlayerWidget::ModuleRestart);
    QSignalSpy started(&window.Controller(), &PlaybackController::songStarted);
    QTRY_VERIFY_WITH_TIMEOUT(restarts.count() >= 2, kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(window.Queue().Current(), 0);
    QCOMPARE(started.count(), 0);  // no new load: the same song plays on
    QCOMPARE(window.Controller().CurrentStatus(), PlaybackController::Status::Playing);
  }

  void fileThatDoesNotLoadIsMarkedAndSkipped() {
    MainWindow window(Options());
    window.UseSilentOutput();
    window.show();
    QSignalSpy failed(&window.Controller(), &PlaybackController::loadFailed);
    window.AddFiles(ThreeSongs("songs", true), true);
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Current(), 2, kWaitMs);
    QVERIFY(window.Queue().At(1).failed);
    QVERIFY(!window.Queue().At(0).failed && !window.Queue().At(2).failed);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(window.statusBar()->currentMessage().contains("song2.xm"),
             qPrintable(window.statusBar()->currentMessage()));
    QVERIFY(!QApplication::activeModalWidget());  // no box stopped the play
    QCOMPARE(window.Controller().CurrentStatus(), PlaybackController::Status::Playing);
    // Round again: the marked file is skipped without a second message.
    window.Queue().SetRepeat(Repeat::All);
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Current(), 0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Current(), 2, kWaitMs);
    QCOMPARE(failed.count(), 1);
  }

  void subsongsAndMessageAreShown() {
    auto song = songvane::fixtures::TwoSubsongs(32);
    song.title = "Two parts";
    song.message = "Made with care.\nSecond line.";
    const QString path = Path("two.it");
    QVERIFY(
        songvane::fixtures::WriteFile(path.toStdString(), songvane::fixtures::Format::kIt, song));
    MainWindow window(Options());
    window.UseSilentOutput();
    window.show();
    window.AddFiles({path}, true);
    auto* subsongs = window.findChild<QComboBox*>("subsongs");
    QVERIFY(subsongs);
    QTRY_COMPARE_WITH_TIMEOUT(subsongs->count(), 2, kWaitMs);
    QVERIFY(subsongs->isEnabled());
    QCOMPARE(window.findChild<QPlainTextEdit*>("message")->toPlainText(),
             QStringLiteral("Made with care.\nSecond line."));
    QSignalSpy seeked(&window.Controller(), &PlaybackController::seeked);
    subsongs->setCurrentIndex(1);
    emit subsongs->activated(1);  // as the user's choice
    QCOMPARE(window.Player().CurrentSubsong(), 1);
    QCOMPARE(subsongs->currentIndex(), 1);
    QCOMPARE(seeked.count(), 1);
    QCOMPARE(window.Controller().CurrentStatus(), PlaybackController::Status::Playing);
    QVERIFY(window.Controller().PositionMs() < 1000);  // from the subsong's start
  }

  // --- over a restart -----------------------------------------------------------------

  void stateSurvivesARestart() {
    const QStringList files = ThreeSongs("songs");
    qint64 savedMs = 0;
    {
      MainWindow window(Options());
      window.UseSilentOutput();
      window.Queue().SetRepeat(Repeat::All);
      window.Controller().SetVolume(0.4);
      window.AddFiles(files, false);
      window.Controller().PlayRow(1);
      QTRY_VERIFY_WITH_TIMEOUT(window.Controller().PositionMs() > 200, kWaitMs);
      window.Controller().Pause();
      savedMs = window.Controller().PositionMs();
      QVERIFY(savedMs > 200);
      window.close();  // saves
    }
    QVERIFY(QFile::exists(Path("state/state.json")));
    MainWindow window(Options());
    window.UseSilentOutput();
    window.RestoreState();
    QCOMPARE(window.Queue().Paths(), files);
    QCOMPARE(window.Queue().Current(), 1);
    QCOMPARE(window.Queue().RepeatMode(), Repeat::All);
    QCOMPARE(window.Controller().Volume(), 0.4);
    QCOMPARE(window.Controller().CurrentStatus(), PlaybackController::Status::Paused);
    QCOMPARE(window.Controller().PositionMs(), savedMs);
    QCOMPARE(window.Controller().Title(), QStringLiteral("Song 2"));
    // Play goes on from there.
    window.Controller().Play();
    QCOMPARE(window.Controller().CurrentStatus(), PlaybackController::Status::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(window.Controller().PositionMs() >= savedMs, kWaitMs);
    // The recent files name the songs played.
    QCOMPARE(songvane_qt::LoadState(Path("state/state.json")).recent.value(0), files[1]);
  }

  // --- keys ---------------------------------------------------------------------------

  void deleteRemovesFromTheListNeverTheFile() {
    const QStringList files = ThreeSongs("songs");
    MainWindow window(Options());
    window.UseSilentOutput();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.AddFiles(files, false);
    QTreeView* view = window.PlayListView();
    view->setFocus();
    view->setCurrentIndex(window.Queue().index(1, 0));
    view->selectionModel()->select(window.Queue().index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(Names(window.Queue()), (QStringList{"song1.xm", "song3.xm"}));
    QVERIFY(QFile::exists(files[1]));
  }

  void pausedWindowShowsThePausedTime() {
    MainWindow window(Options());
    window.UseSilentOutput();
    window.show();
    QDir().mkpath(Path("long"));
    QVERIFY(WriteSong(Path("long/a.xm"), "A", 64));  // about 7.7 s
    window.AddFiles({Path("long/a.xm")}, true);
    auto& controller = window.Controller();
    QTRY_COMPARE_WITH_TIMEOUT(controller.CurrentStatus(), PlaybackController::Status::Playing,
                              kWaitMs);
    controller.SeekMs(3200);
    controller.Pause();
    QTest::qWait(300);  // ticks of the window, had it kept them
    auto* elapsed = window.findChild<QLabel*>(QStringLiteral("elapsed"));
    auto* seek = window.findChild<QSlider*>(QStringLiteral("seek"));
    QVERIFY(elapsed && seek);
    QCOMPARE(elapsed->text(), QStringLiteral("0:03"));
    QVERIFY2(seek->value() >= 3000 && seek->value() < 3500,
             qPrintable(QString::number(seek->value())));
  }

  void stopAndCloseNeverWaitOnTheFadeOut() {
    auto window = std::make_unique<MainWindow>(Options());
    window->UseSilentOutput();
    window->show();
    QDir().mkpath(Path("long"));
    QVERIFY(WriteSong(Path("long/a.xm"), "A", 64));
    window->AddFiles({Path("long/a.xm")}, true);
    window->Player().setFadeoutTimeMs(1000);
    auto& controller = window->Controller();
    QTRY_COMPARE_WITH_TIMEOUT(controller.CurrentStatus(), PlaybackController::Status::Playing,
                              kWaitMs);  // the song is read on a thread of the pool first
    QElapsedTimer clock;
    clock.start();
    controller.Stop();
    // The fault this guards against held the window for the whole second.
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(controller.CurrentStatus(), PlaybackController::Status::Stopped);
    // The song fades out meanwhile, then the control stops.
    QVERIFY(window->Player().player()->State() == songvane::PlayState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(window->Player().player()->State() == songvane::PlayState::Stopped,
                             kWaitMs);
    // Playing again, then closing, as Quit and SIGTERM do.
    controller.Play();
    QTRY_COMPARE_WITH_TIMEOUT(controller.CurrentStatus(), PlaybackController::Status::Playing,
                              kWaitMs);
    clock.restart();
    window->close();
    window.reset();
    QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
  }

  void aStopWhileASongIsReadKeepsItFromStarting() {
    MainWindow window(Options());
    window.UseSilentOutput();
    QDir().mkpath(Path("long"));
    QVERIFY(WriteSong(Path("long/a.xm"), "A", 64));
    window.AddFiles({Path("long/a.xm")}, true);  // read on a thread of the pool
    window.Controller().Stop();
    QTest::qWait(500);
    QCOMPARE(window.Controller().CurrentStatus(), PlaybackController::Status::Stopped);
  }

  void menusAndHelpSayWhatTheButtonsDo() {
    MainWindow window(Options());
    QStringList settings;
    for (QAction* menu : window.menuBar()->actions())
      if (menu->text() == QStringLiteral("&Settings"))
        for (QAction* action : menu->menu()->actions()) settings << action->text();
    QVERIFY(settings.contains(QStringLiteral("&Play a song once it is loaded")));
    for (const char* raw : {"AutoPlay", "AllowMultiOpen", "UnloadEngineOnClose",
                            "DisplayLoadFailure", "DisplayInitFailure"})
      QVERIFY2(!settings.contains(QString::fromLatin1(raw)), raw);
    const QString help = songvane::qt::HelpTopicText(songvane::sovaHelpUsing);
    QVERIFY(help.contains(QStringLiteral("move five seconds")));
    QVERIFY(!help.contains(QStringLiteral("<b>Back</b> move one position")));
  }

  void listAndWindowShowOneLength() {
    MainWindow window(Options());
    window.UseSilentOutput();
    window.show();
    QDir().mkpath(Path("len"));
    QVERIFY(WriteSong(Path("len/a.xm"), "A", 16));  // 1.92 s: "0:01", not rounded up
    window.AddFiles({Path("len/a.xm")}, true);
    auto* total = window.findChild<QLabel*>(QStringLiteral("total"));
    QVERIFY(total);
    QTRY_COMPARE_WITH_TIMEOUT(total->text(), QStringLiteral("0:01"), kWaitMs);
    const QString listed = window.Queue()
                               .data(window.Queue().index(0, PlayQueue::kDuration), Qt::DisplayRole)
                               .toString();
    QCOMPARE(listed, total->text());
  }

  void eachFileIsInTheListOnce() {
    const QStringList files = ThreeSongs("songs");
    MainWindow window(Options());
    window.UseSilentOutput();
    window.AddFiles({Path("songs")}, false);
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Count(), 3, kWaitMs);
    window.AddFiles({Path("songs"), files[1]}, false);  // the folder again, and a file of it
    QTRY_VERIFY_WITH_TIMEOUT(!window.Scan().Busy(), kWaitMs);
    QCOMPARE(window.Queue().Count(), 3);
    // As a launch with files does: the entry that is there plays.
    window.AddFiles({files[2]}, true);
    QCOMPARE(window.Queue().Count(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(window.Queue().Current(), 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(window.Controller().CurrentStatus(),
                              PlaybackController::Status::Playing, kWaitMs);
  }

  void aFolderSearchShowsHowFarAndCanBeStopped() {
    // Many folders of empty .xm files: a search that takes a while.
    for (int folder = 0; folder < 40; ++folder) {
      const QString dir = Path(QStringLiteral("many/%1").arg(folder));
      QDir().mkpath(dir);
      for (int file = 0; file < 50; ++file)
        QFile(QStringLiteral("%1/%2.xm").arg(dir).arg(file)).open(QIODevice::WriteOnly);
    }
    MainWindow window(Options());
    window.UseSilentOutput();
    window.show();
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("scanStop"));
    QVERIFY(stop);
    QSignalSpy busy(&window.Scan(), &songvane_qt::FolderScan::busyChanged);
    window.AddFiles({Path("many")}, false);
    QVERIFY(window.Scan().Busy());
    QVERIFY(stop->isVisible());
    stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.Scan().Busy(), kWaitMs);
    QVERIFY(!stop->isVisible());
    QCOMPARE(busy.count(), 2);
    QVERIFY(window.Queue().Count() <= 2000);
    // Searched to the end, each file is there once.
    window.AddFiles({Path("many")}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Scan().Busy(), kWaitMs);
    QCOMPARE(window.Queue().Count(), 2000);
  }

  // Run under dbus-run-session (the ctest qt_player_app_notifications); skipped without
  // a session bus.
  void notifiesWhenASongStartsWhereTheDesktopCan() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) QSKIP("no session bus");
    {
      MainWindow none(Options());
      QVERIFY(!none.Presence().NotificationsOn());
      QVERIFY(!none.Presence().NotificationsAction()->isEnabled());
      QCOMPARE(none.Presence().TrayIconShown(), QSystemTrayIcon::isSystemTrayAvailable());
    }
    FakeNotifications service;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    {
      MainWindow window(Options());  // not shown: a window looked at gets no notification
      window.UseSilentOutput();
      QVERIFY(window.Presence().NotificationsOn());
      window.AddFiles(ThreeSongs("songs"), true);
      QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 1, kWaitMs);
      QCOMPARE(service.shown[0].summary, QStringLiteral("Song 1"));
      QCOMPARE(service.shown[0].body, QStringLiteral("song1.xm"));
      QCOMPARE(service.shown[0].replaces, 0u);
      // The service's answer (the notification's id) comes back asynchronously.
      QTRY_COMPARE_WITH_TIMEOUT(window.Presence().LastNotificationId(), 41u, kWaitMs);
      window.Controller().Next();
      QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 2, kWaitMs);
      QCOMPARE(service.shown[1].summary, QStringLiteral("Song 2"));
      QCOMPARE(service.shown[1].replaces, 41u);  // it replaces the one before
      // Off: nothing more, and it stays off for the next run.
      window.Presence().NotificationsAction()->trigger();
      QVERIFY(!window.Presence().NotificationsOn());
      window.Controller().Next();
      QTest::qWait(200);
      QCOMPARE(service.shown.size(), 2);
    }
    MainWindow again(Options());
    QVERIFY(!again.Presence().NotificationsOn());
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }

  void keysDrivePlayback() {
    MainWindow window(Options());
    window.UseSilentOutput();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Songs of 8 s, so that 5 s steps fit.
    QDir().mkpath(Path("long"));
    QVERIFY(WriteSong(Path("long/a.xm"), "A", 64));
    window.AddFiles({Path("long/a.xm")}, true);
    window.PlayListView()->setFocus();  // the keys work while the list has the focus
    auto& controller = window.Controller();
    QTRY_COMPARE_WITH_TIMEOUT(controller.CurrentStatus(), PlaybackController::Status::Playing,
                              kWaitMs);
    QTest::keyClick(window.PlayListView(), Qt::Key_Space);
    QCOMPARE(controller.CurrentStatus(), PlaybackController::Status::Paused);
    QTest::keyClick(window.PlayListView(), Qt::Key_Space);
    QCOMPARE(controller.CurrentStatus(), PlaybackController::Status::Playing);
    const qint64 before = controller.PositionMs();
    QTest::keyClick(window.PlayListView(), Qt::Key_Right);
    QVERIFY2(controller.PositionMs() >= before + 4500,
             qPrintable(QString::number(controller.PositionMs())));
    QTest::keyClick(window.PlayListView(), Qt::Key_Left);
    QVERIFY(controller.PositionMs() < before + 4500);
    controller.SetVolume(0.5);
    QTest::keyClick(window.PlayListView(), Qt::Key_Plus);
    QCOMPARE(controller.Volume(), 0.55);
    QTest::keyClick(window.PlayListView(), Qt::Key_Minus);
    QTest::keyClick(window.PlayListView(), Qt::Key_Minus);
    QCOMPARE(controller.Volume(), 0.45);
  }
};

QTEST_MAIN(PlayerAppTest)
#include "player_app_test.moc"
