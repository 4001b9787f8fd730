#include "InstanceHandover.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace vspl::desktop {

namespace {
// A client that connects and says nothing is dropped after this long.
constexpr int kClientTimeoutMs = 5000;
} // namespace

QString HandoverSocketPath(const QString& lockPath)
{
    const QFileInfo lock(lockPath);
    return lock.dir().filePath(lock.completeBaseName() + QStringLiteral(".socket"));
}

QString PathFromArguments(const QStringList& arguments, const QString& currentFolder)
{
    bool options = true;
    for (const QString& arg : arguments) {
        if (options && arg == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (arg.isEmpty() || (options && arg.startsWith(QLatin1Char('-'))))
            continue;
        QString path = arg;
        // A URL ("scheme://..."): only a local file's is taken.
        const qsizetype scheme = arg.indexOf(QLatin1String("://"));
        if (scheme > 0 && !arg.left(scheme).contains(QLatin1Char('/'))) {
            const QUrl url(arg);
            if (!url.isLocalFile())
                continue;
            path = url.toLocalFile();
        }
        return QDir::cleanPath(QDir(currentFolder).absoluteFilePath(path));
    }
    return {};
}

bool HandOver(const QString& socketPath, const QString& path, int waitMs)
{
    QByteArray line = QFile::encodeName(path);
    if (line.isEmpty() || line.contains('\n') || line.size() >= HandoverServer::kMaxLine)
        return false;
    line += '\n';
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500)) {
            socket.write(line);
            bool sent = socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                sent = socket.waitForDisconnected(2000) && sent;
            return sent;
        }
        // The player holding the lock may still be starting up.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

HandoverServer::HandoverServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &HandoverServer::onConnection);
}

HandoverServer::~HandoverServer() = default;

bool HandoverServer::listen(const QString& socketPath)
{
    QLocalServer::removeServer(socketPath);
    return server_->listen(socketPath);
}

void HandoverServer::setHandler(std::function<void(const QString&)> handler)
{
    handler_ = std::move(handler);
    if (handler_ && !pending_.isEmpty())
        deliver(std::exchange(pending_, QString()));
}

void HandoverServer::onConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void HandoverServer::readFrom(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= kMaxLine)
            socket->abort();
        return;
    }
    QByteArray line = socket->readLine(kMaxLine);
    socket->disconnectFromServer();
    if (!line.endsWith('\n'))
        return;
    line.chop(1);
    // Only an absolute path is taken; what it names is checked by the one who opens it.
    const QString path = QFile::decodeName(line);
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || line.contains('\0'))
        return;
    deliver(QDir::cleanPath(path));
}

void HandoverServer::deliver(const QString& path)
{
    if (handler_)
        handler_(path);
    else
        pending_ = path;
}

} // namespace vspl::desktop
