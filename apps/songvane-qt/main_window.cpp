/*
 * Builds the main window and joins the player widget, the playback controller, the play list and
 * the desktop features. Menus, sliders and keys call the controller, the queue or the player, and
 * their signals come back to the Refresh methods, which redraw from the current values. Files from
 * dialogs, drops and the command line meet in InsertFiles, by way of a background scan when a
 * folder is among them. player_ is the widget of the current song and changes during cross-fades,
 * so code that runs later must read it afresh. RestoreState and SaveState carry the list, time and
 * volume between runs.
 */
#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <utility>

#include "desktop_presence.h"
#include "level_meters.h"
#include "module_files.h"
#include "song_time.h"
#include "songvane/constants.h"
#include "songvane/qt/player_pictures.h"
#include "songvane/qt/property_bags.h"
#include "songvane/qt/window_handles.h"
#include "songvane/standard_helper.h"
#include "status_message_service.h"

namespace songvane_qt {

using songvane::qt::PlayerWidget;

namespace {

// The control's options in the Settings menu: the property, and what the menu says.
constexpr std::pair<const char*, const char*> kOptions[] = {
    {"AutoPlay", "&Play a song once it is loaded"},
    {"AllowMultiOpen", "Open several &files at once"},
    {"UnloadEngineOnClose", "Release the sound &device when no song is loaded"},
    {"DisplayLoadFailure", "Tell when a song does not &load"},
    {"DisplayInitFailure", "Tell when the sound device cannot be &opened"}};
// One seek step; the slider's page step is twice this, 10 s.
constexpr qint64 kSeekStepMs = 5000;
constexpr int kVolumeStep = 5;  // percent, for + and -
constexpr int kStatusMessageMs = 10000;

// Null when the widget has no Player yet or its helper is of another class, so callers test the
// result before they use it.
songvane::StandardHelper* StandardHelperOf(PlayerWidget& player) {
  songvane::Player* native = player.player();
  return native ? dynamic_cast<songvane::StandardHelper*>(&native->GetHelper()) : nullptr;
}

QString FormatTime(qint64 ms) { return FormatSongTime(ms); }

// Two crossing arrows, for desktops whose icon theme has no shuffle icon.
QIcon ShuffleIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The theme's text colour, read at the time of drawing, keeps the arrows visible on light and
  // dark desktops.
  painter.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 2.5, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
  QPainterPath down(QPointF(4, 9));
  down.cubicTo(16, 9, 16, 23, 27, 23);
  QPainterPath up(QPointF(4, 23));
  up.cubicTo(16, 23, 16, 9, 27, 9);
  painter.drawPath(down);
  painter.drawPath(up);
  // An arrow head at the right end of each curve: for y = 9 the stroke runs from (23, 5) over the
  // tip at (27.5, 9) to (23, 13).
  for (const double y : {9.0, 23.0})
    painter.drawPolyline(QPolygonF{QPointF(23, y - 4), QPointF(27.5, y), QPointF(23, y + 4)});
  return QIcon(pixmap);
}

// Every format the engine reads, in both cases (the dialog matches case-sensitively).
QString ModuleFilter() {
  QStringList patterns;
  for (const QString& extension : ModuleExtensionList())
    patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
  // Two filters in the form the file dialog expects, parted by two semicolons. An extension xm
  // adds "*.xm *.XM" to the first one.
  return QStringLiteral("Modules (") + patterns.join(u' ') + QStringLiteral(");;All files (*)");
}

// Adds an action that runs `slot` on `owner` to `menu`.
template <typename Slot>
QAction* AddAction(QObject* owner, QMenu* menu, const QString& text, Slot slot,
                   QKeySequence keys = {}, QIcon icon = {}) {
  // The owner is the context of the connection, so the slot is no longer called once the owner is
  // gone. Without keys or an icon the action simply has none.
  QAction* action = menu->addAction(icon, text);
  action->setShortcut(keys);
  QObject::connect(action, &QAction::triggered, owner, slot);
  return action;
}

}  // namespace

MainWindow::MainWindow() : MainWindow(Options{}) {}

// The order of the steps matters. The controller needs the widget, the menus need presence_ for
// its two actions, and ConnectEvents needs the labels, sliders and actions that BuildForm and
// BuildMenus make. The refresh calls come last because they write to those same widgets, and the
// volumeChanged signal would reach no slider before ConnectController has run.
MainWindow::MainWindow(Options options) : options_(std::move(options)) {
  // The control's messages go to the status bar: a file that does not load must not
  // stop the play list behind a modal box. Registered before the widget is made, so
  // that it takes this service while the other Qt companions are added where missing.
  // (The registry is the process's: a later player would report to this window, and
  // nothing once it is gone.)
  QPointer<MainWindow> self(this);
  songvane::ComponentRegistry::Global().Register<songvane::MessageService>(
      songvane::class_names::kMessageService, [self] {
        return std::make_shared<StatusMessageService>([self](const std::string& text) {
          if (!self) return;
          const QString shown = QString::fromStdString(text);
          // The controller hears of the message as well as the status bar. ShowStatus remembers
          // the text, which lets the loadFailed handler tell that the same message is on show
          // already.
          self->controller_->NoteControlMessage(shown);
          self->ShowStatus(shown);
        });
      });
  player_ = new PlayerWidget(this);
  controller_ = new PlaybackController(*player_, queue_, this);
  if (options_.statePath.isEmpty()) options_.statePath = StateFilePath();

  setWindowTitle(QStringLiteral("Songvane"));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("songvane-qt"), songvane::qt::ToolboxIcon()));
  setAcceptDrops(true);
  // The saved options are the ones the control is restored from.
  QSettings settings;
  // The group name must be the same here, in the spare factory and in SaveOptions, or the options
  // written at closing would not be found at the next start.
  songvane::qt::SettingsPropertyBag bag(settings, QStringLiteral("Player"));
  player_->ReadProperties(bag);
  // Made after setWindowIcon, because its constructor may show the tray icon at once and takes the
  // picture from this window.
  presence_ = new DesktopPresence(*this, *controller_, this);
  connect(presence_, &DesktopPresence::showWindowRequested, this, [this] {
    showNormal();
    raise();
    activateWindow();
  });
  connect(presence_, &DesktopPresence::quitRequested, this, [this] {
    // close() goes through closeEvent, which halts the music and saves; quit() then ends the event
    // loop whether or not closing the window did.
    close();
    QApplication::quit();
  });
  BuildForm();
  BuildMenus();
  ConnectEvents();
  emit controller_->volumeChanged();  // the slider shows the volume from the start
  RefreshSong();
  RefreshOptions();
  RefreshModes();
  SetCrossfade(0);  // off until a saved state says otherwise
  resize(900, 640);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildForm() {
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addLayout(BuildSongRow());
  layout->addLayout(BuildTimeRow());
  layout->addLayout(BuildControlsRow());
  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(BuildPlayListBox());
  split->addWidget(BuildSongTabs());
  // The list takes three parts of the extra width and the tabs two.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  layout->addWidget(split, 1);
  setCentralWidget(central);
  statusBar()->setObjectName(QStringLiteral("statusBar"));
  BuildScanProgress();

  tick_ = new QTimer(this);
  // Twenty refreshes a second. The timer is not started here: the statusChanged handler runs it
  // only while a song plays.
  tick_->setInterval(50);
  connect(tick_, &QTimer::timeout, this, [this] {
    RefreshTime();
    RefreshLevels();
  });
}

// The song: its picture, title, artist, file and figures.
QLayout* MainWindow::BuildSongRow() {
  title_ = new QLabel;
  QFont big = title_->font();
  // A 10 point font becomes 16 points, so the title grows with the desktop's own font size.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  title_->setFont(big);
  title_->setObjectName(QStringLiteral("title"));
  artist_ = new QLabel;
  artist_->setObjectName(QStringLiteral("artist"));
  file_ = new QLabel;
  file_->setObjectName(QStringLiteral("file"));
  // Lets the user select the path and copy it.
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
  words->addWidget(artist_);
  words->addWidget(file_);
  words->addWidget(figures_);
  song->addLayout(words, 1);
  song->addWidget(player_);  // invisible at run time; it lives on the form all the same
  return song;
}

// Time: elapsed, the seek slider by milliseconds, total.
QLayout* MainWindow::BuildTimeRow() {
  auto* time = new QHBoxLayout;
  elapsed_ = new QLabel(QStringLiteral("0:00"));
  elapsed_->setObjectName(QStringLiteral("elapsed"));
  total_ = new QLabel(QStringLiteral("0:00"));
  total_->setObjectName(QStringLiteral("total"));
  for (QLabel* label : {elapsed_, total_}) {
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Room for a time with hours from the start, so the slider between the labels does not jump
    // when 9:59 turns into 10:00.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")));
  }
  elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  seek_ = new QSlider(Qt::Horizontal);
  seek_->setObjectName(QStringLiteral("seek"));
  seek_->setAccessibleName(QStringLiteral("Position in the song"));
  seek_->setSingleStep(int(kSeekStepMs));
  seek_->setPageStep(int(kSeekStepMs * 2));
  seek_->setFocusPolicy(Qt::NoFocus);  // the arrows seek for the whole window
  // A drag seeks once, when the handle is let go; until then sliderMoved only shows the time under
  // the handle.
  connect(seek_, &QSlider::sliderReleased, this,
          [this] { controller_->SeekMs(seek_->sliderPosition()); });
  // Steps that are not a drag, such as a click beside the handle. SliderMove is left out because
  // the release handles drags. At this signal sliderPosition is new but the slider's value is not
  // yet, so the seek is queued and runs after the slider has finished the step.
  connect(seek_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove)
      QMetaObject::invokeMethod(
          this, [this] { controller_->SeekMs(seek_->sliderPosition()); }, Qt::QueuedConnection);
  });
  // Shows where the song would go on. RefreshTime leaves this label alone while the handle is
  // held, so the two do not fight over it.
  connect(seek_, &QSlider::sliderMoved, this,
          [this](int ms) { elapsed_->setText(FormatTime(ms)); });
  time->addWidget(elapsed_);
  time->addWidget(seek_, 1);
  time->addWidget(total_);
  return time;
}

// Subsong, volume, levels.
QLayout* MainWindow::BuildControlsRow() {
  auto* controls = new QHBoxLayout;
  controls->addWidget(new QLabel(QStringLiteral("Subsong:")));
  subsongs_ = new QComboBox;
  subsongs_->setObjectName(QStringLiteral("subsongs"));
  subsongs_->setFocusPolicy(Qt::NoFocus);
  subsongs_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated comes from the user's choice and not from setCurrentIndex, so RefreshSong can refill
  // the box without selecting a subsong.
  connect(subsongs_, &QComboBox::activated, this, [this](int index) {
    songvane::Player* native = player_->player();
    // Picking the entry that is current already must not start it over.
    if (!native || index == native->CurrentSubsong()) return;
    try {
      native->SelectSubsong(index);
    } catch (const songvane::Error& error) {
      ShowStatus(QString::fromStdString(error.Description()));
    }
    // A subsong has a length of its own, so the row in the play list gets the title and duration
    // again.
    queue_.SetInfo(queue_.Current(), player_->Title(), native->DurationMs());
    // The subsong was changed on the Player directly, past the controller. Its signals are raised
    // here so that those who listen to it, such as the tray tooltip and the time display, follow
    // the change.
    emit controller_->trackChanged();
    emit controller_->seeked(0);
    RefreshSong();
  });
  controls->addWidget(subsongs_);
  levels_ = new LevelMeters;
  controls->addWidget(levels_, 1);
  auto* volumeIcon = new QLabel;
  volumeIcon->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
  controls->addWidget(volumeIcon);
  volume_ = new QSlider(Qt::Horizontal);
  volume_->setObjectName(QStringLiteral("volume"));
  volume_->setAccessibleName(QStringLiteral("Volume"));
  volume_->setRange(0, 100);
  volume_->setFocusPolicy(Qt::NoFocus);
  volume_->setMaximumWidth(140);
  volumeText_ = new QLabel;
  // Wide enough for the longest text, so the row keeps its layout while the volume changes.
  volumeText_->setMinimumWidth(
      volumeText_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
  // The slider counts whole percent and the controller takes 0 to 1: 35 becomes 0.35. valueChanged
  // comes for setValue in code too, which is why the volumeChanged handler blocks it.
  connect(volume_, &QSlider::valueChanged, this,
          [this](int percent) { controller_->SetVolume(percent / 100.0); });
  controls->addWidget(volume_);
  controls->addWidget(volumeText_);
  return controls;
}

QWidget* MainWindow::BuildPlayListBox() {
  playList_ = new QTreeView;
  playList_->setObjectName(QStringLiteral("playList"));
  playList_->setModel(&queue_);
  playList_->setRootIsDecorated(false);
  // Lets the view measure one row and use its height for the rest, which matters in a list of
  // thousands.
  playList_->setUniformRowHeights(true);
  playList_->setAlternatingRowColors(true);
  playList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  playList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  playList_->setDragDropMode(QAbstractItemView::DragDrop);
  // A drag inside the list is meant to reorder it, so it moves rows and does not copy them.
  playList_->setDefaultDropAction(Qt::MoveAction);
  playList_->setDragEnabled(true);
  playList_->setAcceptDrops(true);
  playList_->setDropIndicatorShown(true);
  playList_->header()->setStretchLastSection(false);
  playList_->header()->setSectionResizeMode(PlayQueue::kTitle, QHeaderView::Stretch);
  playList_->header()->setSectionResizeMode(PlayQueue::kDuration, QHeaderView::ResizeToContents);
  playList_->header()->setSectionResizeMode(PlayQueue::kFile, QHeaderView::Interactive);
  playList_->header()->resizeSection(PlayQueue::kFile, 220);
  // Activation is a double click or Enter, or a single click on desktops set up that way. Only the
  // row number is needed, as the queue itself is the model.
  connect(playList_, &QTreeView::activated, this,
          [this](const QModelIndex& index) { controller_->PlayRow(index.row()); });
  auto* playListBox = new QGroupBox(QStringLiteral("Play list"));
  (new QVBoxLayout(playListBox))->addWidget(playList_);
  return playListBox;
}

// Instruments, message, events.
QWidget* MainWindow::BuildSongTabs() {
  instruments_ = new QListWidget;
  instruments_->setObjectName(QStringLiteral("instruments"));
  message_ = new QPlainTextEdit;
  message_->setObjectName(QStringLiteral("message"));
  message_->setReadOnly(true);
  message_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  log_ = new QPlainTextEdit;
  log_->setObjectName(QStringLiteral("eventLog"));
  log_->setReadOnly(true);
  // The oldest lines drop out beyond 1000, so a long session does not fill the memory with events.
  log_->setMaximumBlockCount(1000);
  log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Starts unticked: rows change many times a second and would push the other events out of the
  // log.
  logRows_ = new QCheckBox(QStringLiteral("Log &row changes"));
  auto* logPage = new QWidget;
  auto* logLayout = new QVBoxLayout(logPage);
  logLayout->setContentsMargins(0, 0, 0, 0);
  logLayout->addWidget(log_);
  logLayout->addWidget(logRows_);
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("songTabs"));
  tabs_->addTab(instruments_, QStringLiteral("&Instruments"));
  tabs_->addTab(message_, QStringLiteral("&Message"));
  tabs_->addTab(logPage, QStringLiteral("&Events"));
  return tabs_;
}

// While folders are searched: how far, and a way to stop.
void MainWindow::BuildScanProgress() {
  scanText_ = new QLabel;
  scanText_->setObjectName(QStringLiteral("scanProgress"));
  scanStop_ = new QPushButton(QStringLiteral("Stop searching"));
  scanStop_->setObjectName(QStringLiteral("scanStop"));
  statusBar()->addPermanentWidget(scanText_);
  statusBar()->addPermanentWidget(scanStop_);
  scanText_->hide();
  scanStop_->hide();
  // Stopping does not discard the search: the files found so far still reach InsertFiles through
  // the scan's callback.
  connect(scanStop_, &QPushButton::clicked, &scan_, &FolderScan::Stop);
  connect(&scan_, &FolderScan::busyChanged, this, [this](bool busy) {
    scanText_->setText(QStringLiteral("Looking for modules..."));
    scanText_->setVisible(busy);
    scanStop_->setVisible(busy);
  });
  connect(&scan_, &FolderScan::progress, this, [this](int found, const QString& folder) {
    // The count is filled in before the folder, so a folder with "%2" in its name is not taken for
    // a place to fill. A long path is shortened in its middle to 300 pixels, which keeps both its
    // start and its last folder readable.
    scanText_->setText(QStringLiteral("Looking for modules: %1 found, in %2")
                           .arg(found)
                           .arg(fontMetrics().elidedText(folder, Qt::ElideMiddle, 300)));
  });
}

void MainWindow::BuildMenus() {
  // Carries the actions that more than one place needs from the menu builders to the toolbar.
  // BuildTransportBar must therefore come after the menus; it also uses playPause_, repeatMenu_
  // and shuffle_, which BuildPlayMenu sets.
  MenuActions actions;
  BuildFileMenu(actions);
  BuildPlayMenu(actions);
  BuildListMenu(actions);
  BuildSettingsMenu();
  BuildHelpMenu();
  BuildTransportBar(actions);
  // Space plays even while the play list has the focus.
  for (QAction* action : {playPause_, actions.back, actions.forward, actions.remove})
    addAction(action);
}

void MainWindow::BuildFileMenu(MenuActions& actions) {
  QStyle* style = QApplication::style();
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  actions.open = AddAction(
      this, file, QStringLiteral("&Open..."), [this] { OpenFilesDialog(); }, QKeySequence::Open,
      style->standardIcon(QStyle::SP_DialogOpenButton));
  AddAction(
      this, file, QStringLiteral("Add &folder..."), [this] { AddFolderDialog(); },
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), style->standardIcon(QStyle::SP_DirOpenIcon));
  recentMenu_ = file->addMenu(QStringLiteral("&Recent"));
  recentMenu_->setObjectName(QStringLiteral("recentMenu"));
  file->addSeparator();
  // The control's file commands, on the song that plays.
  AddAction(this, file, QStringLiteral("&Copy to..."), [this] { player_->Copy(); });
  // The old path is read first, because after a move FileName gives the new one and the row in the
  // list could no longer be found. A false result means there is nothing to update.
  AddAction(this, file, QStringLiteral("&Move to..."), [this] {
    const QString old = player_->FileName();
    if (player_->Move()) AfterFileCommand(old);
  });
  AddAction(
      this, file, QStringLiteral("Re&name..."),
      [this] {
        // As for a move, the list still knows the song by its old path.
        const QString old = player_->FileName();
        if (player_->Rename()) AfterFileCommand(old);
      },
      QKeySequence(Qt::Key_F2));
  AddAction(
      this, file, QStringLiteral("Move to &trash..."),
      [this] {
        // Taken before the file goes, as both are needed afterwards: the name for a message, the
        // path to find the row. With no song loaded the name is empty and no question is asked.
        const QString path = player_->FileName();
        const QString name = QFileInfo(path).fileName();
        if (name.isEmpty()) return;
        if (QMessageBox::question(this, QStringLiteral("Move to trash"),
                                  QStringLiteral("Move \"%1\" to the trash?").arg(name)) !=
            QMessageBox::Yes)
          return;
        if (!player_->Delete()) {
          ShowStatus(QStringLiteral("\"%1\" could not be moved to the trash.").arg(name));
          return;
        }
        // The list must not keep an entry for a file that has gone. A song that was opened from
        // elsewhere has no row, and then nothing is removed.
        const int row = queue_.Paths().indexOf(path);
        if (row >= 0) queue_.Remove({row});
        RefreshSong();
      },
      QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  file->addSeparator();
  AddAction(this, file, QStringLiteral("C&lose song"), [this] { player_->CloseModule(); });
  AddAction(
      this, file, QStringLiteral("&Quit"), [this] { close(); }, QKeySequence::Quit);
}

void MainWindow::BuildPlayMenu(MenuActions& actions) {
  QStyle* style = QApplication::style();
  QMenu* play = menuBar()->addMenu(QStringLiteral("&Play"));
  // Kept as a member because the statusChanged handler swaps its text and icon between Play and
  // Pause, in the menu and the toolbar at once.
  playPause_ = AddAction(
      this, play, QStringLiteral("&Play"), [this] { controller_->PlayPause(); },
      QKeySequence(Qt::Key_Space), style->standardIcon(QStyle::SP_MediaPlay));
  playPause_->setObjectName(QStringLiteral("playPause"));
  actions.stop = AddAction(
      this, play, QStringLiteral("&Stop"), [this] { controller_->Stop(); }, QKeySequence(Qt::Key_S),
      style->standardIcon(QStyle::SP_MediaStop));
  play->addSeparator();
  actions.previous = AddAction(
      this, play, QStringLiteral("P&revious song"), [this] { controller_->Previous(); },
      QKeySequence(Qt::CTRL | Qt::Key_Left), style->standardIcon(QStyle::SP_MediaSkipBackward));
  actions.next = AddAction(
      this, play, QStringLiteral("&Next song"), [this] { controller_->Next(); },
      QKeySequence(Qt::CTRL | Qt::Key_Right), style->standardIcon(QStyle::SP_MediaSkipForward));
  play->addSeparator();
  actions.back = AddAction(
      this, play, QStringLiteral("&Back 5 s"), [this] { controller_->SeekBy(-kSeekStepMs); },
      QKeySequence(Qt::Key_Left), style->standardIcon(QStyle::SP_MediaSeekBackward));
  actions.forward = AddAction(
      this, play, QStringLiteral("&Forward 5 s"), [this] { controller_->SeekBy(kSeekStepMs); },
      QKeySequence(Qt::Key_Right), style->standardIcon(QStyle::SP_MediaSeekForward));
  // This and the next action move by positions of the module and not by milliseconds, so they ask
  // the player widget. The lambda captures the window and reads player_ when it runs, which gives
  // the widget of the current song even after a cross-fade.
  AddAction(
      this, play, QStringLiteral("Previous p&osition"), [this] { player_->Rewind(); },
      QKeySequence(Qt::Key_PageUp));
  AddAction(
      this, play, QStringLiteral("Next pos&ition"), [this] { player_->FastForward(); },
      QKeySequence(Qt::Key_PageDown));
  play->addSeparator();
  QAction* louder = AddAction(
      this, play, QStringLiteral("&Louder"), [this] { ChangeVolume(1); },
      QKeySequence(Qt::Key_Plus));
  // Replaces the single key set by AddAction. On many keyboards + is Shift and =, so the bare =
  // key counts as well.
  louder->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)});
  AddAction(
      this, play, QStringLiteral("&Quieter"), [this] { ChangeVolume(-1); },
      QKeySequence(Qt::Key_Minus));
  play->addSeparator();
  BuildRepeatMenu(play);
}

// Repeat off, all songs or this song, and shuffle.
void MainWindow::BuildRepeatMenu(QMenu* play) {
  repeatMenu_ = play->addMenu(QStringLiteral("Re&peat"));
  // An action group is exclusive by default: ticking one mode unticks the others.
  repeat_ = new QActionGroup(this);
  for (Repeat mode : {Repeat::Off, Repeat::All, Repeat::One}) {
    const QString text = mode == Repeat::Off   ? QStringLiteral("&Off")
                         : mode == Repeat::All ? QStringLiteral("&All songs")
                                               : QStringLiteral("&This song");
    QAction* action = repeatMenu_->addAction(text);
    action->setCheckable(true);
    action->setData(RepeatName(mode));
    repeat_->addAction(action);
    // triggered comes from the user and not from setChecked, so RefreshModes can tick the mode
    // without setting it in the queue again.
    connect(action, &QAction::triggered, this, [this, mode] { queue_.SetRepeat(mode); });
  }
  shuffle_ = play->addAction(QStringLiteral("S&huffle"));
  shuffle_->setCheckable(true);
  // toggled also comes from setChecked in code, unlike triggered above; RefreshModes blocks it for
  // that reason.
  connect(shuffle_, &QAction::toggled, this, [this](bool on) { queue_.SetShuffle(on); });
}

void MainWindow::BuildListMenu(MenuActions& actions) {
  QMenu* list = menuBar()->addMenu(QStringLiteral("&List"));
  actions.remove = AddAction(
      this, list, QStringLiteral("&Remove from list"), [this] { RemoveSelected(); },
      QKeySequence(Qt::Key_Delete));
  actions.remove->setShortcutContext(Qt::WindowShortcut);
  AddAction(this, list, QStringLiteral("&Clear list"), [this] {
    queue_.Clear();
    RefreshSong();
  });
}

void MainWindow::BuildSettingsMenu() {
  QMenu* options = menuBar()->addMenu(QStringLiteral("&Settings"));
  AddAction(this, options, QStringLiteral("&Configuration..."),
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
    // A plain copy for the lambda, since a structured binding cannot be captured before C++20.
    const int page = value;
    AddAction(this, pages, text + QStringLiteral("..."),
              [this, page] { player_->ShowConfig(page); });
  }
  QMenu* crossfade = options->addMenu(QStringLiteral("Cross-&fade"));
  crossfade_ = new QActionGroup(this);
  for (int ms : {0, 2000, 5000, 10000}) {
    QAction* action = crossfade->addAction(ms == 0 ? QStringLiteral("&Off")
                                                   : QStringLiteral("%1 s").arg(ms / 1000));
    action->setCheckable(true);
    // SetCrossfade compares this number of milliseconds with the controller's to find the entry to
    // tick. The label is made from the same value: 2000 reads "2 s".
    action->setData(ms);
    crossfade_->addAction(action);
    connect(action, &QAction::triggered, this, [this, ms] { SetCrossfade(ms); });
  }
  options->addSeparator();
  // These two actions belong to presence_, which also ticks and disables them; the menu only shows
  // them.
  options->addAction(presence_->TrayAction());
  options->addAction(presence_->NotificationsAction());
  options->addSeparator();
  for (const auto& [name, words] : kOptions) {
    QAction* action = options->addAction(QString::fromUtf8(words));
    action->setCheckable(true);
    const QString key = QString::fromLatin1(name);
    connect(action, &QAction::toggled, this, [this, key](bool on) {
      // Written only when it differs. The control answers a change with PropertyChanged, which
      // leads to RefreshOptions, and the test keeps an equal value from being set again.
      if (player_->property(qPrintable(key)).toBool() != on)
        player_->setProperty(qPrintable(key), on);
    });
    // The pairs let RefreshOptions read each property back into its action.
    optionActions_ << qMakePair(action, key);
  }
}

void MainWindow::BuildHelpMenu() {
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  AddAction(
      this, help, QStringLiteral("&Contents"),
      [this] { player_->ShowHelp(songvane::sovaHelpContents); }, QKeySequence::HelpContents);
  AddAction(this, help, QStringLiteral("&General"),
            [this] { player_->ShowHelp(songvane::sovaHelpGeneral); });
  AddAction(this, help, QStringLiteral("&Using the player"),
            [this] { player_->ShowHelp(songvane::sovaHelpUsing); });
  AddAction(this, help, QStringLiteral("&Designs"),
            [this] { player_->ShowHelp(songvane::sovaHelpDesigns); });
  help->addSeparator();
  AddAction(this, help, QStringLiteral("&About Songvane"), [this] { player_->About(); });
}

void MainWindow::BuildTransportBar(const MenuActions& actions) {
  QStyle* style = QApplication::style();
  QToolBar* transport = addToolBar(QStringLiteral("Transport"));
  transport->setObjectName(QStringLiteral("transport"));
  transport->setMovable(false);
  transport->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (QAction* action : {actions.open, actions.previous, actions.back, playPause_, actions.stop,
                          actions.forward, actions.next}) {
    if (action == actions.previous) transport->addSeparator();
    // The very actions of the menus, so a new text, icon or tick made in one place shows in both.
    transport->addAction(action);
  }
  transport->addSeparator();
  repeatMenu_->menuAction()->setIcon(style->standardIcon(QStyle::SP_BrowserReload));
  transport->addAction(repeatMenu_->menuAction());
  // A click on the button has to open the menu at once, as the menu's own action does nothing when
  // it is triggered.
  if (auto* button =
          qobject_cast<QToolButton*>(transport->widgetForAction(repeatMenu_->menuAction())))
    button->setPopupMode(QToolButton::InstantPopup);
  // The theme's icon where there is one, and the drawn arrows otherwise.
  shuffle_->setIcon(QIcon::fromTheme(QStringLiteral("media-playlist-shuffle"), ShuffleIcon()));
  transport->addAction(shuffle_);
  // Names without their mnemonics under the toolbar icons.
  for (QAction* action : transport->actions())
    if (!action->isSeparator() && action != repeatMenu_->menuAction())
      action->setIconText(action->text().remove('&').remove("..."));
}

// Runs once for the first widget and again for a spare. Both stay connected, and each handler
// compares its widget with player_ at the moment of the signal. When a cross-fade swaps player_,
// the log and the display change over without any reconnecting.
void MainWindow::ConnectPlayer(PlayerWidget* w) {
  // Only the Player of the current song speaks to the window (the other one fades out).
  auto log = [this, w](const char* name) {
    // The name is kept as a bare pointer, so callers must pass string literals, which outlive the
    // connection.
    return [this, w, name] {
      if (w == player_) Log(QString::fromLatin1(name));
    };
  };
  connect(w, &PlayerWidget::BeforeLoad, this, log("BeforeLoad"));
  connect(w, &PlayerWidget::AfterLoad, this, [this, w] {
    if (w != player_) return;
    Log("AfterLoad", player_->FileName());
    RefreshSong();
  });
  connect(w, &PlayerWidget::BeforePlay, this, log("BeforePlay"));
  connect(w, &PlayerWidget::AfterPlay, this, log("AfterPlay"));
  connect(w, &PlayerWidget::BeforeStop, this, log("BeforeStop"));
  connect(w, &PlayerWidget::AfterStop, this, [this, w] {
    if (w != player_) return;
    Log("AfterStop");
    ShowFigures();
  });
  connect(w, &PlayerWidget::BeforePause, this, log("BeforePause"));
  connect(w, &PlayerWidget::AfterPause, this, log("AfterPause"));
  connect(w, &PlayerWidget::BeforeClose, this, log("BeforeClose"));
  connect(w, &PlayerWidget::AfterClose, this, [this, w] {
    if (w != player_) return;
    Log("AfterClose");
    RefreshSong();
  });
  connect(w, &PlayerWidget::BeforeFadeout, this, log("BeforeFadeout"));
  connect(w, &PlayerWidget::AfterFadeout, this, log("AfterFadeout"));
  connect(w, &PlayerWidget::ModuleRestart, this, log("ModuleRestart"));
  connect(w, &PlayerWidget::InitFailed, this, log("InitFailed"));
  connect(w, &PlayerWidget::PositionChange, this, [this, w](int& position) {
    if (w != player_) return;
    Log("PositionChange", QString::number(position));
    ShowFigures();
  });
  connect(w, &PlayerWidget::PatternChange, this, [this, w](int& pattern) {
    if (w != player_) return;
    Log("PatternChange", QString::number(pattern));
    ShowFigures();
  });
  connect(w, &PlayerWidget::RowChange, this, [this, w](int& row) {
    if (w != player_) return;
    // The tick box governs the log alone; the figures follow each row either way.
    if (logRows_->isChecked()) Log("RowChange", QString::number(row));
    ShowFigures();
  });
  connect(w, &PlayerWidget::Failed, this,
          [this, w](int number, const QString& source, const QString& description) {
            if (w != player_) return;
            // Source and description go in with one call, so a "%3" inside the source text is not
            // replaced by the description.
            Log("Failed", QStringLiteral("%1 (%2): %3").arg(number).arg(source, description));
            ShowStatus(description);
          });
  connect(w, &PlayerWidget::PropertyChanged, this, [this, w](const QString& name) {
    if (w != player_) return;
    Log("PropertyChanged", name);
    RefreshOptions();
  });
}

void MainWindow::ConnectEvents() {
  ConnectPlayer(player_);
  ConnectController();
  ConnectQueue();
  // The session's end may ask for the state without closing the window, and aboutToQuit covers an
  // exit that does not pass through closeEvent. The state can be written several times in one run;
  // each write takes the values of that moment.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SaveState(); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { SaveState(); });
}

// The window follows the controller: play-pause, time, song, volume, recent files.
void MainWindow::ConnectController() {
  connect(controller_, &PlaybackController::statusChanged, this, [this] {
    const bool playing = controller_->CurrentStatus() == PlaybackController::Status::Playing;
    playPause_->setText(playing ? QStringLiteral("P&ause") : QStringLiteral("&Play"));
    playPause_->setIconText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    playPause_->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    // The timer costs nothing while no song plays. The two refreshes after it bring the display to
    // its final state, since no tick will come: the time heard stays and the meters fall to zero.
    if (playing)
      tick_->start();
    else
      tick_->stop();
    RefreshTime();
    RefreshLevels();
  });
  connect(controller_, &PlaybackController::trackChanged, this, [this] { RefreshSong(); });
  // player_ must change before RefreshSong, which reads the title, instruments and figures through
  // it. From here on the handlers in ConnectPlayer listen to the new widget and ignore the old
  // one.
  connect(controller_, &PlaybackController::activeChanged, this, [this](PlayerWidget* active) {
    player_ = active;
    RefreshSong();
  });
  controller_->SetSpareFactory([this] {
    // The second Player, for cross-fades: the same options and output as the first.
    auto* spare = new PlayerWidget(this);
    QSettings settings;
    songvane::qt::SettingsPropertyBag bag(settings, QStringLiteral("Player"));
    spare->ReadProperties(bag);
    spare->setVisible(false);
    // Read when the spare is made and not when the factory is set, because UseSilentOutput is
    // called after the constructor. Without this a cross-fade in a silent run would be heard.
    if (silent_)
      if (auto* helper = StandardHelperOf(*spare)) helper->SetSessionOutputMode(1);
    ConnectPlayer(spare);
    return spare;
  });
  connect(controller_, &PlaybackController::seeked, this, [this] { RefreshTime(); });
  connect(controller_, &PlaybackController::volumeChanged, this, [this] {
    // Rounded and not cut off: 0.29 times 100 is 28.999... in double arithmetic and would show as
    // 28.
    const int percent = int(std::lround(controller_->Volume() * 100));
    if (volume_->value() != percent) {
      // Without the block the slider would send its whole percent back to SetVolume, and a volume
      // of 0.333 set elsewhere would turn into 0.33.
      const QSignalBlocker block(volume_);
      volume_->setValue(percent);
    }
    volumeText_->setText(QStringLiteral("%1 %").arg(percent));
  });
  connect(controller_, &PlaybackController::loadFailed, this,
          [this](const QString& file, const QString& message) {
            // Logged in each case, even when the status bar is left as it is.
            Log("LoadFailed", file);
            // The control's own message is in the status bar already.
            if (lastStatus_ != message) ShowStatus(message);
          });
  connect(controller_, &PlaybackController::songStarted, this, [this](const QString& file) {
    // state_.recent is changed in place, so the next SaveState writes it without further steps.
    NoteRecent(state_.recent, file);
    RefreshRecent();
  });
}

// The play list's modes, its new rows (probed for their titles) and drops.
void MainWindow::ConnectQueue() {
  connect(&queue_, &PlayQueue::modeChanged, this, &MainWindow::RefreshModes);
  connect(&queue_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { ProbeNewRows(first, last); });
  // A reset names no range of rows, so the whole list is gone through. ProbeNewRows skips the rows
  // whose length is known.
  connect(&queue_, &QAbstractItemModel::modelReset, this, [this] {
    if (queue_.Count() > 0) ProbeNewRows(0, queue_.Count() - 1);
  });
  // The queue takes drops on the list but leaves them to the window, which knows how to search
  // folders without holding up the GUI.
  queue_.SetDropHandler([this](const QStringList& paths, int row) { DropPaths(paths, row); });
  // InsertFiles raises this signal once the dropped files are in the list, after the search if
  // folders were among them.
  connect(&queue_, &PlayQueue::filesDropped, this, [this](int row, int count) {
    ShowStatus(QStringLiteral("Added %1 file(s).").arg(count));
    // A drop on an idle player starts it.
    if (controller_->CurrentStatus() == PlaybackController::Status::Stopped &&
        !controller_->TrackId())
      controller_->PlayRow(row);
  });
  connect(&probe_, &SongProbe::probed, this,
          [this](quint64 id, const QString& title, qint64 durationMs, bool ok) {
            // The probe answers later, when rows may have been moved or removed, so the id is
            // looked up anew; a negative row means the entry has gone. The current track is left
            // out, or a late answer could overwrite what was set from the player itself, such as
            // the length of a chosen subsong.
            const int row = queue_.RowOfId(id);
            if (row >= 0 && ok && id != controller_->TrackId())
              queue_.SetInfo(row, title, durationMs);
          });
}

void MainWindow::ProbeNewRows(int first, int last) {
  // A negative duration marks a row whose length is not known yet. The test against Count() guards
  // the loop should the list be shorter than the range given.
  for (int row = first; row <= last && row < queue_.Count(); ++row)
    if (queue_.At(row).durationMs < 0) probe_.Request(queue_.At(row).id, queue_.At(row).path);
}

void MainWindow::Log(const QString& event, const QString& detail) {
  // The event is padded to 16 characters so that the details line up: AfterLoad has 9 letters and
  // gets 7 blanks.
  const QString line = QStringLiteral("%1  %2%3")
                           .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                                event.leftJustified(16), detail);
  log_->appendPlainText(line);
  if (printEvents_) {
    // Flushed after every line, so a program that reads the output through a pipe sees an event
    // when it happens and not when a buffer fills.
    fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    fflush(stdout);
  }
}

void MainWindow::ShowStatus(const QString& text) {
  // Stays after the bar has cleared the text; the loadFailed handler compares with it.
  lastStatus_ = text;
  statusBar()->showMessage(text, kStatusMessageMs);
}

void MainWindow::RefreshSong() {
  // Either sign will do: a track of the controller, or a file in the player widget that the
  // controller has no track for.
  const bool loaded = controller_->TrackId() != 0 || !player_->FileName().isEmpty();
  const QString file = player_->FileName();
  title_->setText(loaded ? controller_->Title() : QStringLiteral("No song loaded"));
  const QString artist = controller_->Artist();
  artist_->setText(artist);
  artist_->setVisible(!artist.isEmpty());
  file_->setText(file.isEmpty()
                     ? QStringLiteral("Drop files or folders here, or open them with File > Open "
                                      "(Ctrl+O).")
                     : file);
  setWindowTitle(file.isEmpty() ? QStringLiteral("Songvane")
                                : QStringLiteral("%1 - Songvane").arg(title_->text()));
  instruments_->clear();
  int number = 0;
  // Counted from 1 and padded to two digits, so the seventh reads "07".
  for (const QString& name : player_->InstrumentNames())
    instruments_->addItem(
        QStringLiteral("%1  %2").arg(++number, 2, 10, QLatin1Char('0')).arg(name));
  songvane::Player* native = player_->player();
  // There may be no Player at all, or one without a song. The message and the subsongs are asked
  // for only when a song is loaded, and otherwise stay empty.
  const bool isLoaded = native && native->IsLoaded();
  message_->setPlainText(isLoaded ? QString::fromStdString(native->Message()) : QString());
  subsongs_->clear();
  if (isLoaded) {
    int index = 0;
    for (const std::string& name : native->SubsongNames()) {
      // The Player counts subsongs from 0 and the box shows them from 1: index 0 with the name
      // Intro reads "1  Intro". A name of blanks alone leaves just the number.
      const QString shown = QString::fromStdString(name).trimmed();
      subsongs_->addItem(shown.isEmpty() ? QStringLiteral("%1").arg(index + 1)
                                         : QStringLiteral("%1  %2").arg(index + 1).arg(shown));
      ++index;
    }
    subsongs_->setCurrentIndex(native->CurrentSubsong());
  }
  // With one subsong or none there is nothing to choose.
  subsongs_->setEnabled(subsongs_->count() > 1);
  figures_->setVisible(isLoaded);
  ShowFigures();
  RefreshTime();
  RefreshLevels();
  // Brings the current song into view; a negative value means that the list has none.
  if (queue_.Current() >= 0) playList_->scrollTo(queue_.index(queue_.Current(), 0));
}

void MainWindow::RefreshTime() {
  const qint64 duration = controller_->DurationMs();
  const qint64 position = controller_->PositionMs();
  // While the handle is held it belongs to the user. A tick every 50 ms would otherwise pull it
  // back to the playing position and overwrite the time shown for the drag.
  if (!seek_->isSliderDown()) {
    const QSignalBlocker block(seek_);
    // A slider holds int while times are qint64, so both values are capped; the largest int is
    // about 24.8 days in milliseconds. The range comes before the value, because setValue clamps
    // to the range in force and a new, longer song would be cut to the old one's end.
    seek_->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
    seek_->setValue(int(std::min<qint64>(position, seek_->maximum())));
    elapsed_->setText(FormatTime(position));
  }
  // Without a length there is no scale to seek on.
  seek_->setEnabled(duration > 0);
  total_->setText(FormatTime(duration));
}

void MainWindow::RefreshLevels() {
  songvane::Player* native = player_->player();
  if (!native || native->State() != songvane::PlayState::Playing) {
    // Paused and stopped songs show empty bars, not the last levels heard. The channel count is
    // held at 0 or above, as a vector cannot have a negative size.
    levels_->SetLevels(QVector<float>(std::max(0, player_->Channels()), 0.0f), 0, 0);
    return;
  }
  QVector<float> channels(std::max(0, player_->Channels()));
  // The Player fills at most as many values as there is room for and returns how many it wrote;
  // the resize drops the entries it left untouched.
  const std::size_t written = native->ChannelLevels(channels.data(), channels.size());
  channels.resize(int(written));
  float left = 0, right = 0;
  native->MasterLevels(left, right);
  levels_->SetLevels(channels, left, right);
}

void MainWindow::ShowFigures() {
  // Fixed widths and the fixed font keep the line still while the numbers run. The -3 aligns the
  // length to the left, so position 7 of 32 reads "  7 / 32 ".
  figures_->setText(QStringLiteral("Position %1 / %2   Pattern %3   Row %4   %5 channels")
                        .arg(player_->CurrentPosition(), 3)
                        .arg(player_->Length(), -3)
                        .arg(player_->CurrentPattern(), 3)
                        .arg(player_->CurrentRow(), 3)
                        .arg(player_->Channels()));
}

void MainWindow::RefreshOptions() {
  for (const auto& [action, key] : optionActions_) {
    // The value comes from the control here, so toggled must not carry it back there.
    const QSignalBlocker block(action);
    action->setChecked(player_->property(qPrintable(key)).toBool());
  }
}

void MainWindow::RefreshModes() {
  // Each action holds the name of its mode from BuildRepeatMenu, and the one that matches the
  // queue's mode is ticked. This also runs for changes made outside the menu, since modeChanged
  // leads here.
  for (QAction* action : repeat_->actions())
    action->setChecked(action->data().toString() == RepeatName(queue_.RepeatMode()));
  const QSignalBlocker block(shuffle_);
  shuffle_->setChecked(queue_.Shuffle());
  const Repeat mode = queue_.RepeatMode();
  repeatMenu_->menuAction()->setIconText(mode == Repeat::Off   ? QStringLiteral("Repeat off")
                                         : mode == Repeat::All ? QStringLiteral("Repeat all")
                                                               : QStringLiteral("Repeat one"));
}

void MainWindow::SetCrossfade(int ms) {
  controller_->SetCrossfadeMs(ms);
  // Read back from the controller, so the saved state and the ticked entry show what it kept and
  // not what was asked.
  state_.crossfadeMs = controller_->CrossfadeMs();
  for (QAction* action : crossfade_->actions())
    action->setChecked(action->data().toInt() == controller_->CrossfadeMs());
}

void MainWindow::RefreshRecent() {
  recentMenu_->clear();
  for (const QString& file : state_.recent) {
    QAction* action = recentMenu_->addAction(QFileInfo(file).fileName());
    action->setToolTip(file);
    action->setData(file);
    connect(action, &QAction::triggered, this, [this, file] {
      // A song still in the list plays from its row, so a second entry for it is not made.
      const int row = queue_.Paths().indexOf(file);
      if (row >= 0)
        controller_->PlayRow(row);
      else
        AddFiles({file}, true);
    });
  }
  // A disabled entry tells that the menu is empty on purpose.
  if (state_.recent.isEmpty()) recentMenu_->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

void MainWindow::AddFiles(const QStringList& paths, bool playFirst) {
  if (paths.isEmpty()) return;
  // A search through folders may take long and runs on the scan's thread, with the files inserted
  // when it ends. Plain files are dealt with at once, before this method returns.
  if (AnyFolder(paths)) {
    scan_.Start(paths, true, [this, playFirst](const QStringList& files) {
      InsertFiles(files, -1, playFirst, false);
    });
    return;
  }
  InsertFiles(ExpandToModules(paths, true), -1, playFirst, false);
}

void MainWindow::InsertFiles(const QStringList& files, int row, bool playFirst, bool dropped) {
  if (files.isEmpty()) {
    ShowStatus(dropped ? QStringLiteral("No module files in what was dropped.")
                       : QStringLiteral("No module files found."));
    return;
  }
  // Paths already listed are skipped, and so are repeats within the files given, because each new
  // path joins the known ones. With b in the list, the files a and b insert only a and report 1
  // added and 1 present.
  const QStringList listed = queue_.Paths();
  QSet<QString> known(listed.begin(), listed.end());
  QStringList fresh;
  for (const QString& file : files)
    if (!known.contains(file)) {
      fresh << file;
      known.insert(file);
    }
  // Gives the row of the first new entry, or a negative number when there was none to insert; a
  // row of -1 asks for the end of the list.
  const int first = queue_.Insert(fresh, row);
  if (fresh.size() < files.size())
    ShowStatus(QStringLiteral("Added %1 file(s); %2 were in the list already.")
                   .arg(fresh.size())
                   .arg(files.size() - fresh.size()));
  if (dropped) {
    // The handler of this signal shows how many came in and starts the first of them if the player
    // is idle. Nothing is raised when all the files were known.
    if (first >= 0) emit queue_.filesDropped(first, int(fresh.size()));
    return;
  }
  if (playFirst) {
    // Looked up by path and not taken from the inserted row: the first file may have been in the
    // list before, and then its old entry is the one to play.
    const int play = queue_.Paths().indexOf(files.first());
    if (play >= 0) controller_->PlayRow(play);
  }
}

void MainWindow::DropPaths(const QStringList& paths, int row) {
  if (!AnyFolder(paths)) {
    InsertFiles(ExpandToModules(paths, false), row, false, true);
    return;
  }
  // The row is found again when the search ends: entries may have moved meanwhile.
  const quint64 before = row >= 0 && row < queue_.Count() ? queue_.At(row).id : 0;
  scan_.Start(paths, false, [this, before](const QStringList& files) {
    // An id of 0 stands for a drop at the end of the list. Otherwise the files go before the entry
    // that was under the drop: if that was row 3 and a row above it has since been removed, they
    // go in at 2.
    InsertFiles(files, before ? queue_.RowOfId(before) : -1, false, true);
  });
}

void MainWindow::OpenFilesDialog() {
  QSettings settings;
  const QStringList files =
      QFileDialog::getOpenFileNames(this, QStringLiteral("Open modules"),
                                    settings.value("Window/openFolder").toString(), ModuleFilter());
  if (files.isEmpty()) return;
  // Shared with the folder dialog, so each opens where the other was last used. A cancelled dialog
  // returns earlier and leaves it as it was.
  settings.setValue("Window/openFolder", QFileInfo(files.first()).absolutePath());
  AddFiles(files, true);
}

void MainWindow::AddFolderDialog() {
  QSettings settings;
  const QString folder =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Add a folder of modules"),
                                        settings.value("Window/openFolder").toString());
  if (folder.isEmpty()) return;
  settings.setValue("Window/openFolder", folder);
  // Asked before the search starts, so the choice to play depends on the moment the user added the
  // folder and not on what happens while it is searched.
  const bool idle = !controller_->TrackId();
  AddFiles({folder}, idle);
}

void MainWindow::RemoveSelected() {
  QList<int> rows;
  // The rows are collected first and removed in one call, as removing them one by one would shift
  // the numbers of those below. With nothing selected the row with the keyboard focus is taken.
  for (const QModelIndex& index : playList_->selectionModel()->selectedRows()) rows << index.row();
  if (rows.isEmpty() && playList_->currentIndex().isValid())
    rows << playList_->currentIndex().row();
  queue_.Remove(rows);
}

void MainWindow::ChangeVolume(int steps) {
  // Works in whole percent, so repeated steps do not gather rounding errors. From 0.33 one step up
  // gives 38 and sets 0.38; from 98 it gives 103, which is held at 100.
  const int percent = int(std::lround(controller_->Volume() * 100)) + steps * kVolumeStep;
  controller_->SetVolume(std::clamp(percent, 0, 100) / 100.0);
}

void MainWindow::AfterFileCommand(const QString& oldPath) {
  // Keeps the entry in its place and points it to the new file. A song that is not in the list has
  // no row, and only the display is refreshed.
  const int row = queue_.Paths().indexOf(oldPath);
  if (row >= 0) queue_.SetPath(row, player_->FileName());
  RefreshSong();
}

// Called before the files of the command line are added, so that they join the restored list. The
// list must be read before Current() is asked, since the current row comes with it, and the saved
// time is used only if there is such a row.
void MainWindow::RestoreState() {
  if (!options_.keepState) return;
  state_ = LoadState(options_.statePath);
  SetCrossfade(state_.crossfadeMs);
  controller_->SetVolume(state_.volume);
  // Raised by hand so that the slider and its text show the restored volume.
  emit controller_->volumeChanged();
  queue_.FromJson(state_.playList);
  RefreshRecent();
  if (queue_.Current() >= 0) controller_->Restore(queue_.Current(), state_.positionMs, false);
}

void MainWindow::SaveState() {
  if (!options_.keepState) return;
  // The recent files and the cross-fade are up to date in state_ already, so just the values that
  // change during play are gathered here. Without a track the time is saved as 0.
  state_.playList = queue_.ToJson();
  state_.positionMs = controller_->TrackId() ? controller_->PositionMs() : 0;
  state_.volume = controller_->Volume();
  // The namespace is spelled out because the method's own name would hide the function that writes
  // the file. A failure goes to stderr, as the window may be closing and could not show it.
  if (!songvane_qt::SaveState(state_, options_.statePath))
    fprintf(stderr, "songvane-qt: could not save the play list to %s\n",
            qPrintable(options_.statePath));
}

void MainWindow::UseSilentOutput() {
  // Remembered as well as applied, since the spare for cross-fades is made later and has to be
  // silent too.
  silent_ = true;
  if (auto* helper = StandardHelperOf(*player_)) helper->SetSessionOutputMode(1);
}

void MainWindow::SaveOptions() {
  QSettings settings;
  songvane::qt::SettingsPropertyBag bag(settings, QStringLiteral("Player"));
  // Writing may throw, and an exception must not leave closeEvent, where it would stop the state
  // from being saved.
  try {
    player_->WriteProperties(bag);
  } catch (const songvane::Error& error) {
    ShowStatus(QString::fromStdString(error.Description()));
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts whatever carries URLs; whether they are local files is settled at the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  // A drop anywhere but on the list goes to its end.
  const QStringList paths = LocalPaths(event->mimeData()->urls());
  // URLs that name no local file, such as a link from a browser, leave nothing to add.
  if (paths.isEmpty()) {
    ShowStatus(QStringLiteral("No module files in what was dropped."));
    return;
  }
  event->acceptProposedAction();
  DropPaths(paths, -1);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Paused at once: closing (Quit, SIGTERM, the session's end) never waits on the
  // fade-out, and the time heard is what the state keeps.
  controller_->HaltForQuit();
  // After the halt, so the position that SaveState reads no longer moves. aboutToQuit saves the
  // state once more; the options are written only here.
  SaveOptions();
  SaveState();
  event->accept();
}

}  // namespace songvane_qt
