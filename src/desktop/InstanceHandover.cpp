#include "InstanceHandover.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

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
// A client that connects and says nothing is dropped after this long.
constexpr int kClientTimeoutMs = 5000;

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
// long, or the client is silent for too long.
class HandoverServer::Connection : public QObject {
public:
    Connection(int fd, HandoverServer* server) : QObject(server), fd_(fd), server_(server)
    {
        auto* notifier = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { read(); });
        QTimer::singleShot(kClientTimeoutMs, this, [this] { finish(); });
    }
    ~Connection() override { ::close(fd_); }

    void read()
    {
        if (done_)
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

private:
    void finish()
    {
        if (done_)
            return;
        done_ = true;
        deleteLater();
    }

    int fd_;
    HandoverServer* server_;
    QByteArray data_;
    bool done_ = false;
};

HandoverServer::HandoverServer(QObject* parent) : QObject(parent) {}

HandoverServer::~HandoverServer()
{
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
             ::chmod(inside.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, 16) == 0 &&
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
    if (handler_ && pending_)
        deliver(*std::exchange(pending_, std::nullopt));
}

void HandoverServer::onConnection()
{
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: none left; anything else: try again on the next wake-up
        }
        (new Connection(client, this))->read();
    }
}

void HandoverServer::onLine(const QByteArray& line)
{
    // An empty line is a bare start: the player is only to come to the front.
    if (line.isEmpty())
        return deliver(QString());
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
