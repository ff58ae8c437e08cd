// songvane-qt: a desktop player for tracker modules, built on the Player widget.
//
//   songvane-qt [--silent] [--print-events] [--screenshot FILE] [FILE|FOLDER...]
//
// The play list, the current song and its time come back from the last run; files and
// folders given are added to it and the first of them plays. When a player is running
// already, the files go to it (appended, the first one plays) and this start exits.
// SIGTERM, the end of the session and Quit from a desktop client end it cleanly, with
// the play list saved.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "main_window.h"
#include "single_instance.h"
#ifdef SONGVANE_HAVE_DBUS
#include "mpris.h"
#endif

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  // Only this is safe in a signal handler: the event loop does the rest.
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the window from the event loop, as Quit does.
void EndOnSignals(QWidget& window) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char byte;
    [[maybe_unused]] const ssize_t got = read(signalPipe[0], &byte, 1);
    window.close();
    QApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// Whether the command line only asks for the help or the version, which are answered
// without a display (the GUI would abort where there is none).
bool OnlyAsksForText(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--") return false;
    if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-?" || arg == "-v" ||
        arg == "--version")
      return true;
  }
  return false;
}

void NameTheApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("songvane"));
  QCoreApplication::setApplicationName(QStringLiteral("songvane-qt"));
  QCoreApplication::setApplicationVersion(QStringLiteral(SONGVANE_VERSION));
}

}  // namespace

int main(int argc, char* argv[]) {
  // SDL, when it starts the audio device, would take SIGTERM for an event that this
  // program never reads, and the program could no longer be ended.
  qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
  std::unique_ptr<QCoreApplication> text;
  std::unique_ptr<QApplication> gui;
  if (OnlyAsksForText(argc, argv)) {
    text = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    gui = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Songvane"));
    QApplication::setDesktopFileName(QStringLiteral("songvane-qt"));
  }
  QCoreApplication& app = text ? *text : *gui;
  NameTheApplication();

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Plays tracker modules (XM, IT, S3M, MOD)."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption silent(QStringLiteral("silent"),
                                  QStringLiteral("Play without sound (for this run)."));
  const QCommandLineOption screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral("Save a picture of the window to <file> once the files are loaded, then "
                     "quit (the saved play list is neither read nor written)."),
      QStringLiteral("file"));
  const QCommandLineOption printEvents(QStringLiteral("print-events"),
                                       QStringLiteral("Also print the control's events."));
  parser.addOption(silent);
  parser.addOption(printEvents);
  parser.addOption(screenshot);
  parser.addPositionalArgument(QStringLiteral("files"),
                               QStringLiteral("Modules, or folders of modules, to play."),
                               QStringLiteral("[FILE|FOLDER...]"));
  parser.process(app);  // answers --help and --version and exits
  if (!gui) return 0;
  QStringList files;
  for (const QString& file : parser.positionalArguments())
    files << QFileInfo(file).absoluteFilePath();  // the running player has another folder
  const bool picture = parser.isSet(screenshot);

  // A picture run stands alone; otherwise one player per session.
  SingleInstance instance;
  if (!picture && instance.HandOver(files)) return 0;

  songvane_qt::MainWindow::Options options;
  options.keepState = !picture;
  songvane_qt::MainWindow window(options);
  if (parser.isSet(silent)) window.UseSilentOutput();
  window.PrintEvents(parser.isSet(printEvents));
  auto bringUp = [&window] {
    window.showNormal();
    window.raise();
    window.activateWindow();
  };
  QObject::connect(&instance, &SingleInstance::filesReceived, &window,
                   [&window, bringUp](const QStringList& handed) {
                     window.AddFiles(handed, true);
                     bringUp();
                   });
  EndOnSignals(window);

#ifdef SONGVANE_HAVE_DBUS
  songvane_qt::MprisService mpris(window.Controller());
  if (!picture) mpris.Start();
  QObject::connect(&mpris, &songvane_qt::MprisService::raiseRequested, &window, bringUp);
  QObject::connect(&mpris, &songvane_qt::MprisService::quitRequested, &window, [&window] {
    window.close();
    QApplication::quit();
  });
  QObject::connect(&mpris, &songvane_qt::MprisService::openRequested, &window,
                   [&window](const QString& file) { window.AddFiles({file}, true); });
#endif

  window.show();
  window.RestoreState();
  if (!files.isEmpty()) window.AddFiles(files, true);

  if (picture) {
    const QString path = parser.value(screenshot);
    // Let the poll show a time and the meters first.
    QTimer::singleShot(900, &window, [&window, path, &files] {
      QDir().mkpath(QFileInfo(path).absolutePath());
      const bool saved = window.grab().save(path);
      QApplication::exit(saved && (files.isEmpty() || window.Player().Length() > 0) ? 0 : 1);
    });
  }
  return QApplication::exec();
}
