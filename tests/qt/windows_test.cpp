// The copy, move and rename windows as real widgets: their layout, captions, keys and
// tab order, and the whole flow driven by keys and clicks on real files through the
// control's Copy, Move and Rename.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "fileops/file_op_window.h"
#include "fileops/file_rename_window.h"
#include "qt/folder_browser_dialog.h"
#include "qt/message_box_service.h"
#include "qt/qt_components.h"
#include "qt/qt_windows.h"
#include "songvane/memory_helper.h"
#include "songvane/qt/player_widget.h"
#include "support/fake_engine.h"
#include "test_support.h"

using namespace songvane;
using namespace songvane::qt;
using songvane::qttest::Click;
using songvane::qttest::Find;
using songvane::qttest::ModalDriver;
using songvane::qttest::TypeInto;

namespace {

// Records what the window tells its logic.
struct RecordingEvents : WindowEvents {
  void Activated() override { calls << "Activated"; }
  // Records the item's name and not its caption, in the same list as the other events, so a test
  // can check the order across all kinds.
  void ButtonClicked(const std::string& name) override { calls << QString::fromStdString(name); }
  void CloseBoxClicked() override { calls << "CloseBox"; }
  // Everything the window reported, oldest first.
  QStringList calls;
};

// Any name other than FileOpWindow gives the rename window, so a misspelt name in a data row is
// not noticed here.
WindowSpec SpecOf(const QString& window) {
  return window == "FileOpWindow" ? fileops::FileOpWindow::Spec()
                                  : fileops::FileRenameWindow::Spec();
}

}  // namespace

// The first half builds a WindowDialog from a window's spec with RecordingEvents in place of the
// real logic, and checks layout, flags, focus and which event a key produces. The second half
// calls Copy, Move and Rename on a widget with a loaded song and answers the windows through a
// ModalDriver, then checks the files, the widget's FileName and what the helper remembered. Qt
// Test runs init and cleanup around the cases of both halves, so each starts with fresh files and
// an empty helper.
class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Done once, before any case, so that the control's commands open real Qt windows.
  void initTestCase() { InstallQtWindowFactory(); }

  // An empty caption means that the text is not checked. Only label and button rows may give one,
  // as the test below reads the text of no other kind.
  void itemsSitWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<QString>("caption");
    // Twips / 15 at 96 dpi, rounded: 355 twips are 23.67 px, 1250 are 83.33 px.
    QTest::newRow("fileop staDesc") << "FileOpWindow"
                                    << "staDesc"
                                    << "QLabel" << QRect(8, 8, 257, 57) << "";
    QTest::newRow("fileop drpFolders") << "FileOpWindow"
                                       << "drpFolders"
                                       << "QComboBox" << QRect(8, 84, 261, 21) << "";
    QTest::newRow("fileop btnOK") << "FileOpWindow"
                                  << "btnOK"
                                  << "QPushButton" << QRect(284, 4, 85, 24) << "&OK";
    QTest::newRow("fileop btnCancel") << "FileOpWindow"
                                      << "btnCancel"
                                      << "QPushButton" << QRect(284, 36, 85, 24) << "&Cancel";
    QTest::newRow("fileop btnBrowse") << "FileOpWindow"
                                      << "btnBrowse"
                                      << "QPushButton" << QRect(284, 83, 85, 24) << "&Browse...";
    QTest::newRow("rename staDesc") << "FileRenameWindow"
                                    << "staDesc"
                                    << "QLabel" << QRect(8, 8, 257, 57)
                                    << "Please type in the new name and press OK when finished.";
    QTest::newRow("rename ediFileName") << "FileRenameWindow"
                                        << "ediFileName"
                                        << "QLineEdit" << QRect(8, 84, 261, 21) << "";
    QTest::newRow("rename btnOK") << "FileRenameWindow"
                                  << "btnOK"
                                  << "QPushButton" << QRect(284, 4, 85, 24) << "&OK";
    QTest::newRow("rename btnCancel") << "FileRenameWindow"
                                      << "btnCancel"
                                      << "QPushButton" << QRect(284, 36, 85, 24) << "&Cancel";
  }
  void itemsSitWhereTheLayoutPutsThem() {
    QFETCH(QString, window);
    QFETCH(QString, item);
    QFETCH(QString, kind);
    QFETCH(QRect, pixels);
    QFETCH(QString, caption);
    RecordingEvents events;
    WindowDialog dialog(SpecOf(window), events);
    // 5640 / 15 = 376 and 1635 / 15 = 109. size() is the area without the frame, so the window
    // manager's title bar does not matter.
    QCOMPARE(dialog.size(), QSize(376, 109));  // client 5640 x 1635 twips
    // Only direct children count: geometry() is relative to the parent, so for a nested widget it
    // could not be compared with the layout.
    QWidget* widget = dialog.findChild<QWidget*>(item, Qt::FindDirectChildrenOnly);
    QVERIFY(widget);
    // Compares the exact class name, so a subclass with its own name would fail here.
    QCOMPARE(QString(widget->metaObject()->className()), kind);
    QCOMPARE(widget->geometry(), pixels);
    if (!caption.isEmpty()) {
      const QString text = qobject_cast<QLabel*>(widget)
                               ? qobject_cast<QLabel*>(widget)->text()
                               : qobject_cast<QPushButton*>(widget)->text();
      QCOMPARE(text, caption);
    }
  }

  void windowsAreFixedDialogsWithTheirTitles_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::newRow("copy and move") << "FileOpWindow"
                                   << "File Operation";
    QTest::newRow("rename") << "FileRenameWindow"
                            << "Rename";
  }
  // The recorder is needed only because the dialog wants a listener; this case looks at the
  // finished window without showing it.
  void windowsAreFixedDialogsWithTheirTitles() {
    QFETCH(QString, window);
    QFETCH(QString, title);
    RecordingEvents events;
    WindowDialog dialog(SpecOf(window), events);
    QCOMPARE(dialog.windowTitle(), title);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what stops the user from resizing the window.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!dialog.windowIcon().isNull());
    // The default button is the one Enter presses from the edit field, which keysReachTheirButtons
    // depends on.
    QVERIFY(Find<QPushButton>(&dialog, "btnOK")->isDefault());
    QVERIFY(!Find<QPushButton>(&dialog, "btnCancel")->isDefault());
  }

  // The last name repeats the first, to show that Tab wraps around from the last button to the
  // edit field.
  void tabOrderStartsAtTheEditFieldAndFollowsTheButtons_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("copy and move")
        << "FileOpWindow"
        << QStringList{"drpFolders", "btnOK", "btnCancel", "btnBrowse", "drpFolders"};
    QTest::newRow("rename") << "FileRenameWindow"
                            << QStringList{"ediFileName", "btnOK", "btnCancel", "ediFileName"};
  }
  void tabOrderStartsAtTheEditFieldAndFollowsTheButtons() {
    QFETCH(QString, window);
    QFETCH(QStringList, order);
    RecordingEvents events;
    WindowDialog dialog(SpecOf(window), events);
    dialog.show();
    // Without an active window there is no focus widget, and the key clicks below would have no
    // target.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto focusedItem = [&] {
      QWidget* focus = QApplication::focusWidget();
      // The drop-down's edit field stands for the drop-down.
      while (focus && focus->parentWidget() != &dialog) focus = focus->parentWidget();
      return focus ? focus->objectName() : QString();
    };
    // The first entry is the focus the window sets by itself; each Tab adds one more, so the loop
    // starts at 1.
    QStringList seen{focusedItem()};
    for (int i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      seen << focusedItem();
    }
    QCOMPARE(seen, order);
    // value(0) gives an empty string when nothing was recorded, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(events.calls.value(0), QString("Activated"));
    // Moving the focus inside the window must not count as activating it again.
    QCOMPARE(events.calls.count("Activated"), 1);
  }

  // Return on the main keys and Enter on the keypad are different key codes in Qt, the latter sent
  // with the keypad modifier, so each is tried once.
  void keysReachTheirButtons_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("button");
    QTest::newRow("Enter in the drop-down: OK")
        << "FileOpWindow" << int(Qt::Key_Return) << 0 << "btnOK";
    QTest::newRow("Escape: Cancel") << "FileOpWindow" << int(Qt::Key_Escape) << 0 << "btnCancel";
    QTest::newRow("Alt+B: Browse")
        << "FileOpWindow" << int(Qt::Key_B) << int(Qt::AltModifier) << "btnBrowse";
    QTest::newRow("Alt+C: Cancel")
        << "FileOpWindow" << int(Qt::Key_C) << int(Qt::AltModifier) << "btnCancel";
    QTest::newRow("Enter in the text box: OK")
        << "FileRenameWindow" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "btnOK";
    QTest::newRow("rename Escape: Cancel")
        << "FileRenameWindow" << int(Qt::Key_Escape) << 0 << "btnCancel";
    QTest::newRow("Alt+O: OK") << "FileRenameWindow" << int(Qt::Key_O) << int(Qt::AltModifier)
                               << "btnOK";
  }
  void keysReachTheirButtons() {
    QFETCH(QString, window);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, button);
    RecordingEvents events;
    WindowDialog dialog(SpecOf(window), events);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Sent to the focused widget as real typing would be; Escape, Return and the Alt keys have to
    // find their way from there to the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A mnemonic presses its button after the button's short press animation.
    QTRY_VERIFY(events.calls.contains(button));
    // Exactly once: Enter passes through both the edit field and the default button and must not
    // press OK twice.
    QCOMPARE(events.calls.count(button), 1);
    QVERIFY(dialog.isVisible());  // only the logic closes the window
  }

  // The close box has its own event and must not pass as a press of Cancel. Unlike after a button,
  // the window goes away even though the recorder does nothing.
  void closeBoxIsReportedAndClosesTheWindow() {
    RecordingEvents events;
    WindowDialog dialog(SpecOf("FileRenameWindow"), events);
    dialog.show();
    dialog.close();
    QVERIFY(events.calls.contains("CloseBox"));
    QVERIFY(!events.calls.contains("btnCancel"));
    QVERIFY(!dialog.isVisible());
  }

  void dropDownEntriesLeaveTheEditTextAlone() {
    RecordingEvents events;
    auto window = QtWindowFactory().CreateWindow(fileops::FileOpWindow::Spec(), events);
    DropDownItem& folders = window->DropDown("drpFolders");
    folders.SetText("typed");
    // Both go in at index 0, so the second pushes the first down and the list is /a, /b. Removing
    // index 0 below then leaves /b.
    folders.InsertEntry(0, "/b");
    folders.InsertEntry(0, "/a");
    QCOMPARE(folders.Text(), std::string("typed"));
    folders.RemoveEntry(0);
    QCOMPARE(folders.EntryCount(), 1);
    QCOMPARE(folders.Entry(0), std::string("/b"));
    QCOMPARE(folders.Text(), std::string("typed"));
    // One entry is left, so 0 is the only valid index and 1 is already past the end.
    QVERIFY_THROWS_EXCEPTION(Error, folders.Entry(1));
    // Inserting at 3 into a list of one would leave a gap, so it is refused.
    QVERIFY_THROWS_EXCEPTION(Error, folders.InsertEntry(3, "x"));
    QVERIFY_THROWS_EXCEPTION(Error, window->Item("nothing"));
    // btnOK exists but is not a drop-down, so asking for it as one is an error just like asking
    // for an unknown name.
    QVERIFY_THROWS_EXCEPTION(Error, window->DropDown("btnOK"));
    QVERIFY(window->Handle() != 0);
  }

  // --- The whole flow through the control's commands, on real files ----------------

  void init() {
    fakeEngine_ = std::make_unique<fake::ScopedFakeEngine>();
    // The folder must be new each time because the cases move and rename the song on disk.
    dirHolder_ = std::make_unique<QTemporaryDir>();  // fresh files for every case
    QVERIFY(dirHolder_->isValid());
    // Paths are built as absolute ones from here, so they can be compared directly with what the
    // widget and the helper report.
    dir_ = QDir(dirHolder_->path());
    QVERIFY(dir_.mkpath("songs"));
    QVERIFY(dir_.mkpath("keep"));
    QVERIFY(dir_.mkpath("other"));
    song_ = dir_.absoluteFilePath("songs/a.xm");
    QVERIFY(qttest::WriteModule(song_));
    // A new helper has no remembered folders and no recorded file changes, which the refusal and
    // cancel cases rely on.
    helper_ = std::make_shared<MemoryHelper>();
    helper_->SetFadeoutTime(0);
    registry_ = ComponentRegistry();
    registry_.Register<Helper>(class_names::kHelper, [this] { return helper_; });
    RegisterQtComponents(registry_);
    widget_ = std::make_unique<PlayerWidget>(PlayerWidget::Mode::Run, nullptr, registry_);
    // Set before Load, so the song is loaded but not playing while its file is copied, moved or
    // renamed.
    widget_->setAutoPlay(false);
    QVERIFY(widget_->Load(song_));
  }
  // The widget goes first, as it uses the helper and the engine; the folder goes last, once
  // nothing has the song loaded.
  void cleanup() {
    widget_.reset();
    helper_.reset();
    fakeEngine_.reset();
    dirHolder_.reset();
  }

  void copyWithEnterGoesToTheFirstRememberedFolder() {
    const QString keep = dir_.absoluteFilePath("keep");
    // The order matters: the first remembered folder is the one the window offers in its edit
    // field.
    helper_->SetFolders({keep.toStdString(), dir_.absoluteFilePath("other").toStdString()});
    QString label, editText;
    ModalDriver driver;
    driver.Then("FileOpWindow", [&](QWidget* w) {
      // Copied out now, because the window's items cannot be relied on after Copy returns; the
      // texts are compared once the command is over.
      label = Find<QLabel>(w, "staDesc")->text();
      editText = Find<QComboBox>(w, "drpFolders")->currentText();
      QCOMPARE(Find<QComboBox>(w, "drpFolders")->count(), 2);
      // Nothing was typed, so Enter accepts the offered folder.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QVERIFY(widget_->Copy());
    QVERIFY(driver.Done());
    QCOMPARE(label, QString("Please select the folder where to copy the module \"a.xm\" to and "
                            "press OK when finished."));
    QCOMPARE(editText, keep);
    QVERIFY(QFile::exists(keep + "/a.xm"));
    QVERIFY(QFile::exists(song_));
    // A copy leaves the control on the original file, whereas a move takes it to the new path.
    QCOMPARE(widget_->FileName(), song_);
  }

  void moveToATypedFolderTakesTheNewPathAndRemembersIt() {
    helper_->SetFolders({dir_.absoluteFilePath("keep").toStdString()});
    const QString other = dir_.absoluteFilePath("other");
    QString label;
    ModalDriver driver;
    driver.Then("FileOpWindow", [&](QWidget* w) {
      label = Find<QLabel>(w, "staDesc")->text();
      // The typed folder is not among the remembered ones, so the window must take the text and
      // not only a list entry.
      TypeInto(Find<QComboBox>(w, "drpFolders"), other);
      Click(w, "btnOK");
    });
    QVERIFY(widget_->Move());
    QVERIFY(driver.Done());
    QVERIFY(label.contains("where to move the module"));
    QVERIFY(!QFile::exists(song_));
    QVERIFY(QFile::exists(other + "/a.xm"));
    QCOMPARE(widget_->FileName(), other + "/a.xm");
    // The folder just used moves to the front, ahead of keep, and so is the one offered next time.
    QCOMPARE(helper_->Folders(),
             (std::vector<std::string>{other.toStdString(),
                                       dir_.absoluteFilePath("keep").toStdString()}));
    QCOMPARE(helper_->FileChanges().size(), size_t(1));
  }

  // The click in the first step opens the browser and does not return until that closes, so the
  // second step runs while the first is still on the stack. The driver allows this because it
  // clears its pending flag before it runs an action. The third step matches the copy window again
  // once it is back on top.
  void browsingPutsTheChosenFolderInTheEditField() {
    const QString keep = dir_.absoluteFilePath("keep");
    QString afterBrowse;
    ModalDriver driver;
    driver.Then("FileOpWindow", [&](QWidget* w) { Click(w, "btnBrowse"); })
        .Then(FolderBrowserDialog::kObjectName,
              [&](QWidget* w) {
                // The step ran because the top window carries the browser's object name, which is
                // what justifies the unchecked cast.
                auto* browser = static_cast<FolderBrowserDialog*>(w);
                browser->SelectFolder(keep);
                // OK must become available through the selection alone, without a click in the
                // tree.
                QVERIFY(browser->OkEnabled());
                browser->accept();
              })
        .Then("FileOpWindow", [&](QWidget* w) {
          afterBrowse = Find<QComboBox>(w, "drpFolders")->currentText();
          Click(w, "btnOK");
        });
    QVERIFY(widget_->Copy());
    // On failure this names the window that was on top when the driver gave up.
    QVERIFY2(driver.Done(), qPrintable(driver.Unanswered()));
    QCOMPARE(afterBrowse, keep);
    QVERIFY(QFile::exists(keep + "/a.xm"));
  }

  void copyOntoAnExistingFileIsRefusedWithAMessage() {
    QString message;
    ModalDriver driver;
    driver
        .Then("FileOpWindow",
              [&](QWidget* w) {
                // songs is the folder the song already lies in, so the target is the song's own
                // path and therefore exists.
                TypeInto(Find<QComboBox>(w, "drpFolders"), dir_.absoluteFilePath("songs"));
                Click(w, "btnOK");
              })
        .Then(MessageBoxService::kObjectName, [&](QWidget* w) {
          message = qobject_cast<QMessageBox*>(w)->text();
          qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
        });
    // There is no third step: after the message the command ends by itself with false, unlike
    // Rename, which returns to its window.
    QVERIFY(!widget_->Copy());
    QVERIFY(driver.Done());
    QCOMPARE(message, "Unable to copy or move the file to the destination (" + song_ +
                          "), this file already exists. Please try again.");
    // A folder is remembered after a successful copy only; the helper started with none and must
    // still have none.
    QVERIFY(helper_->Folders().empty());
    QVERIFY(!QApplication::overrideCursor());  // the busy pointer is back to normal
  }

  void escapeCancelsAndChangesNothing_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("move") << "FileOpWindow";
    QTest::newRow("rename") << "FileRenameWindow";
  }
  void escapeCancelsAndChangesNothing() {
    QFETCH(QString, window);
    ModalDriver driver;
    driver.Then(window,
                [&](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    // Both commands return false when cancelled, and the outer negation covers whichever of the
    // two the row picks.
    QVERIFY(!(window == "FileOpWindow" ? widget_->Move() : widget_->Rename()));
    QVERIFY(driver.Done());
    QVERIFY(QFile::exists(song_));
    QCOMPARE(widget_->FileName(), song_);
    // The file and the name could look right after a change that was undone, so the helper must
    // not have been told of one either.
    QVERIFY(helper_->FileChanges().empty());
  }

  // Walks one window through a refusal and a second try: the unchanged name a.xm is refused
  // because that file exists, the message is closed, and the same window then takes b.xm. Rename
  // returns only after the third step, so its true result stands for the corrected name.
  void renameRefusesTheSameNameThenTakesACorrectedOne() {
    QString offered, refusal;
    bool focusInTextBox = false;
    ModalDriver driver;
    driver
        .Then("FileRenameWindow",
              [&](QWidget* w) {
                offered = Find<QLineEdit>(w, "ediFileName")->text();
                // Noted before the click, which may move the focus to the button.
                focusInTextBox = QApplication::focusWidget() == Find<QLineEdit>(w, "ediFileName");
                Click(w, "btnOK");
              })
        .Then(MessageBoxService::kObjectName,
              [&](QWidget* w) {
                refusal = qobject_cast<QMessageBox*>(w)->text();
                // Return presses the default button of the message box.
                QTest::keyClick(w, Qt::Key_Return);
              })
        .Then("FileRenameWindow", [&](QWidget* w) {
          TypeInto(Find<QLineEdit>(w, "ediFileName"), "b.xm");
          // Sent to the text box itself, so OK is reached through the default button and not by a
          // click.
          QTest::keyClick(Find<QLineEdit>(w, "ediFileName"), Qt::Key_Return);
        });
    QVERIFY(widget_->Rename());
    QVERIFY2(driver.Done(), qPrintable(driver.Unanswered()));
    QCOMPARE(offered, QString("a.xm"));
    QVERIFY(focusInTextBox);
    QCOMPARE(refusal, "This file already exist (" + song_ + "). Please try again.");
    const QString renamed = dir_.absoluteFilePath("songs/b.xm");
    QCOMPARE(widget_->FileName(), renamed);
    QVERIFY(QFile::exists(renamed));
    QVERIFY(!QFile::exists(song_));
  }

  void renameWithAnEmptyNameAsksForOne() {
    QString refusal;
    ModalDriver driver;
    driver
        .Then("FileRenameWindow",
              [&](QWidget* w) {
                // Typing an empty text still selects and deletes the old name, so the field is
                // really empty when OK is clicked.
                TypeInto(Find<QLineEdit>(w, "ediFileName"), "");
                Click(w, "btnOK");
              })
        .Then(MessageBoxService::kObjectName,
              [&](QWidget* w) {
                refusal = qobject_cast<QMessageBox*>(w)->text();
                qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
              })
        .Then("FileRenameWindow", [&](QWidget* w) { Click(w, "btnCancel"); });
    QVERIFY(!widget_->Rename());
    QVERIFY(driver.Done());
    QCOMPARE(refusal, QString("Please type in the new name of the file."));
    QVERIFY(QFile::exists(song_));
  }

 private:
  std::unique_ptr<fake::ScopedFakeEngine> fakeEngine_;
  std::unique_ptr<QTemporaryDir> dirHolder_;
  QDir dir_;
  QString song_;
  std::shared_ptr<MemoryHelper> helper_;
  ComponentRegistry registry_;
  // Declared last and so destroyed first, should cleanup not have released it already.
  std::unique_ptr<PlayerWidget> widget_;
};

QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
