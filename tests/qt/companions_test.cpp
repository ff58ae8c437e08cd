// The Qt companions: site timers and freezes, property bags, the message box, the
// open dialog's filters and choice, the folder browser, the toolkit.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTest>

#include "qt/folder_browser_dialog.h"
#include "qt/message_box_service.h"
#include "qt/module_file_dialog.h"
#include "qt/qt_site.h"
#include "qt/qt_toolkit.h"
#include "qt/widget_font_control.h"
#include "songvane/qt/property_bags.h"
#include "songvane/qt/window_handles.h"
#include "test_support.h"
#include "tools/paths.h"

using namespace songvane;
using namespace songvane::qt;
using songvane::qttest::ModalDriver;

Q_DECLARE_METATYPE(std::vector<std::string>)

class CompanionsTest : public QObject {
  Q_OBJECT

 private slots:
  void timerTicksOnlyWhenEnabledWithAnInterval() {
    QtSite site;
    int ticks = 0;
    auto timer = site.CreateTimer([&] { ++ticks; });
    timer->SetEnabled(true);  // interval 0: must not spin on every pass of the loop
    for (int i = 0; i < 20; ++i) site.DoEvents();
    QCOMPARE(ticks, 0);
    // The timer is already enabled, so setting an interval has to start it without a second
    // SetEnabled.
    timer->SetInterval(5);
    QTRY_VERIFY(ticks > 0);
    timer->SetEnabled(false);
    // The count is taken after the stop and compared 30 ms later, time for about six ticks of 5 ms
    // if the timer still ran. The interval itself must outlive the stop.
    const int stopped = ticks;
    QTest::qWait(30);
    QCOMPARE(ticks, stopped);
    QCOMPARE(timer->Interval(), 5);
  }

  void freezesAreCounted() {
    QtSite site;
    {
      // The count is 2 inside the inner block, 1 after it and 0 after the outer one, so the end of
      // a nested freeze must not thaw the site.
      EventFreeze outer(site);
      {
        EventFreeze inner(site);
        QVERIFY(site.EventsFrozen());
      }
      QVERIFY(site.EventsFrozen());
    }
    QVERIFY(!site.EventsFrozen());
    site.FreezeEvents(false);  // an extra thaw does not go below zero
    // If the extra thaw had taken the count to -1, this freeze would only bring it back to 0 and
    // the site would look thawed.
    site.FreezeEvents(true);
    QVERIFY(site.EventsFrozen());
  }

  // Qt Test calls the slot of the same name without _data once for each row added here. Booleans
  // are stored as -1 and 0. The last row shows that numbers are compared, not truth values: 7 and
  // -1 are both non-zero, yet 7 is stored.
  void settingsBagKeepsOnlyWhatDiffersFromDefault_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<bool>("stored");
    QTest::newRow("true, default true") << -1 << -1 << false;
    QTest::newRow("false, default true") << 0 << -1 << true;
    QTest::newRow("true, default false") << -1 << 0 << true;
    QTest::newRow("odd non-zero") << 7 << -1 << true;
  }
  void settingsBagKeepsOnlyWhatDiffersFromDefault() {
    QFETCH(int, value);
    QFETCH(int, defaultValue);
    QFETCH(bool, stored);
    QTemporaryDir dir;
    // Declared after the directory and so destroyed before it, which lets the settings write their
    // file while the folder still exists.
    QSettings settings(dir.filePath("form.ini"), QSettings::IniFormat);
    SettingsPropertyBag bag(settings, "Player1");
    bag.WriteProperty("AutoPlay", value, defaultValue);
    QCOMPARE(settings.contains("Player1/AutoPlay"), stored);
    // Where nothing was stored, the value comes back only because the reader passes the same
    // default as the writer.
    QCOMPARE(bag.ReadProperty("AutoPlay", defaultValue), value);
  }

  void settingsBagReadsWordsAndRefusesJunk() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("form.ini"), QSettings::IniFormat);
    settings.setValue("AutoPlay", "true");
    settings.setValue("AllowMultiOpen", "FALSE");
    settings.setValue("DisplayLoadFailure", "maybe");
    SettingsPropertyBag bag(settings, "");
    QCOMPARE(bag.ReadProperty("AutoPlay", 0), -1);
    QCOMPARE(bag.ReadProperty("AllowMultiOpen", -1), 0);
    // A missing key returns the default as it is: 5 stays 5 and is not turned into -1.
    QCOMPARE(bag.ReadProperty("Missing", 5), 5);
    // Text that is neither a number nor a known word raises an error; falling back to the default
    // would hide a damaged setting.
    QVERIFY_THROWS_EXCEPTION(Error, bag.ReadProperty("DisplayLoadFailure", -1));
  }

  void moduleFilterBecomesQtNameFilters() {
    const QString filter =
        "All Modules|*.XM;*.S3M;*.MOD;*.IT|FastTracker modules (*.XM)|*.XM|Impulse Tracker "
        "modules (*.IT)|*.IT|ScreamTracker modules (*.S3M)|*.S3M|Protracker modules "
        "(*.MOD)|*.MOD|All Files (*.*)|*.*";
    // Each label and pattern pair becomes one entry, with spaces in place of semicolons. A label
    // that already ends in its pattern does not get it twice. "*.*" becomes "*", which also
    // matches names without a dot.
    const QStringList expected{
        "All Modules (*.XM *.S3M *.MOD *.IT)", "FastTracker modules (*.XM)",
        "Impulse Tracker modules (*.IT)",      "ScreamTracker modules (*.S3M)",
        "Protracker modules (*.MOD)",          "All Files (*)"};
    QCOMPARE(ToNameFilters(filter), expected);
  }

  void openDialogHandsBackFullPathsInOrder_data() {
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // Several names are typed in quotes with a space between them. "b.it" comes first, so a result
    // sorted by name would fail.
    QTest::newRow("several") << true << "\"b.it\" \"a.xm\"" << QStringList{"b.it", "a.xm"};
    QTest::newRow("one") << false << "a.xm" << QStringList{"a.xm"};
  }
  void openDialogHandsBackFullPathsInOrder() {
    QFETCH(bool, multi);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    for (const char* name : {"a.xm", "b.it", "c.mod"})
      QVERIFY(qttest::WriteModule(dir.filePath(name)));
    ModuleFileDialog dialog;
    dialog.SetInitialDir(dir.path().toStdString());
    dialog.SetMultiSelect(multi);
    dialog.SetFilter("All Modules|*.XM;*.S3M;*.MOD;*.IT|All Files (*.*)|*.*");
    QStringList shownFilters;
    ModalDriver driver;
    // The step has to be registered before ShowOpen, which does not return until the modal dialog
    // is closed. The driver runs it on the open dialog, found by its object name.
    driver.Then(ModuleFileDialog::kObjectName, [&](QWidget* w) {
      auto* fileDialog = qobject_cast<QFileDialog*>(w);
      shownFilters = fileDialog->nameFilters();
      QCOMPARE(fileDialog->fileMode(),
               multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
      // This line edit belongs to Qt's own file dialog. A native platform dialog has no such
      // child, so the test depends on the Qt one being shown.
      fileDialog->findChild<QLineEdit*>("fileNameEdit")->setText(typed);
      // QFileDialog declares accept as protected, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(fileDialog, "accept");
    });
    dialog.ShowOpen(0);
    QVERIFY(driver.Done());
    QCOMPARE(shownFilters.size(), 2);
    std::vector<std::string> want;
    for (const QString& name : expected) want.push_back(dir.filePath(name).toStdString());
    QCOMPARE(dialog.SelectedFiles(), want);
  }

  void moduleFilterListsModulesWhateverTheirLetterCase() {
    QTemporaryDir dir;
    // The three modules differ in letter case from the filter's upper-case patterns, and notes.txt
    // must be filtered out, which leaves three rows.
    for (const char* name : {"a.xm", "B.IT", "c.Mod", "notes.txt"})
      QVERIFY(qttest::WriteModule(dir.filePath(name)));
    ModuleFileDialog dialog;
    dialog.SetInitialDir(dir.path().toStdString());
    dialog.SetFilter("All Modules|*.XM;*.S3M;*.MOD;*.IT|All Files (*.*)|*.*");
    QStringList listed;
    ModalDriver driver;
    driver.Then(ModuleFileDialog::kObjectName, [&](QWidget* w) {
      auto* model = w->findChild<QFileSystemModel*>();
      QVERIFY(model);
      const QModelIndex folder = model->index(dir.path());
      // QFileSystemModel reads folders in the background, so the row count is polled until the
      // files have arrived.
      QTRY_COMPARE(model->rowCount(folder), 3);
      for (int row = 0; row < model->rowCount(folder); ++row)
        listed << model->index(row, 0, folder).data().toString();
      QMetaObject::invokeMethod(w, "reject");
    });
    dialog.ShowOpen(0);
    QVERIFY(driver.Done());
    // Sorted so that the comparison does not depend on the order in which the model lists the
    // files.
    listed.sort(Qt::CaseInsensitive);
    QCOMPARE(listed, (QStringList{"a.xm", "B.IT", "c.Mod"}));
  }

  void cancelledOpenDialogChoosesNothing() {
    ModuleFileDialog dialog;
    ModalDriver driver;
    driver.Then(ModuleFileDialog::kObjectName,
                [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    dialog.ShowOpen(0);
    QVERIFY(dialog.SelectedFiles().empty());
  }

  void folderBrowserReportsSelectionsAndHonoursEnableOk() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("music/keep"));
    const QString start = dir.filePath("music");
    const QString keep = dir.filePath("music/keep");
    QtFolderBrowser browser;
    browser.SetCaption("Please select a folder");
    // OK starts disabled here, so only the handler below can turn it on.
    browser.SetEnableOkSetting(false);
    browser.SetInitialFolder(start.toStdString());
    QStringList seen;
    // Records the reported folders and enables OK from inside the callback. As the first report
    // comes while the dialog opens, okAtOpen is already true when the driver's step looks at it.
    browser.SetSelectionChangedHandler([&](const std::string& path) {
      seen << QString::fromStdString(path);
      browser.SetEnableOK(!path.empty());
    });
    bool okAtOpen = false;
    QString prompt;
    ModalDriver driver;
    driver.Then(FolderBrowserDialog::kObjectName, [&](QWidget* w) {
      auto* dialog = static_cast<FolderBrowserDialog*>(w);
      okAtOpen = dialog->OkEnabled();
      prompt = w->findChild<QLabel*>()->text();
      dialog->SelectFolder(keep);
      dialog->accept();
    });
    const std::string chosen = browser.BrowseForFolder(0);
    QVERIFY(driver.Done());
    QCOMPARE(prompt, QString("Please select a folder"));
    QVERIFY2(okAtOpen, "the first selection is reported as the dialog opens");
    // Only the first and last reports are checked, so further reports in between do no harm.
    QCOMPARE(seen.first(), start);
    QCOMPARE(seen.last(), keep);
    QCOMPARE(QString::fromStdString(chosen), keep);
  }

  void folderBrowserOkStartsAsTheSettingSays() {
    QtFolderBrowser browser;
    browser.SetEnableOkSetting(false);
    // Starts as the opposite of the expected value, so the test also fails if the driver's step is
    // never run.
    bool okAtOpen = true;
    ModalDriver driver;
    driver.Then(FolderBrowserDialog::kObjectName, [&](QWidget* w) {
      okAtOpen = static_cast<FolderBrowserDialog*>(w)->OkEnabled();
      static_cast<QDialog*>(w)->reject();
    });
    // Rejecting the dialog gives an empty path. With no handler set, nothing changes OK after the
    // dialog applies its setting.
    QCOMPARE(browser.BrowseForFolder(0), std::string());
    QVERIFY(!okAtOpen);
  }

  void messageBoxShowsTheFilledText() {
    MessageBoxService service;
    QString shown;
    ModalDriver driver;
    driver.Then(MessageBoxService::kObjectName, [&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      shown = box->text();
      // The click closes the modal box and lets ShowMessage return. The text is copied before
      // that, while the box still exists.
      box->button(QMessageBox::Ok)->click();
    });
    service.ShowMessage("This file already exist (%1). Please try again.", {Value("/m/a.xm")});
    QCOMPARE(shown, QString("This file already exist (/m/a.xm). Please try again."));
  }

  void fontSubstitutionIsSeenByFontExists() {
    QPushButton button("&OK");
    WidgetFontControl control(button);
    const std::string before = control.FontName();
    // The expected answer comes from the font database, so the test holds on machines with and
    // without Tahoma.
    const bool tahomaInstalled = QFontDatabase::families().contains("Tahoma", Qt::CaseInsensitive);
    QCOMPARE(tools::FontExists("Tahoma", control), tahomaInstalled);
    // FontExists is given a live control, and the control's font name must be the same after the
    // call as before.
    QCOMPARE(control.FontName(), before);
    // Letter case does not matter.
    QString lower = QString::fromStdString(before).toLower();
    QVERIFY(tools::FontExists(lower.toStdString(), control));
  }

  void busyPointerIsASettingNotAStack() {
    QtToolkit toolkit;
    toolkit.SetBusyPointer(true);
    // Qt keeps override cursors on a stack, where two pushes need two restores. The toolkit must
    // push only once, so that the single call with false below removes the pointer altogether.
    toolkit.SetBusyPointer(true);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    toolkit.SetBusyPointer(false);
    QVERIFY(!QApplication::overrideCursor());
  }

  void repaintWithoutActiveWindowFails() {
    QtToolkit toolkit;
    // The error is expected only while no window is active, which the test cannot force, so it is
    // skipped otherwise.
    if (QApplication::activeWindow()) QSKIP("a window is active");
    QVERIFY_THROWS_EXCEPTION(Error, toolkit.RepaintActiveWindow());
  }

  void bringToFrontActivatesTheWindowOfTheHandle() {
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    // The second window is made active first, so that the first one can become active only through
    // BringToFront. Activation arrives with later events, hence the polling checks.
    second.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &second);
    QtToolkit toolkit;
    toolkit.BringToFront(WindowHandleOf(&first));
    QTRY_COMPARE(QApplication::activeWindow(), &first);
    toolkit.RepaintActiveWindow();  // now there is one
    toolkit.BringToFront(987654);   // unknown: ignored
  }

  void handlesFindLiveWidgetsOnly() {
    // Created with new because the test deletes it midway, to see what becomes of its handle.
    auto* widget = new QWidget;
    const int32_t handle = WindowHandleOf(widget);
    QVERIFY(handle != 0);
    // Asking again for the same widget gives the same handle, so callers may compare handles.
    QCOMPARE(WindowHandleOf(widget), handle);
    QCOMPARE(WidgetOfHandle(handle), widget);
    delete widget;
    // The handle of a deleted widget finds null and not a dangling pointer. 0 stands for no
    // window, which is why a live widget must not get it.
    QCOMPARE(WidgetOfHandle(handle), nullptr);
    QCOMPARE(WindowHandleOf(nullptr), 0);
  }
};

QTEST_MAIN(CompanionsTest)
#include "companions_test.moc"
