// The WAVE information window: the current WaveInfo as eleven lines, set again every 500 ms so
// that a WAVE file loaded meanwhile shows within half a second.
#pragma once

#include "skin/DialogWindow.h"

#include <QPointer>
#include <QTimer>

namespace vspl {

class frmWAVEInfo : public DialogWindow {
    Q_OBJECT
public:
    explicit frmWAVEInfo(QWidget* parent = nullptr);

    // Centres the window, sets the labels and starts Timer1.
    void Load();
    // Timer1: the labels again from the current WaveInfo.
    void Timer1_Timer();
    static frmWAVEInfo* Open(QWidget* parent);
    static frmWAVEInfo* Loaded();

    QTimer Timer1;
    Frame* Frame1;
    StaticLabel* lblFileType;
    StaticLabel* lblFileSize;
    StaticLabel* lblFormType;
    StaticLabel* lblSubChankName;
    StaticLabel* lblFormatSize;
    StaticLabel* lblFormatType;
    StaticLabel* lblChannels;
    StaticLabel* lblSamplingRate;
    StaticLabel* lblAvgBytes;
    StaticLabel* lblBlockSize;
    StaticLabel* lblSampleBits;
    LabelButton* Label1;

private:
    static QPointer<frmWAVEInfo> loaded_;
};

} // namespace vspl
