#include "InstanceHandover.h"

#include "text/FileNames.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Plain Unix-domain stream sockets: the hand-over is one line, and the network library's loading
// (with its Kerberos and proxy libraries) would add to every start.
namespace vspl::desktop {

namespace {
// The address of a socket file; false when the path does not fit.
bool SocketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return true;
}

// Waits up to `ms` for `events` on `fd`; false on a timeout or an error.
bool WaitFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

// Sends all of `bytes` within two seconds. What is written stays readable for the player after
// this side closes.
bool SendLine(int fd, const QByteArray& bytes)
{
    const QDeadlineTimer deadline(2000);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent),
                                 MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, static_cast<int>(deadline.remainingTime())))
            continue;
        else
            return false;
    }
    return true;
}
} // namespace

QString HandoverSocketPath(const QString& lockPath)
{
    if (lockPath.isEmpty())
        return {};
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
            path = PathOfFileUrl(QUrl(arg));
            if (path.isEmpty())
                continue;
        }
        return QDir::cleanPath(QDir(currentFolder).absoluteFilePath(path));
    }
    return {};
}

bool HandOver(const QString& socketPath, const QString& path, int waitMs)
{
    QByteArray line = FileNameBytes(path);
    if (line.contains('\n') || line.size() >= HandoverServer::kMaxLine)
        return false;
    line += '\n';
    sockaddr_un address;
    if (!SocketAddress(socketPath, address))
        return false;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (r < 0 && errno == EINPROGRESS) {
            int error = 0;
            socklen_t size = sizeof error;
            r = WaitFor(fd, POLLOUT, 500) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                        error == 0
                    ? 0
                    : -1;
        }
        if (r == 0) {
            const bool sent = SendLine(fd, line);
            ::close(fd);
            return sent;
        }
        ::close(fd);
        // The player holding the lock may still be starting up.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

// One client: its line is read as it comes, the connection closed once a line is complete, too
// long, or the client is silent past its deadline (the server's one timer checks).
class HandoverServer::Connection : public QObject {
public:
    Connection(int fd, HandoverServer* server)
        : QObject(server), fd_(fd), server_(server), deadline_(kClientTimeoutMs, Qt::CoarseTimer)
    {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    }
    ~Connection() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool expired() const { return deadline_.hasExpired(); }

    void read()
    {
        if (fd_ < 0)
            return;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                data_.append(chunk, n);
                if (const qsizetype end = data_.indexOf('\n'); end >= 0) {
                    const QByteArray line = data_.left(end);
                    finish();
                    if (end < HandoverServer::kMaxLine)
                        server_->onLine(line);
                    return;
                }
                if (data_.size() >= HandoverServer::kMaxLine)
                    return finish();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            return finish(); // closed without a whole line, or an error
        }
    }

    // Closes the connection now and gives its place back; the object goes once the event loop
    // is back (its notifier may be the one calling).
    void finish()
    {
        if (fd_ < 0)
            return;
        notifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        server_->closed(this);
        deleteLater();
    }

private:
    int fd_;
    HandoverServer* server_;
    QSocketNotifier* notifier_ = nullptr;
    QDeadlineTimer deadline_;
    QByteArray data_;
};

HandoverServer::HandoverServer(QObject* parent) : QObject(parent)
{
    sweepTimer_ = new QTimer(this);
    sweepTimer_->setInterval(1000);
    connect(sweepTimer_, &QTimer::timeout, this, &HandoverServer::sweep);
    deliverTimer_ = new QTimer(this);
    deliverTimer_->setSingleShot(true);
    deliverTimer_->setInterval(kSettleMs);
    connect(deliverTimer_, &QTimer::timeout, this, &HandoverServer::deliver);
}

HandoverServer::~HandoverServer()
{
    // The connections are children; their descriptors close with them.
    connections_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        QFile::remove(socketPath_);
    }
}

bool HandoverServer::listen(const QString& socketPath)
{
    if (fd_ >= 0)
        return false;
    sockaddr_un address;
    if (!SocketAddress(socketPath, address))
        return false;
    // The caller holds the instance lock, so a socket file already there is a crashed player's.
    // The socket is made in a private folder beside it, closed to others, and then moved into
    // place, so nobody else can connect in between.
    QByteArray folder = QFile::encodeName(QFileInfo(socketPath).absolutePath()) + "/.handover-XXXXXX";
    if (!mkdtemp(folder.data()))
        return false;
    const QByteArray inside = folder + "/socket";
    sockaddr_un privateAddress;
    bool ok = SocketAddress(QFile::decodeName(inside), privateAddress);
    int fd = -1;
    if (ok) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&privateAddress), sizeof privateAddress) == 0 &&
             ::chmod(inside.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, kMaxConnections) == 0 &&
             ::rename(inside.constData(), address.sun_path) == 0;
    }
    ::unlink(inside.constData());
    ::rmdir(folder.constData());
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    fd_ = fd;
    socketPath_ = socketPath;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &HandoverServer::onConnection);
    return true;
}

void HandoverServer::setHandler(std::function<void(const QString&)> handler)
{
    handler_ = std::move(handler);
    deliverTimer_->stop();
    if (handler_ && pending_)
        deliver();
}

void HandoverServer::onConnection()
{
    // At most as many as there is room for, and no more than that in one go, so that a stream of
    // clients that connect and close leaves the event loop its turn.
    for (int accepted = 0; accepted < kMaxConnections && connectionCount() < kMaxConnections; ++accepted) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break; // EAGAIN: none left; anything else: try again on the next wake-up
        }
        auto* connection = new Connection(client, this);
        connections_.push_back(connection);
        if (!sweepTimer_->isActive())
            sweepTimer_->start();
        connection->read();
    }
    // Full: the others wait in the listening queue until a place is free.
    notifier_->setEnabled(connectionCount() < kMaxConnections);
}

void HandoverServer::closed(Connection* connection)
{
    const auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it != connections_.end())
        connections_.erase(it);
    if (notifier_ && !notifier_->isEnabled() && connectionCount() < kMaxConnections)
        notifier_->setEnabled(true);
}

void HandoverServer::sweep()
{
    // Stopped here rather than when the last connection closes: a stream of short connections
    // would otherwise start and stop it for each one.
    if (connections_.empty()) {
        sweepTimer_->stop();
        return;
    }
    // finish() takes a connection out of the list: walk a copy.
    const std::vector<Connection*> open = connections_;
    for (Connection* c : open) {
        if (c->expired())
            c->finish();
    }
}

void HandoverServer::onLine(const QByteArray& line)
{
    // An empty line is a bare start: the player is only to come to the front. Only an absolute
    // path is taken otherwise; what it names is checked by the one who opens it.
    QString path;
    if (!line.isEmpty()) {
        path = FileNameFromBytes(line);
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || line.contains('\0'))
            return;
        path = QDir::cleanPath(path);
    } else if (pending_) {
        return; // a path that waits brings the window to the front as well
    }
    pending_ = path;
    if (handler_ && !delivering_ && !deliverTimer_->isActive())
        deliverTimer_->start();
}

void HandoverServer::deliver()
{
    if (!handler_ || !pending_)
        return;
    if (delivering_) {
        // The handler runs an event loop of its own: the path waits until it has returned.
        return;
    }
    delivering_ = true;
    const std::function<void(const QString&)> handler = handler_;
    handler(*std::exchange(pending_, std::nullopt));
    delivering_ = false;
    // Paths that came while it ran: the last one, after the settling interval.
    if (handler_ && pending_)
        deliverTimer_->start();
}

} // namespace vspl::desktop
