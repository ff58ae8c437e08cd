// Saves a PNG of every window and dialog of the Qt front into the screenshot folder
// ($SONGVANE_SCREENSHOT_DIR, else ./screenshots), for a person to look at. Each case
// opens the window the way the program does, grabs it and closes it.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "qt/about_box.h"
#include "qt/config_dialog.h"
#include "qt/folder_browser_dialog.h"
#include "qt/help_window.h"
#include "qt/message_box_service.h"
#include "qt/module_file_dialog.h"
#include "qt/qt_components.h"
#include "qt/qt_helper_ui.h"
#include "songvane/memory_helper.h"
#include "songvane/qt/player_widget.h"
#include "support/fake_engine.h"
#include "test_support.h"

using namespace songvane;
using namespace songvane::qt;
using songvane::qttest::ModalDriver;

// Opens each window through the control's command or the service that shows it, saves what it
// looks like and closes it again. initTestCase prepares one folder tree, one helper and one widget
// with a loaded song, and the cases share them without changing the files. A modal window blocks
// the call that opens it, so each such case first queues a step on a ModalDriver; the step runs
// inside the window's event loop, calls Save and then Reject, and the call returns. The pictures
// are not compared with anything: a case fails when its window does not appear or the PNG cannot
// be written.
class Screenshots : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    folder_ =
        qEnvironmentVariable("SONGVANE_SCREENSHOT_DIR", QDir::current().filePath("screenshots"));
    QVERIFY(QDir().mkpath(folder_));
    QVERIFY(dir_.isValid());
    // Both folders are remembered by the helper below, so the copy and move windows have entries
    // in their drop-down.
    QDir(dir_.path()).mkpath("Music/Keep");
    QDir(dir_.path()).mkpath("Music/Chiptunes");
    song_ = dir_.filePath("Music/space_debris.xm");
    QVERIFY(qttest::WriteModule(song_));
    // The generator writes XM data whatever the extension says; these two files exist to be listed
    // in the open dialog and are not loaded.
    QVERIFY(qttest::WriteModule(dir_.filePath("Music/echoes.it")));
    QVERIFY(qttest::WriteModule(dir_.filePath("Music/crystal_cave.mod")));
    helper_ = std::make_shared<MemoryHelper>();
    helper_->SetFolders({dir_.filePath("Music/Keep").toStdString(),
                         dir_.filePath("Music/Chiptunes").toStdString()});
    helper_->SetLoadPath(dir_.filePath("Music").toStdString());
    registry_.Register<Helper>(class_names::kHelper, [this] { return helper_; });
    RegisterQtComponents(registry_);
    widget_ = std::make_unique<PlayerWidget>(PlayerWidget::Mode::Run, nullptr, registry_);
    // Must come before Load, which would otherwise start playing.
    widget_->setAutoPlay(false);
    QVERIFY(widget_->Load(song_));
  }
  void cleanupTestCase() {
    // The widget uses the helper, so it is released first. The fake engine is a member and
    // outlives both.
    widget_.reset();
    helper_.reset();
  }

  void copyWindow() {
    ModalDriver driver;
    // Queued before Copy, which does not return until the window closes. Rejecting it means
    // nothing is copied, so song_ stays in place for the later cases.
    driver.Then("FileOpWindow", [&](QWidget* w) {
      Save(w, "file_operation_copy");
      Reject(w);
    });
    widget_->Copy();
    // False if the expected window never came on top, so a case that opened nothing cannot pass.
    QVERIFY(driver.Done());
  }

  void moveWindow() {
    ModalDriver driver;
    driver.Then("FileOpWindow", [&](QWidget* w) {
      Save(w, "file_operation_move");
      Reject(w);
    });
    widget_->Move();
    QVERIFY(driver.Done());
  }

  void renameWindow() {
    ModalDriver driver;
    driver.Then("FileRenameWindow", [&](QWidget* w) {
      Save(w, "rename");
      Reject(w);
    });
    widget_->Rename();
    QVERIFY(driver.Done());
  }

  void folderBrowser() {
    QtFolderBrowser browser;
    browser.SetCaption("Please select a folder");
    browser.SetInitialFolder(dir_.filePath("Music/Keep").toStdString());
    ModalDriver driver;
    driver.Then(FolderBrowserDialog::kObjectName, [&](QWidget* w) {
      Save(w, "folder_browser");
      Reject(w);
    });
    // Called directly instead of through the Browse button; the result does not matter here, as
    // the dialog is rejected.
    browser.BrowseForFolder(0);
    QVERIFY(driver.Done());
  }

  void openDialog() {
    ModalDriver driver;
    driver.Then(ModuleFileDialog::kObjectName, [&](QWidget* w) {
      Save(w, "open");
      Reject(w);
    });
    widget_->ShowLoad();
    QVERIFY(driver.Done());
  }

  void messageBox() {
    ModalDriver driver;
    driver.Then(MessageBoxService::kObjectName, [&](QWidget* w) {
      Save(w, "message");
      Reject(w);
    });
    // %1 is filled with the song's full path, so the picture shows how the box deals with a long
    // text.
    MessageBoxService().ShowMessage(
        "Unable to copy or move the file to the destination (%1), this file already exists. "
        "Please try again.",
        {Value(song_.toStdString())});
    QVERIFY(driver.Done());
  }

  void configDialogs_data() {
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("name");
    QTest::newRow("all") << int(sovaConfigAll) << "config_all";
    QTest::newRow("mixing") << int(sovaConfigMixing) << "config_mixing";
    QTest::newRow("volume") << int(sovaConfigVolume) << "config_volume";
  }
  void configDialogs() {
    QFETCH(int, pages);
    QFETCH(QString, name);
    // Default settings, local to the case, so each picture starts from the same values and nothing
    // is kept afterwards.
    songvane::Settings settings;
    ModalDriver driver;
    driver.Then(ConfigDialog::kObjectName, [&](QWidget* w) {
      Save(w, name);
      Reject(w);
    });
    QtHelperUi().ShowConfigDialog(pages, settings);
    QVERIFY(driver.Done());
  }

  void helpWindow() {
    QtHelperUi().ShowHelpTopic(sovaHelpUsing);
    HelpWindow& help = HelpWindow::Instance();
    // The help window is not modal: the call above returns at once and no driver is needed, but
    // the window must be on screen before it is grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    Save(&help, "help");
    help.close();
  }

  void aboutBox() {
    ModalDriver driver;
    driver.Then(AboutBox::kObjectName, [&](QWidget* w) {
      Save(w, "about");
      Reject(w);
    });
    QtHelperUi().ShowAbout();
    QVERIFY(driver.Done());
  }

  void designTimeControl() {
    PlayerWidget design(PlayerWidget::Mode::Design, nullptr, registry_);
    design.show();
    const QPixmap picture = design.grab();
    // Enlarged four times, from 39 by 41 to 156 by 164. The fast transformation repeats pixels
    // instead of blending them, so the small picture stays sharp.
    QVERIFY(picture.scaled(picture.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation)
                .save(QDir(folder_).filePath("design_time_x4.png")));
  }

 private:
  // Grabs the whole top-level window even when given a widget inside it. A failed check returns
  // from this function only, so the caller still goes on to Reject and the window does not stay
  // open.
  void Save(QWidget* w, const QString& name) {
    QTest::qWait(50);  // let the first paint and any popup settle; not a check
    const QString path = QDir(folder_).filePath(name + ".png");
    QVERIFY2(w->window()->grab().save(path), qPrintable(path));
  }
  // Closes a window by the way it offers: OK for a message box, else its Cancel button, else the
  // reject slot. Calling the slot by name works on a plain QWidget pointer as long as the object
  // behind it is a dialog.
  static void Reject(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->button(QMessageBox::Ok)->click();
      return;
    }
    if (auto* cancel = w->findChild<QPushButton*>("btnCancel")) {
      cancel->click();
      return;
    }
    QMetaObject::invokeMethod(w, "reject");
  }

  QString folder_;
  QTemporaryDir dir_;
  QString song_;
  // Declared before widget_, so it is destroyed after it even if cleanupTestCase does not get that
  // far.
  fake::ScopedFakeEngine fakeEngine_;
  std::shared_ptr<MemoryHelper> helper_;
  ComponentRegistry registry_;
  std::unique_ptr<PlayerWidget> widget_;
};

QTEST_MAIN(Screenshots)
#include "screenshots.moc"
