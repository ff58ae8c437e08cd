// A form made in Designer, built with uic: the Player widget on it is restored from
// the options the form sets, its events reach slots named after it, and a button
// connected to its Play slot plays.
#include <QSignalSpy>
#include <QTest>

#include "qt/qt_components.h"
#include "songvane/memory_helper.h"
#include "support/fake_engine.h"
#include "test_support.h"
#include "ui_player_form.h"

using namespace songvane;

class PlayerForm : public QWidget {
  Q_OBJECT

 public:
  PlayerForm() { ui.setupUi(this); }
  Ui::PlayerForm ui;
  int afterLoads = 0;
  int lastPosition = 0;

 private slots:
  // Connected by name by setupUi, as Designer's "Go to slot..." writes them.
  void on_player_AfterLoad() { ++afterLoads; }
  void on_player_PositionChange(int& Position) { lastPosition = Position; }
};

class FormTest : public QObject {
  Q_OBJECT

 private slots:
  void formBuiltWithUicDrivesTheControl() {
    fake::ScopedFakeEngine engine;
    auto helper = std::make_shared<MemoryHelper>();
    helper->SetFadeoutTime(0);
    ComponentRegistry::Global().Register<Helper>(class_names::kHelper, [helper] { return helper; });
    qt::RegisterQtComponents(ComponentRegistry::Global());

    PlayerForm form;
    form.show();
    QCoreApplication::processEvents();  // the control restores from the form's values
    qt::PlayerWidget& player = *form.ui.player;
    QVERIFY(!player.isVisible());
    QVERIFY(!player.AutoPlay());
    QVERIFY(player.player()->EngineOpen());  // UnloadEngineOnClose false: opened at once

    QTemporaryDir dir;
    const QString song = dir.filePath("a.xm");
    QVERIFY(qttest::WriteModule(song));
    QVERIFY(player.Load(song));
    QCOMPARE(form.afterLoads, 1);
    QVERIFY(!player.player()->IsPlaying());
    QTest::mouseClick(form.ui.playButton, Qt::LeftButton);
    QVERIFY(player.player()->IsPlaying());
    QCOMPARE(form.lastPosition, 1);
  }
};

QTEST_MAIN(FormTest)
#include "form_test.moc"
