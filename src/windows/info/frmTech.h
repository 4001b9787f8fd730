// The MPEG technical information window: the frame-header facts of the current MPEG track, one
// fixed text per field of MpegInfo chosen by its value. It reads MpegInfo once, when it loads.
#pragma once

#include "skin/DialogWindow.h"

#include <QPointer>

struct MpegInfo;

namespace vspl {

class frmTech : public DialogWindow {
    Q_OBJECT
public:
    explicit frmTech(QWidget* parent = nullptr);

    // Centres the window and sets the labels from the current track's MpegInfo.
    void Load();
    // Shows the loaded window (brought forward, not reloaded) or loads a new one.
    static frmTech* Open(QWidget* parent);
    // The loaded window, if any.
    static frmTech* Loaded();

    // The texts of the labels for a record, in the order of the labels below.
    static QStringList Texts(const ::MpegInfo& info);

    Frame* Frame1;
    StaticLabel* lblVersion;
    StaticLabel* lblLayer;
    StaticLabel* lblCRCDisable;
    StaticLabel* lblExtension;
    StaticLabel* lblMode;
    StaticLabel* lblCopyright;
    StaticLabel* lblOriginal;
    StaticLabel* lblEmphasis;
    LabelButton* Label1;

private:
    static QPointer<frmTech> loaded_;
};

} // namespace vspl
