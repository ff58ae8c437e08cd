// songvane-qt: a desktop player for tracker modules, built on the Player widget.
//
//   songvane-qt [--silent] [--print-events] [FILE...]
//
// Files given load into the play list, the first one plays. When a player is running
// already, the files go to it (it loads the first) and this start exits.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include "main_window.h"
#include "single_instance.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("songvane"));
  QApplication::setApplicationName(QStringLiteral("songvane-qt"));
  QApplication::setApplicationDisplayName(QStringLiteral("Songvane"));
  QApplication::setApplicationVersion(QStringLiteral(SONGVANE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("songvane-qt"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Plays tracker modules (XM, IT, S3M, MOD)."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption silent(QStringLiteral("silent"),
                                  QStringLiteral("Play without sound (for this run)."));
  const QCommandLineOption screenshot(
      QStringLiteral("screenshot"),
      QStringLiteral(
          "Save a picture of the window to <file> once the files are loaded, then quit."),
      QStringLiteral("file"));
  const QCommandLineOption printEvents(QStringLiteral("print-events"),
                                       QStringLiteral("Also print the control's events."));
  parser.addOption(silent);
  parser.addOption(printEvents);
  parser.addOption(screenshot);
  parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Modules to play."),
                               QStringLiteral("[FILE...]"));
  parser.process(app);
  const QStringList files = parser.positionalArguments();

  // A picture run stands alone; otherwise one player per session.
  SingleInstance instance;
  if (!parser.isSet(screenshot) && instance.HandOver(files)) return 0;

  MainWindow window;
  if (parser.isSet(silent)) window.UseSilentOutput();
  window.PrintEvents(parser.isSet(printEvents));
  QObject::connect(&instance, &SingleInstance::filesReceived, &window,
                   [&window](const QStringList& handed) {
                     if (!handed.isEmpty()) window.RequestLoad(handed.first());
                     window.showNormal();
                     window.raise();
                     window.activateWindow();
                   });
  window.show();
  window.OpenFiles(files);

  if (parser.isSet(screenshot)) {
    const QString path = parser.value(screenshot);
    // Let the poll show a position or two first.
    QTimer::singleShot(600, &window, [&window, path] {
      const bool saved = window.grab().save(path);
      QApplication::exit(saved && window.Player().Length() > 0 ? 0 : 1);
    });
  }
  return app.exec();
}
