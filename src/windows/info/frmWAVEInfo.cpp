/*
 * Builds the WAVE information dialog and keeps its eleven labels in step with Program().WaveInfo.
 * Load centres the window, fills the labels at once through Timer1_Timer and starts Timer1.
 * Timer1's 500 ms timeouts then call Timer1_Timer again. The unloaded signal stops the timer, so
 * no tick rewrites the labels after the dialog is unloaded. Open and Loaded track the single
 * window through loaded_.
 */
#include "frmWAVEInfo.h"

#include "InfoWindow.h"
#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

namespace vspl {

namespace {
constexpr int kWidth = 4230, kHeight = 4515;
constexpr std::uint32_t kInfoColour = 0x00FFFF80;
} // namespace

QPointer<frmWAVEInfo> frmWAVEInfo::loaded_;

frmWAVEInfo::frmWAVEInfo(QWidget* parent) : DialogWindow(kWidth, kHeight, parent)
{
    setWindowTitle(QStringLiteral("WAVE Infomation"));
    setFocusPolicy(Qt::StrongFocus);

    Frame1 = new Frame(this, QStringLiteral(" INFORMATION "), 120, 120, 3975, 3855, kCaptionColour);
    // All labels share left 240, width 3495 and height 195; their tops step by 300 from 420 to
    // 3420.
    const auto line = [this](int top) {
        return new StaticLabel(Frame1, QString(), 240, top, 3495, 195, kInfoColour);
    };
    lblFileType = line(420);
    lblFileSize = line(720);
    lblFormType = line(1020);
    lblSubChankName = line(1320);
    lblFormatSize = line(1620);
    lblFormatType = line(1920);
    lblChannels = line(2220);
    lblSamplingRate = line(2520);
    lblAvgBytes = line(2820);
    lblBlockSize = line(3120);
    lblSampleBits = line(3420);
    Label1 = MakeButton(this, QStringLiteral("O  K"), 120, 4140, 3975, 255, kCaptionColour, kColourAndMove);

    // Only the interval is set here; the timer first runs when Load starts it.
    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &frmWAVEInfo::Timer1_Timer);
    connect(Label1, &LabelButton::clicked, this, &DialogWindow::Unload);
    // Unloading stops the timer.
    connect(this, &DialogWindow::unloaded, &Timer1, &QTimer::stop);
    addEscape(this, Label1);
}

void frmWAVEInfo::Load()
{
    centreOnScreen();
    // The direct call fills the labels before the first timeout, so they are not blank for half a
    // second.
    Timer1_Timer();
    Timer1.start();
}

void frmWAVEInfo::Timer1_Timer()
{
    // The record is read afresh on every tick, so a WaveInfo replaced by WaveTitle shows on the
    // next tick.
    const WaveInfo& w = Program().WaveInfo;
    // Formats any numeric field: a samplingRate of 44100 becomes "SamplingRate : 44100 Hz".
    const auto n = [](auto v) { return QString::number(v); };
    lblFileType->setText(QStringLiteral("FileType : ") + w.fileType);
    lblFileSize->setText(QStringLiteral("FileSize : ") + n(w.fileSize) + QStringLiteral(" Bytes"));
    lblFormType->setText(QStringLiteral("FormType : ") + w.formType);
    lblSubChankName->setText(QStringLiteral("SubChankName : ") + w.subChankName);
    lblFormatSize->setText(QStringLiteral("FormatSize : ") + n(w.formatSize));
    lblFormatType->setText(QStringLiteral("FormatType : ") + w.formatType);
    lblChannels->setText(QStringLiteral("Channels : ") + n(w.channels));
    lblSamplingRate->setText(QStringLiteral("SamplingRate : ") + n(w.samplingRate) + QStringLiteral(" Hz"));
    lblAvgBytes->setText(QStringLiteral("AvarageBytes : ") + n(w.avgBytes) + QStringLiteral(" Bytes/sec"));
    lblBlockSize->setText(QStringLiteral("BlockSize : ") + n(w.blockSize));
    lblSampleBits->setText(QStringLiteral("SampleBits : ") + n(w.sampleBits));
}

frmWAVEInfo* frmWAVEInfo::Open(QWidget* parent)
{
    return OpenInfoWindow(loaded_, [parent] {
        auto* w = new frmWAVEInfo(parent);
        w->Load();
        return w;
    });
}

frmWAVEInfo* frmWAVEInfo::Loaded()
{
    return loaded_ && !loaded_->isUnloaded() ? loaded_.data() : nullptr;
}

} // namespace vspl
