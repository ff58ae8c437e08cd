// The widget's properties beyond the control's (time, subsongs, song text, levels, play
// controls) on the real engine with silent output: every readable property has a change
// signal, the signals follow a song as it loads, plays and pauses, writes take effect
// and tell once, and a write out of range fails without telling a change.
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "companions/recording_message_service.h"
#include "qt/qt_components.h"
#include "songvane/qt/player_widget.h"
#include "test_support.h"

using namespace songvane;
using namespace songvane::qt;

namespace {
// Drives a PlayerWidget through its methods, signals and Qt properties and checks that they agree.
// Qt Test calls initTestCase once to write the shared song, then init and cleanup around every
// test and data row, so each run has fresh settings, messages and registry. Tests that need a
// widget build it from that registry and attach signal spies around the step they look at. A slot
// ending in _data supplies the rows for the slot it is named after.
constexpr int kWaitMs = 10000;  // a guard against a hang
}

class PlayerWidgetPropertiesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<qttest::ScopedSettingsHome> home_;
  std::shared_ptr<companions::RecordingMessageService> messages_;
  ComponentRegistry registry_;
  QTemporaryDir dir_;
  QString song_;

 private slots:
  void initTestCase() {
    song_ = dir_.filePath("song.xm");
    // 4 positions of 32 rows at 3 ticks: 7.68 s.
    QVERIFY(fixtures::WriteShortSong(song_.toStdString(), 4, 32));
  }
  void init() {
    home_ = std::make_unique<qttest::ScopedSettingsHome>();
    messages_ = std::make_shared<companions::RecordingMessageService>();
    registry_ = ComponentRegistry();
    // The factory reads messages_ when it is called, so it hands out the service of the current
    // test.
    registry_.Register<MessageService>(class_names::kMessageService, [this] { return messages_; });
    RegisterQtComponents(registry_);
  }
  // The old home has to go before init builds the next. If both were alive, the new one would save
  // the old one's folder as the value to restore, and destroying the old one afterwards would take
  // the new folder out of force.
  void cleanup() { home_.reset(); }

  void everyReadablePropertyHasAChangeSignal() {
    const QMetaObject& meta = PlayerWidget::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
      const QMetaProperty property = meta.property(i);
      QVERIFY2(property.hasNotifySignal(), property.name());
    }
    // The loop above would not notice a property that is gone, so the names are listed too.
    // indexOfProperty gives -1 for an unknown name and an index below the offset for an inherited
    // one; both fail the comparison.
    for (const char* name :
         {"DurationMs",       "ElapsedMs",     "SubsongCount",  "SubsongNames",
          "CurrentSubsong",   "Artist",        "Message",       "FormatName",
          "TrackerName",      "SampleNames",   "ChannelLevels", "MasterLevelLeft",
          "MasterLevelRight", "TempoFactor",   "PitchFactor",   "MusicVolume",
          "FadeoutTimeMs",    "MutedChannels", "SoloChannels",  "IsLoaded",
          "IsPlaying",        "IsPaused",      "State",         "CurrentLoop"})
      QVERIFY2(meta.indexOfProperty(name) >= meta.propertyOffset(), name);
  }

  void signalsFollowTheSong() {
    PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry_);
    // The spies are connected before Load, since the first checks after it count signals sent
    // during the call.
    QSignalSpy module(&widget, &PlayerWidget::ModuleChanged);
    QSignalSpy state(&widget, &PlayerWidget::PlayStateChanged);
    QSignalSpy elapsed(&widget, &PlayerWidget::ElapsedMsChanged);
    QSignalSpy levels(&widget, &PlayerWidget::LevelsChanged);
    QSignalSpy position(&widget, &PlayerWidget::CurrentPositionChanged);
    QVERIFY(widget.Load(song_));  // AutoPlay: it plays
    QVERIFY(module.count() >= 1);
    QVERIFY(widget.IsLoaded());
    QVERIFY2(qAbs(widget.DurationMs() - 7680) <= 50,
             qPrintable(QString::number(widget.DurationMs())));
    QCOMPARE(widget.SubsongCount(), 1);
    QVERIFY(widget.IsPlaying());
    QVERIFY(state.count() >= 1);
    // Time and levels are told while it plays, and the time grows.
    QTRY_VERIFY_WITH_TIMEOUT(elapsed.count() >= 5, kWaitMs);
    const qint64 first = widget.ElapsedMs();
    QTRY_VERIFY_WITH_TIMEOUT(widget.ElapsedMs() > first, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 1, kWaitMs);
    QCOMPARE(widget.ChannelLevels().size(), widget.Channels());
    QTRY_VERIFY_WITH_TIMEOUT(position.count() >= 1, kWaitMs);  // 1.92 s a position
    // A pause is told, and the time stops being told.
    const int stateBefore = state.count();
    // No event loop runs between the call and the checks, so the new state must be told and
    // readable by the time Pause returns. State reads 2 while paused and 1 while playing.
    widget.Pause();
    QVERIFY(state.count() > stateBefore);
    QVERIFY(widget.IsPaused() && !widget.IsPlaying());
    QCOMPARE(widget.State(), 2);
    widget.Play();
    QVERIFY(!widget.IsPaused() && widget.IsPlaying());  // as the user sees it again
    QCOMPARE(widget.State(), 1);
    // Resume goes on from the time heard last, and the time runs (and is told) again.
    widget.Pause();
    const qint64 paused = widget.ElapsedMs();
    // After a pause at 2500 ms, Resume may report 2480 to 2520 at once; the wait below then needs
    // more than 2700, which that tolerance cannot reach.
    widget.Resume();
    QCOMPARE(widget.State(), 1);
    QVERIFY2(qAbs(widget.ElapsedMs() - paused) <= 20,
             qPrintable(QString("%1 after a pause at %2").arg(widget.ElapsedMs()).arg(paused)));
    QTRY_VERIFY_WITH_TIMEOUT(widget.ElapsedMs() > paused + 200, kWaitMs);
    const int moduleBefore = module.count();
    widget.CloseModule();
    QVERIFY(module.count() > moduleBefore);
    QVERIFY(!widget.IsLoaded());
    QCOMPARE(widget.DurationMs(), 0);
  }

  // Each value has to differ from what the widget holds after Load, or the first write would
  // change nothing and the expected single signal would not come.
  void writesTakeEffectAndTellOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("MusicVolume") << "MusicVolume" << QVariant(32);
    QTest::newRow("FadeoutTimeMs") << "FadeoutTimeMs" << QVariant(250);
    QTest::newRow("TempoFactor") << "TempoFactor" << QVariant(1.5);
    QTest::newRow("PitchFactor") << "PitchFactor" << QVariant(0.5);
    QTest::newRow("MutedChannels") << "MutedChannels" << QVariant::fromValue(QList<int>{1, 3});
    QTest::newRow("SoloChannels") << "SoloChannels" << QVariant::fromValue(QList<int>{2});
  }
  void writesTakeEffectAndTellOnce() {
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry_);
    QVERIFY(widget.Load(song_));
    const QMetaProperty property =
        widget.metaObject()->property(widget.metaObject()->indexOfProperty(qPrintable(name)));
    QVERIFY(property.isWritable());
    QSignalSpy told(&widget, property.notifySignal());
    QSignalSpy failed(&widget, &PlayerWidget::Failed);
    // setProperty gives true once the setter has been called, even if the setter refused the
    // value, so the failure count and the value read back are checked as well.
    QVERIFY(widget.setProperty(qPrintable(name), value));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(widget.property(qPrintable(name)), value);
    QCOMPARE(told.count(), 1);
    widget.setProperty(qPrintable(name), value);  // the same again: nothing changed
    QCOMPARE(told.count(), 1);
  }

  // A value may break a limit or name something the song lacks, such as subsong 1 where only 0
  // exists. The list {0, 4} mixes a channel that exists with one that does not, so the write has
  // to be refused as a whole.
  void writesOutOfRangeFailAndTellNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("volume above 64") << "MusicVolume" << QVariant(65);
    QTest::newRow("negative fade-out") << "FadeoutTimeMs" << QVariant(-1);
    QTest::newRow("tempo above 4") << "TempoFactor" << QVariant(4.5);
    QTest::newRow("pitch below 0.25") << "PitchFactor" << QVariant(0.1);
    QTest::newRow("no such subsong") << "CurrentSubsong" << QVariant(1);
    QTest::newRow("no such channel to mute")
        << "MutedChannels" << QVariant::fromValue(QList<int>{0, 4});
    QTest::newRow("a seek past the end") << "ElapsedMs" << QVariant(qint64(60000));
  }
  void writesOutOfRangeFailAndTellNothing() {
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry_);
    QVERIFY(widget.Load(song_));
    // A playing song would change ElapsedMs and send its signal, which would break both the
    // comparison with before and the count of zero. The spies come after Pause so that its own
    // signals are not counted.
    widget.Pause();  // nothing moves by itself meanwhile
    const QMetaProperty property =
        widget.metaObject()->property(widget.metaObject()->indexOfProperty(qPrintable(name)));
    const QVariant before = widget.property(qPrintable(name));
    QSignalSpy told(&widget, property.notifySignal());
    QSignalSpy failed(&widget, &PlayerWidget::Failed);
    widget.setProperty(qPrintable(name), value);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toInt(), 9);  // out of range
    QCOMPARE(told.count(), 0);
    QCOMPARE(widget.property(qPrintable(name)), before);
  }
};

QTEST_MAIN(PlayerWidgetPropertiesTest)
#include "player_widget_properties_test.moc"
