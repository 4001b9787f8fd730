// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of a session) end the program in order, as its
// close image does. The handler only writes the signal's number into a pipe; the event loop reads
// it and runs the callback, where anything may be done.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vspl {

class ShutdownSignals : public QObject {
public:
    // Installs the handlers; `onSignal` runs on the event loop's thread with the signal's number.
    // Installed before SDL starts, they stay ours: SDL leaves a signal alone that has a handler.
    explicit ShutdownSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    // Puts the default handlers back.
    ~ShutdownSignals() override;

    bool installed() const { return notifier_ != nullptr; }

private:
    void readPipe();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vspl
