#include "frmLyrics.h"

#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

namespace vspl {

namespace {
constexpr int kWidth = 5250, kHeight = 2805;
constexpr std::uint32_t kTitleColour = 0x00FFC0FF;
constexpr std::uint32_t kLineColour = 0x00FFFFC0;
constexpr std::uint32_t kCurrentLineColour = 0x0080FFFF;
} // namespace

frmLyrics::frmLyrics(QWidget* mainWindow) : SkinnedWindow(Kind::Tool, kWidth, kHeight, mainWindow)
{
    setWindowTitle(QStringLiteral("Lyrics"));
    moveToTwips(1800, 1950);

    Label1 = makeLabel(QStringLiteral(" Vesprine MediaPlayer - LYRICS "), 180, 180, 4875, 255,
                       kCaptionColour, CaptionFont());
    QFont titleFont(QStringLiteral("ＭＳ Ｐゴシック"));
    titleFont.setPointSize(9);
    titleFont.setItalic(true);
    lblTitle = makeLabel({}, 180, 540, 4875, 195, kTitleColour, titleFont);
    lblArtist = makeLabel({}, 180, 780, 4875, 195, kTitleColour, titleFont);
    for (int i = 0; i < 5; ++i)
        lblLyrics[i] = makeLabel({}, 120, 1200 + 300 * i, 4995, 195,
                                 i == 2 ? kCurrentLineColour : kLineColour, font());
}

QLabel* frmLyrics::makeLabel(const QString& caption, int left, int top, int width, int height,
                             std::uint32_t fore, const QFont& font)
{
    auto* l = new QLabel(caption, this);
    l->setGeometry(TwipsRect(left, top, width, height));
    // Centred across, drawn from the top as a classic label draws its text.
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette p = l->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, Colour(fore));
        p.setColor(group, QPalette::Window, Colour(kBackColour));
    }
    l->setPalette(p);
    l->setAutoFillBackground(true);
    // A press on a label lands on the window's background, which drags the window: the title
    // label and the five lines move the window like the background.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace vspl
