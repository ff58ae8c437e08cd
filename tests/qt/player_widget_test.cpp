// The control as a widget: its design-time picture and size, its invisibility at run
// time, its designable options and how a form's values restore it, its names for
// commands and events, by-reference events, failures as a signal, and the Designer
// plugin that creates it.
#include <QMetaMethod>
#include <QPluginLoader>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <climits>

#include "companions/recording_message_service.h"
#include "qt/qt_components.h"
#include "qt/qt_site.h"
#include "songvane/memory_helper.h"
#include "songvane/qt/player_pictures.h"
#include "songvane/qt/player_widget.h"
#include "songvane/qt/property_bags.h"
#include "support/fake_engine.h"
#include "test_support.h"

#if __has_include(<QtUiPlugin/QDesignerCustomWidgetInterface>)
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
// Set when Designer's headers are installed; without it designerPluginCreatesDesignModeWidgets
// compiles to a skip, so the test still builds.
#define SONGVANE_HAVE_DESIGNER 1
#endif

using namespace songvane;
using namespace songvane::qt;

namespace {

// Stops at the first pixel that differs and is true for an empty list. A point outside the image
// yields an invalid colour, which does not match a valid one.
bool AllPixelsAre(const QImage& image, const QList<QPoint>& points, const QColor& colour) {
  for (const QPoint& p : points)
    if (image.pixelColor(p) != colour) return false;
  return true;
}

}  // namespace

// The cases run on a fake engine, an in-memory helper and a message recorder, which init builds
// anew for each case and registers as the widget's components. A case steers them from outside
// (fake::SetInitResult, fake::SetPlayStatus, FailOn) and watches the widget through its properties
// and signal spies. Where the widget acts from the event loop, the case waits with a QTRY macro;
// elsewhere it checks straight after the call.
class PlayerWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // The fake must be in place before a case creates a widget, since a run-mode widget may open
    // the engine at its first command.
    fakeEngine_ = std::make_unique<fake::ScopedFakeEngine>();
    helper_ = std::make_shared<MemoryHelper>();
    helper_->SetFadeoutTime(0);
    messages_ = std::make_shared<companions::RecordingMessageService>();
    registry_ = ComponentRegistry();
    // The widget gets the very object the test holds, so a case can make the helper fail or
    // inspect the recorded messages afterwards.
    registry_.Register<Helper>(class_names::kHelper, [this] { return helper_; });
    registry_.Register<MessageService>(class_names::kMessageService, [this] { return messages_; });
    RegisterQtComponents(registry_);
  }
  // Releases in the reverse sense of init: the fake engine goes last, after the helper and the
  // recorder.
  void cleanup() {
    helper_.reset();
    messages_.reset();
    fakeEngine_.reset();
  }

  void designPictureHasItsSizeOnTheDarkRedGround() {
    // Pixels can be read from a QImage but not from a QPixmap, hence the conversion.
    const QImage picture = DesignPicture().toImage();
    QCOMPARE(picture.size(), QSize(39, 41));
    // The last pixel of a 39 by 41 picture is at (38, 40), one less than the size each way.
    const QList<QPoint> corners{{0, 0}, {38, 0}, {0, 40}, {38, 40}};
    QVERIFY(AllPixelsAre(picture, corners, QColor(64, 0, 0)));
    QCOMPARE(ToolboxPicture().size(), QSize(16, 15));
    QVERIFY(!ToolboxIcon().isNull());
  }

  // Asking for more, for less and for exactly the picture's size must all end at 39 by 41.
  void designModeShowsThePictureAndKeepsItsSize_data() {
    QTest::addColumn<QSize>("asked");
    QTest::newRow("larger") << QSize(300, 200);
    QTest::newRow("smaller") << QSize(5, 5);
    QTest::newRow("same") << QSize(39, 41);
  }
  void designModeShowsThePictureAndKeepsItsSize() {
    QFETCH(QSize, asked);
    PlayerWidget widget(PlayerWidget::Mode::Design, nullptr, registry_);
    QVERIFY(widget.DesignMode());
    // A widget in design mode has no player behind it, so a form can be edited without starting an
    // engine.
    QVERIFY(!widget.player());
    widget.resize(asked);
    widget.show();
    QVERIFY(widget.isVisible());
    QCOMPARE(widget.size(), QSize(39, 41));
    const QImage shot = widget.grab().toImage();
    // The grab is in device pixels, so this equals the widget's size at a scale factor of 1.
    QCOMPARE(shot.size(), QSize(39, 41));
    QCOMPARE(shot.pixelColor(0, 0), QColor(64, 0, 0));
    QCOMPARE(shot.pixelColor(38, 40), QColor(64, 0, 0));
  }

  void runModeIsInvisibleAndKeepsItsTwipSize() {
    PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry_);
    widget.show();
    // show() is called and has no visible effect in run mode, unlike in design mode above.
    QVERIFY(!widget.isVisible());
    widget.resize(400, 300);
    QCOMPARE(widget.size(), QSize(39, 41));
    // At 96 dpi a pixel is 1440 / 96 = 15 twips, so 39 pixels are 585 twips and 41 are 615. The
    // refused resize must not reach the site's size either.
    QCOMPARE(widget.site().WidthTwips(), 585);
    QCOMPARE(widget.site().HeightTwips(), 615);
    QVERIFY(widget.site().UserMode());
  }

  void optionsAreDesignableStoredProperties_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("defaultValue");
    QTest::newRow("DisplayInitFailure") << "DisplayInitFailure" << true;
    QTest::newRow("DisplayLoadFailure") << "DisplayLoadFailure" << true;
    QTest::newRow("AllowMultiOpen") << "AllowMultiOpen" << false;
    QTest::newRow("UnloadEngineOnClose") << "UnloadEngineOnClose" << true;
    QTest::newRow("AutoPlay") << "AutoPlay" << true;
  }
  void optionsAreDesignableStoredProperties() {
    QFETCH(QString, name);
    QFETCH(bool, defaultValue);
    // The options must behave alike in the form editor and in a running program, so each row is
    // checked in both modes.
    for (auto mode : {PlayerWidget::Mode::Design, PlayerWidget::Mode::Run}) {
      PlayerWidget widget(mode, nullptr, registry_);
      const QMetaObject* meta = widget.metaObject();
      const QMetaProperty property = meta->property(meta->indexOfProperty(qPrintable(name)));
      // indexOfProperty gives -1 for an unknown name, and property(-1) is an invalid property, so
      // a renamed option fails here first.
      QVERIFY(property.isValid());
      QVERIFY(property.isDesignable());
      QVERIFY(property.isStored());
      QVERIFY(property.isWritable());
      QVERIFY(property.hasNotifySignal());
      // Read before the first write, so it is the default and not something the test set.
      QCOMPARE(widget.property(qPrintable(name)).toBool(), defaultValue);
      QSignalSpy changed(&widget, &PlayerWidget::PropertyChanged);
      widget.setProperty(qPrintable(name), defaultValue);  // the same value: still a notice
      QCOMPARE(changed.count(), 1);
      QCOMPARE(changed.at(0).at(0).toString(), name);
      // The opposite value proves that the write is stored; the write above could not show it, as
      // it left the value as it was.
      widget.setProperty(qPrintable(name), !defaultValue);
      QCOMPARE(widget.property(qPrintable(name)).toBool(), !defaultValue);
    }
  }

  // These values come from the loaded song, so a form must neither save nor offer them for
  // editing. They still have to be valid properties when no song is loaded, as here in design
  // mode.
  void moduleFiguresAreReadOnlyAndNotStored() {
    PlayerWidget widget(PlayerWidget::Mode::Design, nullptr, registry_);
    for (const char* name :
         {"Title", "Length", "Patterns", "Channels", "FileName", "CurrentPosition",
          "CurrentPattern", "CurrentRow", "Instruments", "FileList"}) {
      const QMetaProperty property =
          widget.metaObject()->property(widget.metaObject()->indexOfProperty(name));
      QVERIFY2(property.isValid(), name);
      // The name is passed as the failure text because one loop covers all the properties and the
      // bare condition would not tell which one failed.
      QVERIFY2(!property.isWritable() && !property.isStored() && !property.isDesignable(), name);
    }
  }

  // The signatures are in Qt's normalized form, which indexOfMethod matches literally: a const
  // QString& parameter is written QString, while int& stays, as the handler may write to it.
  void commandsAndEventsCarryTheControlsNames_data() {
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("type");
    for (const char* s :
         {"BeforeLoad()", "AfterLoad()", "BeforePlay()", "AfterPlay()", "BeforeStop()",
          "AfterStop()", "BeforePause()", "AfterPause()", "BeforeClose()", "AfterClose()",
          "BeforeFadeout()", "AfterFadeout()", "ModuleRestart()", "InitFailed()",
          "PositionChange(int&)", "PatternChange(int&)", "RowChange(int&)"})
      QTest::newRow(s) << s << int(QMetaMethod::Signal);
    // A slot with a default argument appears twice in the meta object, once without that argument,
    // so both FastForward(int) and FastForward() can be found.
    for (const char* s : {"About()", "Load(QString)", "CloseModule()", "Play()", "StopPlay()",
                          "Pause()", "FastForward(int)", "FastForward()", "Rewind(int)", "Rewind()",
                          "SetPosition(int)", "ShowLoad(int)", "ShowLoad()", "ShowConfig(int)",
                          "ShowHelp(int)", "Delete()", "Copy()", "Move()", "Rename()"})
      QTest::newRow(s) << s << int(QMetaMethod::Slot);
  }
  void commandsAndEventsCarryTheControlsNames() {
    QFETCH(QString, signature);
    QFETCH(int, type);
    const QMetaObject& meta = PlayerWidget::staticMetaObject;
    // The index is -1 for an unknown signature, so it is checked before it is used to fetch the
    // method.
    const int index = meta.indexOfMethod(qPrintable(signature));
    QVERIFY2(index >= 0, qPrintable(signature));
    QCOMPARE(int(meta.method(index).methodType()), type);
  }

  void optionsSetBeforeTheLoopRunsAreRestoredWithEventsFrozen() {
    // Must precede the first use of the player, because that is when the engine is opened.
    fake::SetInitResult(0);  // the engine cannot start
    PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry_);
    widget.setUnloadEngineOnClose(false);  // as a form sets its saved options
    widget.setAutoPlay(false);
    // Watches from before the engine is tried, so a signal sent too early, during the restore,
    // would be caught by the zero count below.
    QSignalSpy initFailed(&widget, &PlayerWidget::InitFailed);
    // The first command restores at once (here without a pass of the event loop).
    QVERIFY(widget.player()->EngineFailed());  // it tried to open the engine at once
    QVERIFY(!widget.AutoPlay());
    QCOMPARE(initFailed.count(), 0);  // nothing while restoring
    QVERIFY(messages_->Messages().empty());
    // Turns the event loop until the report arrives. The same failure then shows up as a single
    // recorded message, not one from the restore and another from the report.
    QTRY_COMPARE(initFailed.count(), 1);  // the deferred report, once events flow
    QCOMPARE(messages_->Messages().size(), size_t(1));
  }

  void optionsRoundTripThroughSettings() {
    QTemporaryDir dir;
    // An ini file in the temporary folder keeps the values away from the user's own settings.
    QSettings settings(dir.filePath("form.ini"), QSettings::IniFormat);
    {
      // The writing widget is destroyed at the end of this block, so the second one can get the
      // values from the settings alone.
      PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry_);
      widget.setAllowMultiOpen(true);
      widget.setDisplayLoadFailure(false);
      SettingsPropertyBag bag(settings, "Player");
      widget.WriteProperties(bag);
    }
    // AllowMultiOpen is written because true differs from its default false, DisplayLoadFailure
    // because false differs from true; the other options add no key.
    QCOMPARE(settings.allKeys().size(), 2);  // only what differs from the defaults
    PlayerWidget restored(PlayerWidget::Mode::Run, nullptr, registry_);
    SettingsPropertyBag bag(settings, "Player");
    restored.ReadProperties(bag);
    QVERIFY(restored.AllowMultiOpen());
    QVERIFY(!restored.DisplayLoadFailure());
    // AutoPlay was not saved, so a missing key must leave it at its default of true.
    QVERIFY(restored.AutoPlay());
  }

  void byReferenceEventsKeepWhatTheHandlerWrote() {
    QTemporaryDir dir;
    const QString song = dir.filePath("a.xm");
    QVERIFY(qttest::WriteModule(song));
    PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry_);
    // The handler runs as a direct call in the same thread, so its write through the reference is
    // seen by the widget once the signal returns. A queued connection could not carry the value
    // back.
    connect(&widget, &PlayerWidget::PositionChange, this, [](int& position) { position = 42; });
    QList<int> rows;
    connect(&widget, &PlayerWidget::RowChange, this, [&](int& row) { rows << row; });
    QSignalSpy loaded(&widget, &PlayerWidget::AfterLoad);
    QVERIFY(widget.Load(song));
    QCOMPARE(loaded.count(), 1);
    fake::SetPlayStatus(2, 1, 7, 0);
    // The row 7 set above must reach the handler as 8. Waiting is needed since the change is
    // noticed from the event loop, and contains() allows for other rows told before it.
    QTRY_VERIFY(rows.contains(8));  // engine counts from 0, the host from 1
    // Not waited for: the position event must have been handled by the time the row arrives. The
    // widget then reports the handler's 42 instead of the engine's position.
    QCOMPARE(widget.CurrentPosition(), 42);
    QCOMPARE(widget.Title(), QString("Fake Song"));
    QCOMPARE(widget.InstrumentNames(), (QStringList{"Bass", "Lead"}));
  }

  void failuresBecomeTheFailedSignal() {
    QTemporaryDir dir;
    const QString song = dir.filePath("a.xm");
    QVERIFY(qttest::WriteModule(song));
    PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry_);
    QVERIFY(widget.Load(song));  // and plays
    QSignalSpy failed(&widget, &PlayerWidget::Failed);
    // INT_MIN has no positive counterpart in an int: going back by it from 0 would give
    // 2147483648, one more than INT_MAX.
    widget.Rewind(INT_MIN);  // overflows: Error 6, never an exception through Qt
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toInt(), 6);
    // Makes the helper fail when the dialog is asked for, which shows that an error raised in a
    // component takes the same way out as one from the control itself.
    helper_->FailOn("ShowConfigDialog", Error(5, "Helper", "Invalid procedure call"));
    widget.ShowConfig(sovaConfigAll);
    QCOMPARE(failed.count(), 2);
    // The signal's first argument is the number and its third the description, here the helper's
    // text unchanged.
    QCOMPARE(failed.at(1).at(2).toString(), QString("Invalid procedure call"));
  }

  void designerPluginCreatesDesignModeWidgets() {
#ifndef SONGVANE_HAVE_DESIGNER
    QSKIP("Designer's headers are not installed");
#else
    // The path comes from the environment, so a build without the plugin skips this case rather
    // than failing it.
    const QString path = qEnvironmentVariable("SONGVANE_DESIGNER_PLUGIN");
    if (path.isEmpty()) QSKIP("the Designer plugin is not built");
    QPluginLoader loader(path);
    QObject* instance = loader.instance();
    // instance() is null when the library cannot be loaded; the loader's own text then says why.
    QVERIFY2(instance, qPrintable(loader.errorString()));
    auto* plugin = qobject_cast<QDesignerCustomWidgetInterface*>(instance);
    QVERIFY(plugin);
    QCOMPARE(plugin->name(), QString("songvane::qt::PlayerWidget"));
    QVERIFY(plugin->domXml().contains("class=\"songvane::qt::PlayerWidget\""));
    QCOMPARE(plugin->includeFile(), QString("songvane/qt/player_widget.h"));
    QVERIFY(!plugin->isContainer());
    // Created without a parent, so the test owns the widget and must delete it.
    std::unique_ptr<QWidget> widget(plugin->createWidget(nullptr));
    auto* player = qobject_cast<PlayerWidget*>(widget.get());
    QVERIFY(player);
    // Designer has to get the design-mode widget, recognizable by its fixed size below, and not
    // one that runs an engine.
    QVERIFY(player->DesignMode());
    widget->resize(100, 100);
    QCOMPARE(widget->size(), QSize(39, 41));
#endif
  }

 private:
  std::unique_ptr<fake::ScopedFakeEngine> fakeEngine_;
  std::shared_ptr<MemoryHelper> helper_;
  std::shared_ptr<companions::RecordingMessageService> messages_;
  ComponentRegistry registry_;
};

QTEST_MAIN(PlayerWidgetTest)
#include "player_widget_test.moc"
