// The video window: a framed, sizable window whose picture box picAVI shows the video the
// media-control service decodes. It is sized from the AVI file's header (AviInfo), stands at the
// top edge of the screen on the side away from the main window, and cannot be closed while an
// AVI file is loaded (AviShown is not 0).
//
// Loading an AVI file goes: AviInfo := ReadAviHeader(path); handle :=
// frmAVI::PictureHandle(mainWindow) (creates and loads the window); the file opened on the
// device with that handle to draw into (Playback::loadDevice); AviShown := 1;
// frmAVI::Window()->show(). Loading the next file sets AviShown to 0 and calls frmAVI::Unload().
#pragma once

#include "readers/AviHeader.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <mutex>

namespace vspl {

// picAVI: paints the latest frame centred on the window's colour: at its own size while the box
// has the size the window opened with, scaled to fit (keeping its aspect ratio) once the user
// has resized the window, or when the frame is larger than the box.
class VideoPicture : public QWidget {
    Q_OBJECT
public:
    explicit VideoPicture(QWidget* parent);
    // Takes a frame (on the GUI thread) and repaints.
    void showFrame(const QImage& frame);
    // From any thread: keeps the frame as the next one to show and, unless a call is already on
    // its way, asks the GUI thread to show it. Frames that arrive faster than the GUI paints
    // replace each other instead of queueing up.
    void postFrame(QImage frame);
    const QImage& frame() const { return frame_; }
    // Where the frame is drawn inside the box.
    QRect frameRect() const;
    // Whether the frame is drawn at its own size (the box has its opening size).
    void setOwnSize(bool own);
    bool ownSize() const { return ownSize_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void takePosted();

    QImage frame_;
    std::mutex postedLock_;
    QImage posted_;
    bool callPending_ = false;
    bool ownSize_ = true;
};

class frmAVI : public QWidget {
    Q_OBJECT
public:
    // Load: sizes and places the window from the program's AviInfo and registers picAVI with the
    // service under a handle of its own.
    explicit frmAVI(QWidget* mainWindow);
    ~frmAVI() override;

    VideoPicture* picAVI;
    std::intptr_t pictureHandle() const { return handle_; }

    // The inner size for a video of the record's frame size: 4 pixels taller than the video, and
    // 10 pixels wider than it less the frame's side borders (`frameWidth` is the width the frame
    // adds). Never smaller than 160 x 120 nor larger than `screen` less the frame.
    static QSize ClientSize(const AviInfo& info, QSize screen, QSize frameExtra);
    // Left edge of the window: the right edge of the screen when the main window stands in the
    // screen's left quarter (in twips), else 0.
    static int LeftFor(int mainLeftPx, int screenWidthPx, int windowWidthPx);

    // The one video window, if any.
    static frmAVI* Window();
    // Creates the window (when there is none) and gives picAVI's handle.
    static std::intptr_t PictureHandle(QWidget* mainWindow);
    // Asks the window to close (refused while AviShown is not 0).
    static void Unload();
    // Closes the window as the program ends, whether or not a video is loaded.
    static void CloseForExit();
    // Brings the window to the front.
    static void BringToFront();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void place();
    // Tells the service the size to hand frames at: the video's own while picAVI has the size
    // the window opened with, else picAVI's.
    void fitPicture();
    QSize sinkTarget() const;

    QPointer<QWidget> main_;
    std::intptr_t handle_;
    bool registered_ = false;
    bool shown_ = false;
    bool exiting_ = false;
    QSize usedFrame_; // the frame's extra size the window was last fitted to
    QSize openingSize_; // picAVI's size as the window placed itself
};

} // namespace vspl
