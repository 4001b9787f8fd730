// The MIDI information window: format, tracks and division of the current MidiInfo, set again
// every 500 ms so that it follows the last MIDI file read within half a second.
#pragma once

#include "skin/DialogWindow.h"

#include <QPointer>
#include <QTimer>

namespace vspl {

class frmMIDIInfo : public DialogWindow {
    Q_OBJECT
public:
    explicit frmMIDIInfo(QWidget* parent = nullptr);

    // Centres the window, sets the labels and starts Timer1.
    void Load();
    // Timer1: the labels again from the current MidiInfo.
    void Timer1_Timer();
    static frmMIDIInfo* Open(QWidget* parent);
    static frmMIDIInfo* Loaded();

    QTimer Timer1;
    Frame* Frame1;
    StaticLabel* lblFormat;
    StaticLabel* lblTracks;
    StaticLabel* lblDivision;
    LabelButton* Label1;

private:
    static QPointer<frmMIDIInfo> loaded_;
};

} // namespace vspl
