// A form made in Designer (player_form.ui, compiled by uic) around the player widget,
// built against the installed package: it plays a song on the silent output (the
// settings file says so) until its second position, then loads the installed Designer
// plugin as Designer does, and prints where the libraries came from.
// Usage: consumer_qt <module> <Designer plugin>
#include <QApplication>
#include <QPluginLoader>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "ui_player_form.h"

namespace {

void PrintLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::string last;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path != last && path.find("songvane") != std::string::npos) {
      std::printf("loaded %s\n", path.c_str());
    }
    last = path;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  QApplication app(argc, argv);
  QWidget form;
  Ui::PlayerForm ui;
  ui.setupUi(&form);
  form.show();

  int reached = -1;
  QObject::connect(ui.player, &songvane::qt::PlayerWidget::PositionChange, &app,
                   [&](int& position) {
                     reached = position;
                     if (position >= 1) app.quit();
                   });
  QObject::connect(ui.player, &songvane::qt::PlayerWidget::Failed, &app,
                   [&](int number, const QString&, const QString& description) {
                     std::fprintf(stderr, "failed %d: %s\n", number, qPrintable(description));
                     app.exit(4);
                   });
  QTimer::singleShot(0, &app, [&] {
    if (!ui.player->Load(QString::fromLocal8Bit(argv[1]))) app.exit(1);  // AutoPlay plays it
  });
  QTimer::singleShot(30000, &app, [&] { app.exit(3); });
  if (const int code = app.exec(); code != 0) return code;
  std::printf("reached position %d\n", reached);
  ui.stopButton->click();

  QPluginLoader loader(QString::fromLocal8Bit(argv[2]));
  QObject* plugin = loader.instance();
  if (plugin == nullptr) {
    std::fprintf(stderr, "plugin: %s\n", qPrintable(loader.errorString()));
    return 5;
  }
  std::printf("plugin %s %s\n", qPrintable(loader.metaData().value("IID").toString()),
              plugin->metaObject()->className());
  PrintLibraries();
  return 0;
}
