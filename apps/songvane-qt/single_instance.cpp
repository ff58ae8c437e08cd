#include "single_instance.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace {
constexpr int kConnectMs = 500;
constexpr int kWriteMs = 2000;

// One per user session: in the session's runtime folder when there is one (private to
// the user), else one per user in the temporary folder.
QString DefaultName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
    return runtime + QStringLiteral("/songvane-qt.socket");
  return QStringLiteral("songvane-qt-%1").arg(getuid());
}
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? DefaultName() : std::move(name)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

bool SingleInstance::HandOver(const QStringList& files) {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (socket.waitForConnected(kConnectMs)) {
    // One path a line, UTF-8, ended by an empty line.
    QByteArray message;
    for (const QString& file : files) message += file.toUtf8() + '\n';
    message += '\n';
    socket.write(message);
    if (socket.waitForBytesWritten(kWriteMs)) {
      socket.disconnectFromServer();
      return true;
    }
  }
  // Nobody answers: a stale socket of a crashed player may be in the way.
  QLocalServer::removeServer(name_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(name_);
  return false;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      *buffer += socket->readAll();
      if (!buffer->endsWith("\n\n") && *buffer != "\n") return;
      QStringList files;
      for (const QByteArray& line : buffer->split('\n'))
        if (!line.isEmpty()) files << QString::fromUtf8(line);
      buffer->clear();
      emit filesReceived(files);
    });
  }
}
