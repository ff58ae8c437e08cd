#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>

#include "songvane/constants.h"
#include "songvane/qt/player_pictures.h"
#include "songvane/qt/property_bags.h"
#include "songvane/qt/window_handles.h"
#include "songvane/standard_helper.h"

using songvane::qt::PlayerWidget;

namespace {

constexpr const char* kOptions[] = {"AutoPlay", "AllowMultiOpen", "UnloadEngineOnClose",
                                    "DisplayLoadFailure", "DisplayInitFailure"};

songvane::StandardHelper* StandardHelperOf(PlayerWidget& player) {
  songvane::Player* native = player.player();
  return native ? dynamic_cast<songvane::StandardHelper*>(&native->GetHelper()) : nullptr;
}

}  // namespace

MainWindow::MainWindow() : player_(new PlayerWidget(this)) {
  setWindowTitle(QStringLiteral("Songvane"));
  setWindowIcon(songvane::qt::ToolboxIcon());
  // The saved options are the ones the control is restored from.
  QSettings settings;
  songvane::qt::SettingsPropertyBag bag(settings, QStringLiteral("Player"));
  player_->ReadProperties(bag);
  BuildForm();
  BuildMenus();
  ConnectEvents();
  RefreshSong();
  RefreshOptions();
  resize(760, 560);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildForm() {
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);

  title_ = new QLabel;
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  title_->setFont(big);
  title_->setObjectName(QStringLiteral("title"));
  file_ = new QLabel;
  file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  file_->setForegroundRole(QPalette::PlaceholderText);
  figures_ = new QLabel;
  figures_->setObjectName(QStringLiteral("figures"));
  figures_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  auto* song = new QHBoxLayout;
  auto* picture = new QLabel;
  picture->setPixmap(songvane::qt::DesignPicture());
  song->addWidget(picture, 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->addWidget(title_);
  words->addWidget(file_);
  words->addWidget(figures_);
  song->addLayout(words, 1);
  song->addWidget(player_);  // invisible at run time; it lives on the form all the same
  layout->addLayout(song);

  position_ = new QSlider(Qt::Horizontal);
  position_->setObjectName(QStringLiteral("position"));
  position_->setPageStep(1);
  position_->setTracking(false);
  connect(position_, &QSlider::sliderReleased, this,
          [this] { player_->SetPosition(position_->sliderPosition()); });
  connect(position_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove)
      QMetaObject::invokeMethod(
          this, [this] { player_->SetPosition(position_->sliderPosition()); },
          Qt::QueuedConnection);
  });
  layout->addWidget(position_);

  instruments_ = new QListWidget;
  instruments_->setObjectName(QStringLiteral("instruments"));
  playList_ = new QListWidget;
  playList_->setObjectName(QStringLiteral("playList"));
  connect(playList_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { LoadFromPlayList(playList_->row(item) + 1); });
  auto* instrumentBox = new QGroupBox(QStringLiteral("Instruments"));
  (new QVBoxLayout(instrumentBox))->addWidget(instruments_);
  auto* playListBox = new QGroupBox(QStringLiteral("Play list (double-click to load)"));
  (new QVBoxLayout(playListBox))->addWidget(playList_);

  log_ = new QPlainTextEdit;
  log_->setObjectName(QStringLiteral("eventLog"));
  log_->setReadOnly(true);
  log_->setMaximumBlockCount(1000);
  log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  logRows_ = new QCheckBox(QStringLiteral("Log &row changes"));
  auto* logBox = new QGroupBox(QStringLiteral("Events"));
  auto* logLayout = new QVBoxLayout(logBox);
  logLayout->addWidget(log_);
  logLayout->addWidget(logRows_);

  auto* lists = new QSplitter(Qt::Horizontal);
  lists->addWidget(instrumentBox);
  lists->addWidget(playListBox);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(lists);
  split->addWidget(logBox);
  split->setSizes({240, 200});
  layout->addWidget(split, 1);
  setCentralWidget(central);
  statusBar();
}

void MainWindow::BuildMenus() {
  QStyle* style = QApplication::style();
  auto add = [this](QMenu* menu, const QString& text, auto slot, QKeySequence keys = {},
                    QIcon icon = {}) {
    QAction* action = menu->addAction(icon, text);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* open = add(
      file, QStringLiteral("&Open..."),
      [this] {
        player_->ShowLoad(songvane::qt::WindowHandleOf(this));
        RefreshPlayList();  // a cancelled dialog empties the list as well
      },
      QKeySequence::Open, style->standardIcon(QStyle::SP_DialogOpenButton));
  file->addSeparator();
  add(file, QStringLiteral("&Copy to..."), [this] { player_->Copy(); });
  add(file, QStringLiteral("&Move to..."), [this] {
    if (player_->Move()) RefreshSong();
  });
  add(
      file, QStringLiteral("&Rename..."),
      [this] {
        if (player_->Rename()) RefreshSong();
      },
      QKeySequence(Qt::Key_F2));
  add(
      file, QStringLiteral("&Delete"),
      [this] {
        const QString name = QFileInfo(player_->FileName()).fileName();
        if (name.isEmpty()) return;
        if (QMessageBox::question(this, QStringLiteral("Delete"),
                                  QStringLiteral("Move \"%1\" to the trash?").arg(name)) !=
            QMessageBox::Yes)
          return;
        if (!player_->Delete())
          statusBar()->showMessage(
              QStringLiteral("\"%1\" could not be moved to the trash.").arg(name));
        RefreshSong();
      },
      QKeySequence::Delete);
  file->addSeparator();
  add(file, QStringLiteral("C&lose song"), [this] { player_->CloseModule(); });
  add(
      file, QStringLiteral("&Quit"), [this] { close(); }, QKeySequence::Quit);

  QMenu* play = menuBar()->addMenu(QStringLiteral("&Play"));
  QAction* playAction = add(
      play, QStringLiteral("&Play"), [this] { player_->Play(); }, QKeySequence(Qt::Key_Space),
      style->standardIcon(QStyle::SP_MediaPlay));
  QAction* pause = add(
      play, QStringLiteral("P&ause"), [this] { player_->Pause(); }, QKeySequence(Qt::Key_P),
      style->standardIcon(QStyle::SP_MediaPause));
  QAction* stop = add(
      play, QStringLiteral("&Stop"), [this] { player_->StopPlay(); }, QKeySequence(Qt::Key_S),
      style->standardIcon(QStyle::SP_MediaStop));
  play->addSeparator();
  QAction* rewind = add(
      play, QStringLiteral("&Back"), [this] { player_->Rewind(); }, QKeySequence(Qt::Key_Left),
      style->standardIcon(QStyle::SP_MediaSeekBackward));
  QAction* forward = add(
      play, QStringLiteral("&Forward"), [this] { player_->FastForward(); },
      QKeySequence(Qt::Key_Right), style->standardIcon(QStyle::SP_MediaSeekForward));
  play->addSeparator();
  QAction* previous = add(
      play, QStringLiteral("P&revious in list"),
      [this] {
        if (auto* p = player_->player()) LoadFromPlayList(p->FileList()->GetPrevious());
      },
      QKeySequence(Qt::CTRL | Qt::Key_Left), style->standardIcon(QStyle::SP_MediaSkipBackward));
  QAction* next = add(
      play, QStringLiteral("&Next in list"),
      [this] {
        if (auto* p = player_->player()) LoadFromPlayList(p->FileList()->GetNext());
      },
      QKeySequence(Qt::CTRL | Qt::Key_Right), style->standardIcon(QStyle::SP_MediaSkipForward));
  add(play, QStringLiteral("Ran&dom from list"), [this] {
    if (auto* p = player_->player()) LoadFromPlayList(p->FileList()->GetRandom());
  });

  QMenu* options = menuBar()->addMenu(QStringLiteral("&Settings"));
  add(options, QStringLiteral("&Configuration..."),
      [this] { player_->ShowConfig(songvane::sovaConfigAll); });
  QMenu* pages = options->addMenu(QStringLiteral("Configuration &page"));
  const QList<QPair<QString, int>> pageList{{"General", songvane::sovaConfigGeneral},
                                            {"Mixing", songvane::sovaConfigMixing},
                                            {"Buffer", songvane::sovaConfigBuffer},
                                            {"Volume", songvane::sovaConfigVolume},
                                            {"System volume", songvane::sovaConfigSystemVolume},
                                            {"Fade-out", songvane::sovaConfigFadeout},
                                            {"Designs", songvane::sovaConfigDesigns}};
  for (const auto& [text, value] : pageList) {
    const int page = value;
    add(pages, text + QStringLiteral("..."), [this, page] { player_->ShowConfig(page); });
  }
  options->addSeparator();
  for (const char* name : kOptions) {
    QAction* action = options->addAction(QString::fromLatin1(name));
    action->setCheckable(true);
    const QString key = QString::fromLatin1(name);
    connect(action, &QAction::toggled, this, [this, key](bool on) {
      if (player_->property(qPrintable(key)).toBool() != on)
        player_->setProperty(qPrintable(key), on);
    });
    optionActions_ << qMakePair(action, key);
  }

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  add(
      help, QStringLiteral("&Contents"), [this] { player_->ShowHelp(songvane::sovaHelpContents); },
      QKeySequence::HelpContents);
  add(help, QStringLiteral("&General"), [this] { player_->ShowHelp(songvane::sovaHelpGeneral); });
  add(help, QStringLiteral("&Using the player"),
      [this] { player_->ShowHelp(songvane::sovaHelpUsing); });
  add(help, QStringLiteral("&Designs"), [this] { player_->ShowHelp(songvane::sovaHelpDesigns); });
  help->addSeparator();
  add(help, QStringLiteral("&About Songvane"), [this] { player_->About(); });

  QToolBar* transport = addToolBar(QStringLiteral("Transport"));
  transport->setObjectName(QStringLiteral("transport"));
  transport->setMovable(false);
  transport->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (QAction* action : {open, previous, rewind, playAction, pause, stop, forward, next}) {
    if (action == playAction || action == next) transport->addSeparator();
    transport->addAction(action);
  }
  // Names without their mnemonics under the toolbar icons.
  for (QAction* action : transport->actions())
    if (!action->isSeparator()) action->setIconText(action->text().remove('&').remove("..."));
}

void MainWindow::ConnectEvents() {
  auto log = [this](const char* name) { return [this, name] { Log(QString::fromLatin1(name)); }; };
  connect(player_, &PlayerWidget::BeforeLoad, this, log("BeforeLoad"));
  connect(player_, &PlayerWidget::AfterLoad, this, [this] {
    Log("AfterLoad", player_->FileName());
    RefreshSong();
  });
  connect(player_, &PlayerWidget::BeforePlay, this, log("BeforePlay"));
  connect(player_, &PlayerWidget::AfterPlay, this, log("AfterPlay"));
  connect(player_, &PlayerWidget::BeforeStop, this, log("BeforeStop"));
  connect(player_, &PlayerWidget::AfterStop, this, [this] {
    Log("AfterStop");
    ShowFigures();
  });
  connect(player_, &PlayerWidget::BeforePause, this, log("BeforePause"));
  connect(player_, &PlayerWidget::AfterPause, this, log("AfterPause"));
  connect(player_, &PlayerWidget::BeforeClose, this, log("BeforeClose"));
  connect(player_, &PlayerWidget::AfterClose, this, [this] {
    Log("AfterClose");
    RefreshSong();
  });
  connect(player_, &PlayerWidget::BeforeFadeout, this, log("BeforeFadeout"));
  connect(player_, &PlayerWidget::AfterFadeout, this, log("AfterFadeout"));
  connect(player_, &PlayerWidget::ModuleRestart, this, log("ModuleRestart"));
  connect(player_, &PlayerWidget::InitFailed, this, log("InitFailed"));
  connect(player_, &PlayerWidget::PositionChange, this, [this](int& position) {
    Log("PositionChange", QString::number(position));
    if (!position_->isSliderDown()) position_->setValue(position);
    ShowFigures();
  });
  connect(player_, &PlayerWidget::PatternChange, this, [this](int& pattern) {
    Log("PatternChange", QString::number(pattern));
    ShowFigures();
  });
  connect(player_, &PlayerWidget::RowChange, this, [this](int& row) {
    if (logRows_->isChecked()) Log("RowChange", QString::number(row));
    ShowFigures();
  });
  connect(player_, &PlayerWidget::Failed, this,
          [this](int number, const QString& source, const QString& description) {
            Log("Failed", QStringLiteral("%1 (%2): %3").arg(number).arg(source, description));
            statusBar()->showMessage(description, 8000);
          });
  connect(player_, &PlayerWidget::PropertyChanged, this, [this](const QString& name) {
    Log("PropertyChanged", name);
    RefreshOptions();
  });
}

void MainWindow::Log(const QString& event, const QString& detail) {
  const QString line = QStringLiteral("%1  %2%3")
                           .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                event.leftJustified(16), detail);
  log_->appendPlainText(line);
  if (printEvents_) {
    fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    fflush(stdout);
  }
}

void MainWindow::RefreshSong() {
  const QString title = player_->Title().trimmed();
  const QString file = player_->FileName();
  title_->setText(!title.isEmpty()  ? title
                  : !file.isEmpty() ? QFileInfo(file).fileName()
                                    : QStringLiteral("No song loaded"));
  file_->setText(file.isEmpty() ? QStringLiteral("Open a module with File > Open (Ctrl+O).")
                                : file);
  setWindowTitle(file.isEmpty() ? QStringLiteral("Songvane")
                                : QStringLiteral("%1 - Songvane").arg(title_->text()));
  position_->setRange(player_->Length() > 0 ? 1 : 0, player_->Length());
  position_->setValue(player_->CurrentPosition());
  instruments_->clear();
  int number = 0;
  for (const QString& name : player_->InstrumentNames())
    instruments_->addItem(
        QStringLiteral("%1  %2").arg(++number, 2, 10, QLatin1Char('0')).arg(name));
  ShowFigures();
  RefreshPlayList();
}

void MainWindow::ShowFigures() {
  figures_->setText(QStringLiteral("Position %1 / %2   Pattern %3   Row %4   %5 channels")
                        .arg(player_->CurrentPosition(), 3)
                        .arg(player_->Length(), -3)
                        .arg(player_->CurrentPattern(), 3)
                        .arg(player_->CurrentRow(), 3)
                        .arg(player_->Channels()));
}

void MainWindow::RefreshPlayList() {
  const QStringList files = player_->FileListItems();
  playList_->clear();
  for (const QString& file : files) playList_->addItem(QFileInfo(file).fileName());
  const songvane::Player* native = player_->player();
  const int current = native ? native->FileList()->CurrentIndex() : 0;
  if (current >= 1 && current <= playList_->count()) playList_->setCurrentRow(current - 1);
}

void MainWindow::RefreshOptions() {
  for (const auto& [action, key] : optionActions_) {
    const QSignalBlocker block(action);
    action->setChecked(player_->property(qPrintable(key)).toBool());
  }
}

void MainWindow::LoadFromPlayList(int index) {
  songvane::Player* native = player_->player();
  if (!native || index < 1 || index > native->FileList()->Count()) return;
  player_->Load(QString::fromStdString(native->FileList()->Item(index)));
  RefreshPlayList();
}

void MainWindow::OpenFiles(const QStringList& files) {
  songvane::Player* native = player_->player();
  if (!native || files.isEmpty()) return;
  native->FileList()->Clear();
  for (const QString& file : files)
    native->FileList()->AddFile(QFileInfo(file).absoluteFilePath().toStdString());
  LoadFromPlayList(native->FileList()->GetNext());
}

void MainWindow::RequestLoad(const QString& file) {
  if (auto* helper = StandardHelperOf(*player_))
    helper->RequestLoad(QFileInfo(file).absoluteFilePath().toStdString());
  else
    player_->Load(QFileInfo(file).absoluteFilePath());
}

void MainWindow::UseSilentOutput() {
  if (auto* helper = StandardHelperOf(*player_)) helper->SetSessionOutputMode(1);
}

void MainWindow::SaveOptions() {
  QSettings settings;
  songvane::qt::SettingsPropertyBag bag(settings, QStringLiteral("Player"));
  try {
    player_->WriteProperties(bag);
  } catch (const songvane::Error& error) {
    statusBar()->showMessage(QString::fromStdString(error.Description()));
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  SaveOptions();
  event->accept();
}
