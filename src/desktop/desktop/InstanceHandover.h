// The hand-over between a second start and the running player: the running one listens on a
// local socket next to its instance lock; a second start connects, sends the absolute path of the
// file or folder it was given as one line (an empty line when it was given none) and ends.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace vspl::desktop {

// The socket beside the instance lock `lockPath` (".../vspl.lock" gives ".../vspl.socket");
// empty without a lock (no private folder: no hand-over either).
QString HandoverSocketPath(const QString& lockPath);

// The file or folder named by the command line (the arguments after the program's name), as an
// absolute, clean path: the first argument that is not an option, relative ones taken from
// `currentFolder`; "--" ends the options; a file: URL gives its local path. Empty when none.
QString PathFromArguments(const QStringList& arguments, const QString& currentFolder);

// The second start's side: sends `path` (empty: none) to the instance listening on `socketPath`. Waits up to
// `waitMs` for a player that holds the lock but is not yet listening. False when no one took it.
bool HandOver(const QString& socketPath, const QString& path, int waitMs = 2000);

// The running player's side. Whatever a flood of clients does, the player stays responsive: at
// most kMaxConnections are open at once (more wait in the listening queue), one timer drops the
// silent ones, and paths are coalesced: the handler is called at most once a settling interval
// and never while it runs, with the last path that arrived; earlier ones are dropped.
class HandoverServer : public QObject {
    Q_OBJECT
public:
    // Longest line accepted; a longer one is dropped with its connection.
    static constexpr qsizetype kMaxLine = 16 * 1024;
    // Connections open at once.
    static constexpr int kMaxConnections = 64;
    // A client that connects and says nothing is dropped after this long (within a second more).
    static constexpr int kClientTimeoutMs = 5000;
    // Paths that arrive within this long of the first are one hand-over: the last one is opened.
    static constexpr int kSettleMs = 50;

    explicit HandoverServer(QObject* parent = nullptr);
    ~HandoverServer() override;
    // Listens on `socketPath`. The caller holds the instance lock, so a socket file already
    // there is a crashed player's and is replaced. Only this user may connect.
    bool listen(const QString& socketPath);
    // Paths that arrive before a handler is set are kept (the last one wins) and handed to it
    // when it is set. An empty path is a bare start's.
    void setHandler(std::function<void(const QString&)> handler);
    // Connections open now.
    int connectionCount() const { return static_cast<int>(connections_.size()); }

private:
    class Connection;
    void onConnection();
    void onLine(const QByteArray& line);
    void closed(Connection* connection);
    void sweep();
    void deliver();

    int fd_ = -1;
    QString socketPath_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Connection*> connections_;
    QTimer* sweepTimer_ = nullptr;
    QTimer* deliverTimer_ = nullptr;
    bool delivering_ = false;
    std::function<void(const QString&)> handler_;
    std::optional<QString> pending_;
};

} // namespace vspl::desktop
