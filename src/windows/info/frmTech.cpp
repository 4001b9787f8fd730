/*
 * Builds and fills the MPEG technical-information dialog. The constructor lays out a frame with
 * eight info labels and an OK button. Texts maps each field of an MpegInfo to one fixed text, and
 * Load writes those texts into the labels in order. Open passes loaded_ and a lambda that creates
 * and loads a window to OpenInfoWindow. Loaded gives the window only while it exists and is not
 * unloaded.
 */
#include "frmTech.h"

#include "InfoWindow.h"
#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

namespace vspl {

namespace {
constexpr int kWidth = 3570, kHeight = 3705;
constexpr std::uint32_t kInfoColour = 0x00FFFF80;
} // namespace

QPointer<frmTech> frmTech::loaded_;

frmTech::frmTech(QWidget* parent) : DialogWindow(kWidth, kHeight, parent)
{
    setWindowTitle(QStringLiteral("Technical Information"));
    setFocusPolicy(Qt::StrongFocus);

    Frame1 = new Frame(this, QStringLiteral(" TECHNICAL INFORMATION "), 180, 240, 3195, 2895, kCaptionColour);
    // Every info label shares left 300, width 2595 and height 195 inside Frame1; only its top
    // differs, stepping by 240 from 600 to 2280.
    const auto line = [this](int top) {
        return new StaticLabel(Frame1, QString(), 300, top, 2595, 195, kInfoColour);
    };
    lblVersion = line(600);
    lblLayer = line(840);
    lblCRCDisable = line(1080);
    lblExtension = line(1320);
    lblMode = line(1560);
    lblCopyright = line(1800);
    lblOriginal = line(2040);
    lblEmphasis = line(2280);
    Label1 = MakeButton(this, QStringLiteral("O  K"), 180, 3300, 3195, 255, kCaptionColour, kColourAndMove);

    // A click on the OK label unloads the dialog, the same route addEscape gives Label1 for this
    // window.
    connect(Label1, &LabelButton::clicked, this, &DialogWindow::Unload);
    addEscape(this, Label1);
}

QStringList frmTech::Texts(const ::MpegInfo& m)
{
    QStringList t;
    // The version is printed as a plain number: version 2 gives "MPEG Version : MPEG-2".
    t << QStringLiteral("MPEG Version : MPEG-") + QString::number(m.version);
    // Any layer other than 1 or 2, including 0 or an out-of-range value, shows as Layer-3.
    t << (m.layer == 1   ? QStringLiteral("Layer : Layer-1")
          : m.layer == 2 ? QStringLiteral("Layer : Layer-2")
                         : QStringLiteral("Layer : Layer-3"));
    t << (m.crc == 0 ? QStringLiteral("CRC : Disable") : QStringLiteral("CRC : Enable"));
    t << (m.extension == 0 ? QStringLiteral("Extension : None") : QStringLiteral("Extension : Private"));
    // Mode 2 and any value above 3 fall through to Mono.
    t << (m.mode == 0   ? QStringLiteral("Mode : Stereo")
          : m.mode == 1 ? QStringLiteral("Mode : Joint Stereo")
          : m.mode == 3 ? QStringLiteral("Mode : Dual Channel")
                        : QStringLiteral("Mode : Mono"));
    t << (m.copyright == 0 ? QStringLiteral("Copyright : Exist") : QStringLiteral("Copyright : None"));
    t << (m.original == 0 ? QStringLiteral("Original : Copy") : QStringLiteral("Original : Original"));
    // Emphasis 3 and every unlisted value show "CCITT j.17".
    t << (m.emphasis == 0   ? QStringLiteral("Emphasis : None")
          : m.emphasis == 1 ? QStringLiteral("Emphasis : 50/15ms")
          : m.emphasis == 2 ? QStringLiteral("Emphasis : Reserved")
                            : QStringLiteral("Emphasis : CCITT j.17"));
    return t;
}

void frmTech::Load()
{
    centreOnScreen();
    const QStringList t = Texts(Program().MpegInfo);
    // The array must keep the order of Texts. The loop reads eight entries, which Texts always
    // returns because each branch appends exactly one string per field.
    StaticLabel* labels[] = {lblVersion, lblLayer,     lblCRCDisable, lblExtension,
                             lblMode,    lblCopyright, lblOriginal,   lblEmphasis};
    for (int i = 0; i < 8; ++i)
        labels[i]->setText(t[i]);
}

frmTech* frmTech::Open(QWidget* parent)
{
    return OpenInfoWindow(loaded_, [parent] {
        auto* w = new frmTech(parent);
        w->Load();
        return w;
    });
}

// The QPointer turns null once the window is deleted, so a deleted window and an unloaded one both
// give nullptr.
frmTech* frmTech::Loaded() { return loaded_ && !loaded_->isUnloaded() ? loaded_.data() : nullptr; }

} // namespace vspl
