// The main window behind the desktop's door to the player.
#pragma once

#include "state/PlayerControl.h"

#include <QPointer>

namespace vspl {

// A forward declaration is enough because the class holds only a reference to the window.
class frmMain;

class MainPlayerControl final : public PlayerControl {
    Q_OBJECT
public:
    // A child of `window`: it goes with the window.
    explicit MainPlayerControl(frmMain& window);

    // Each override below forwards to frmMain or to program state; blocked also guards setRepeat.
    bool blocked() const override;
    PlayStatus status() const override;
    bool trackLoaded() const override;
    bool canGoNext() const override;
    bool canGoPrevious() const override;
    bool canSeek() const override;
    bool play() override;
    bool pause() override;
    bool playPause() override;
    bool stop() override;
    bool next() override;
    bool previous() override;
    bool seek(std::int64_t ms) override;
    std::int64_t lengthMs() const override;
    std::int64_t positionMs() override;
    PlayerTrack track() const override;
    RepeatMode repeat() const override;
    void setRepeat(RepeatMode mode) override;
    bool openPath(const QString& path) override;
    void raise() override;
    void quit() override;
    QString settingsFile() const override;

protected:
    // Receives the window's events because the constructor installs this object as its filter.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A reference, never checked for null: the control is a child of the window and is destroyed
    // with it.
    frmMain& window_;
};

} // namespace vspl
