// The standard Helper's Qt dialogs: the configuration pages by sovaConfigEnum, OK and
// Cancel, a basic option changed while a song plays on the real engine (silent
// output) and the control reloading it, the help topics and the about box.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>

#include "companions/standard_helper.h"
#include "qt/about_box.h"
#include "qt/config_dialog.h"
#include "qt/help_window.h"
#include "qt/qt_components.h"
#include "qt/qt_helper_ui.h"
#include "songvane/qt/player_widget.h"
#include "test_support.h"

using namespace songvane;
using namespace songvane::qt;
using songvane::qttest::Click;
using songvane::qttest::Find;
using songvane::qttest::ModalDriver;

namespace {

// Turns page ids into the titles the dialog shows, so the tests compare readable names and also
// pin the order of the pages.
QStringList Titles(const QList<int32_t>& pages) {
  QStringList titles;
  for (int32_t page : pages) titles << ConfigPageTitle(page);
  return titles;
}

// Selects by the item's data, not its text, so the wording of the list can change freely. A failed
// QVERIFY returns from this helper only: the caller goes on with the old selection, though the
// test is already marked as failed.
void ChooseData(QComboBox* combo, int value) {
  const int index = combo->findData(value);
  QVERIFY(index >= 0);
  combo->setCurrentIndex(index);
}

}  // namespace

// The configuration and about dialogs are modal: the call that opens one returns only once it is
// closed. So those tests first give a ModalDriver what to do with the dialog, then open it, and
// check Done() to be sure that the dialog really came up.
class HelperUiTest : public QObject {
  Q_OBJECT

 private slots:
  void configPagesFollowTheEnum_data() {
    const QStringList all{"General",       "Mixing",   "Buffer", "Volume",
                          "System volume", "Fade-out", "Designs"};
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("title");
    QTest::newRow("sovaConfigAll") << int(sovaConfigAll) << all << "Configuration";
    QTest::newRow("sovaConfigMixing")
        << int(sovaConfigMixing) << QStringList{"Mixing"} << "Configuration - Mixing";
    QTest::newRow("sovaConfigSystemVolume")
        << int(sovaConfigSystemVolume) << QStringList{"System volume"}
        << "Configuration - System volume";
    // The page values are bits and can be combined. With two pages no single one can name the
    // window, so the title stays plain.
    QTest::newRow("General and Volume") << int(sovaConfigGeneral | sovaConfigVolume)
                                        << QStringList{"General", "Volume"} << "Configuration";
    // A value that matches no page falls back to all of them rather than to an empty dialog.
    QTest::newRow("no known page") << 1 << all << "Configuration";
  }
  void configPagesFollowTheEnum() {
    QFETCH(int, value);
    QFETCH(QStringList, pages);
    QFETCH(QString, title);
    // Built but never run, so no ModalDriver is needed here.
    ConfigDialog dialog(value, songvane::Settings{});
    QCOMPARE(Titles(dialog.Pages()), pages);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(ConfigPageTitle(dialog.CurrentPage()), pages.first());
    // The page list exists only when there is something to choose: Mixing alone gives one page and
    // a null findChild, General and Volume give two and a list.
    QCOMPARE(dialog.findChild<QListWidget*>("pageList") != nullptr, pages.size() > 1);
  }

  void everySettingShowsItsValue() {
    songvane::Settings settings;
    settings.OutputMode = 1;
    settings.MixingMode = 2;
    settings.MixRate = 44100;
    settings.FilterMode = 3;
    settings.MixBufLen = 250;
    settings.Volume = 40;
    settings.Amplification = 150;
    settings.FadeoutTime = 2500;
    ConfigDialog dialog(sovaConfigAll, settings);
    QCOMPARE(dialog.Values(), settings);  // shown as they are, nothing lost on the way
    settings.MixRate = 12345;             // a rate not in the list is offered as it is
    QCOMPARE(ConfigDialog(sovaConfigMixing, settings).Values().MixRate, 12345);
  }

  void onlyOkWithAChangeCounts_data() {
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("applied");
    QTest::newRow("change, OK") << true << "OK" << true;
    QTest::newRow("change, Cancel") << true << "Cancel" << false;
    // Accepting is not enough: the result tells whether a setting changed, so an untouched dialog
    // reports false even on OK.
    QTest::newRow("no change, OK") << false << "OK" << false;
  }
  void onlyOkWithAChangeCounts() {
    QFETCH(bool, change);
    QFETCH(QString, button);
    QFETCH(bool, applied);
    songvane::Settings settings;
    ModalDriver driver;
    // Must be set up before ShowConfigDialog, which does not return until this handler has closed
    // the dialog.
    driver.Then(ConfigDialog::kObjectName, [&](QWidget* w) {
      if (change) Find<QSlider>(w, "volume")->setValue(20);
      auto* dialog = static_cast<QDialog*>(w);
      button == "OK" ? dialog->accept() : dialog->reject();
    });
    QtHelperUi ui;
    QCOMPARE(ui.ShowConfigDialog(sovaConfigVolume, settings), applied);
    QVERIFY(driver.Done());
    // On Cancel the caller's settings must be left alone, although the slider already stood at 20.
    QCOMPARE(settings.Volume, applied ? 20 : songvane::Settings{}.Volume);
  }

  void basicOptionChangedWhilePlayingReloadsTheSong() {
    // Declared first so that it is destroyed last, after the widget that uses these settings.
    qttest::ScopedSettingsHome home;  // silent output, 48000 Hz
    QTemporaryDir dir;
    const QString song = dir.filePath("song.xm");
    QVERIFY(qttest::WriteModule(song, 8));
    ComponentRegistry registry;
    RegisterQtComponents(registry);
    PlayerWidget widget(PlayerWidget::Mode::Run, nullptr, registry);
    QVERIFY(widget.Load(song));
    QVERIFY(widget.player()->IsPlaying());
    // The spies start after the first Load, so a count of 1 below stands for the reload alone.
    QSignalSpy closed(&widget, &PlayerWidget::AfterClose);
    QSignalSpy loaded(&widget, &PlayerWidget::AfterLoad);
    QSignalSpy played(&widget, &PlayerWidget::AfterPlay);

    ModalDriver driver;
    driver.Then(ConfigDialog::kObjectName, [&](QWidget* w) {
      // The settings start at 48000, so 44100 is a real change; choosing the same rate again would
      // leave nothing to apply.
      ChooseData(Find<QComboBox>(w, "mixRate"), 44100);
      static_cast<QDialog*>(w)->accept();
    });
    widget.ShowConfig(sovaConfigMixing);
    QVERIFY(driver.Done());

    QCOMPARE(widget.player()->GetHelper().MixRate(), 44100);
    QCOMPARE(closed.count(), 1);  // the engine was closed and the same file loaded again
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(played.count(), 1);
    QVERIFY(widget.player()->IsPlaying());
    QCOMPARE(widget.FileName(), song);
    // The new rate must reach the settings file as well as the running player.
    QFile file(home.SettingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("MixRate=44100"));

    // The music volume is retuned in place: no reload.
    ModalDriver volume;
    volume.Then(ConfigDialog::kObjectName, [&](QWidget* w) {
      Find<QSlider>(w, "volume")->setValue(32);
      static_cast<QDialog*>(w)->accept();
    });
    widget.ShowConfig(sovaConfigVolume);
    QVERIFY(volume.Done());
    QCOMPARE(widget.player()->MusicVolume(), 32);
    // The spy still holds the reload from the rate change: 1 means that no second load followed.
    QCOMPARE(loaded.count(), 1);
    QVERIFY(widget.player()->IsPlaying());
  }

  void helpOpensOnTheTopicAsked_data() {
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("title");
    QTest::newRow("sovaHelpGeneral") << int(sovaHelpGeneral) << "General";
    QTest::newRow("sovaHelpContents") << int(sovaHelpContents) << "Contents";
    QTest::newRow("sovaHelpUsing") << int(sovaHelpUsing) << "Using the player";
    QTest::newRow("sovaHelpDesigns") << int(sovaHelpDesigns) << "Designs";
    QTest::newRow("no such topic") << 3 << "Contents";
  }
  void helpOpensOnTheTopicAsked() {
    QFETCH(int, topic);
    QFETCH(QString, title);
    // The help window is not modal and outlives this temporary object. The rows share the one
    // Instance(), so each later row also checks that an open window moves to another topic.
    QtHelperUi().ShowHelpTopic(topic);
    HelpWindow& help = HelpWindow::Instance();
    QVERIFY(help.isVisible());
    QCOMPARE(HelpTopicTitle(help.CurrentTopic()), title);
    QVERIFY(help.findChild<QTextBrowser*>("text")->toPlainText().startsWith(title));
  }

  void aboutBoxNamesTheVersion() {
    QString name;
    ModalDriver driver;
    driver.Then(AboutBox::kObjectName, [&](QWidget* w) {
      // The text is copied out while the dialog is open, since the label belongs to the dialog.
      name = Find<QLabel>(w, "name")->text();
      static_cast<QDialog*>(w)->accept();
    });
    QtHelperUi().ShowAbout();
    QVERIFY(driver.Done());
    // The version macro must be a string literal, as it is joined to the text before it at compile
    // time.
    QVERIFY2(name.contains("Songvane " SONGVANE_TEST_VERSION), qPrintable(name));
  }
};

QTEST_MAIN(HelperUiTest)
#include "helper_ui_test.moc"
