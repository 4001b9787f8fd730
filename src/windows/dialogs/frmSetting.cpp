#include "frmSetting.h"

#include "state/ProgramState.h"
#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <limits>
#include <optional>

namespace vspl {

namespace {

constexpr int kWidth = 6510, kHeight = 5145;
constexpr std::uint32_t kHeadColour = 0x00FFFF80;
constexpr std::uint32_t kFieldColour = 0x00FFC0C0;

// The number a buffer box holds, as its 16-bit field takes it: beyond the 16-bit range it is
// clamped. None for an empty box or a text that is no number.
struct BoxNumber {
    std::int16_t value;
    bool clamped;
};
std::optional<BoxNumber> BoxValue(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    constexpr qlonglong lo = std::numeric_limits<std::int16_t>::min();
    constexpr qlonglong hi = std::numeric_limits<std::int16_t>::max();
    bool ok = false;
    qlonglong v = text.toLongLong(&ok);
    if (!ok) // more digits than any 64-bit number holds
        v = text.startsWith(QLatin1Char('-')) ? lo - 1 : hi + 1;
    const qlonglong c = std::clamp(v, lo, hi);
    return BoxNumber{static_cast<std::int16_t>(c), c != v};
}

// Keys a buffer box discards: every character but the digits (Backspace and the control
// characters of the editing shortcuts among them) and the keyboard paste. Delete, which types no
// character, and the moving keys pass.
bool DiscardedKey(const QKeyEvent* k)
{
    if (k->key() == Qt::Key_Delete)
        return false;
    if (k->key() == Qt::Key_Backspace || k->matches(QKeySequence::Paste) ||
        k->matches(QKeySequence::Cut) || k->matches(QKeySequence::Undo) ||
        k->matches(QKeySequence::Redo))
        return true;
    if ((k->modifiers() & Qt::ControlModifier) && k->key() >= Qt::Key_Space &&
        k->key() <= Qt::Key_AsciiTilde)
        return true;
    const QString text = k->text();
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return true;
    return false;
}

} // namespace

frmSetting::frmSetting(QWidget* parent) : DialogWindow(kWidth, kHeight, parent)
{
    setWindowTitle(QStringLiteral("VBMP3.DLL Setting"));
    version_ = [] { return Vbmp3::instance().getVersion(); };

    Label1 = new StaticLabel(this, QStringLiteral("VBMP3.DLL SETTING"), 120, 180, 6255, 195, kCaptionColour);
    lblDLLVersion = new StaticLabel(this, QString(), 180, 540, 6135, 195, 0x00FFFFC0);

    Frame1[0] = new Frame(this, QStringLiteral(" DECODE ENGINE SETTING "), 120, 900, 3075, 3315, kCaptionColour);
    Frame* decode = Frame1[0];
    Label3[0] = new StaticLabel(decode, QStringLiteral("SAMPLING RATE"), 180, 480, 2715, 195, kHeadColour);
    const char* rates[] = {" 1  /  1 ", " 1  /  2 ", " 1  /  4 "};
    for (int i = 0; i < 3; ++i) {
        lblOutputSam[i] = MakeButton(decode, QString::fromLatin1(rates[i]), 180 + 960 * i, 780, 795,
                                     255, kNotChosenColour, kMoveOnly);
        connect(lblOutputSam[i], &LabelButton::clicked, this, [this, i] { OutputSamClick(i); });
    }
    Label3[1] = new StaticLabel(decode, QStringLiteral("OUTPUT CHANNELS"), 180, 1320, 2715, 195, kHeadColour);
    lblChannels[0] = MakeButton(decode, QStringLiteral("STEREO"), 420, 1620, 915, 255, kNotChosenColour, kMoveOnly);
    lblChannels[1] = MakeButton(decode, QStringLiteral("MONORAL"), 1680, 1620, 915, 255, kNotChosenColour, kMoveOnly);
    for (int i = 0; i < 2; ++i)
        connect(lblChannels[i], &LabelButton::clicked, this, [this, i] { ChannelsClick(i); });
    Label3[2] = new StaticLabel(decode, QStringLiteral("OUTPUT RATE"), 180, 2100, 2715, 195, kHeadColour);
    List1 = new QListWidget(decode);
    List1->setGeometry(TwipsRect(600, 2460, 1875, 510));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    StyleBox(List1);

    Frame1[1] = new Frame(this, QStringLiteral(" BUFFER SETTING "), 3300, 900, 3075, 3315, kCaptionColour);
    Frame* buffer = Frame1[1];
    Label4[0] = new StaticLabel(buffer, QStringLiteral("INPUT"), 180, 300, 2715, 195, kHeadColour);
    Label5[0] = new StaticLabel(buffer, QStringLiteral("INPUT FRAME"), 300, 720, 1335, 195, kFieldColour);
    txtInputFrame = makeBox(buffer, 1800, 660, &::EngineOption::inputBlock);
    Label5[1] = new StaticLabel(buffer, QStringLiteral("INPUT SLEEP"), 240, 1200, 1455, 195, kFieldColour);
    txtInputSleep = makeBox(buffer, 1800, 1140, &::EngineOption::inputSleep);
    Label4[1] = new StaticLabel(buffer, QStringLiteral("OUTPUT"), 180, 1860, 2715, 195, kHeadColour);
    Label5[2] = new StaticLabel(buffer, QStringLiteral("OUTPUT FRAME"), 240, 2280, 1455, 195, kFieldColour);
    txtOutputFrame = makeBox(buffer, 1800, 2220, &::EngineOption::outputBlock);
    Label5[3] = new StaticLabel(buffer, QStringLiteral("OUTPUT SLEEP"), 240, 2760, 1455, 195, kFieldColour);
    txtOutputSleep = makeBox(buffer, 1800, 2700, &::EngineOption::outputSleep);

    Label2[0] = MakeButton(this, QStringLiteral("O  K"), 2820, 4380, 1095, 255, kCaptionColour, kColourAndMove);
    Label2[1] = MakeButton(this, QStringLiteral("CANCEL"), 2820, 4680, 1095, 255, kCaptionColour, kColourAndMove);
    for (int i = 0; i < 2; ++i)
        connect(Label2[i], &LabelButton::clicked, this, [this, i] { Label2Click(i); });

    // Escape in the four boxes and the list presses CANCEL.
    for (QWidget* w : {static_cast<QWidget*>(txtInputFrame), static_cast<QWidget*>(txtInputSleep),
                       static_cast<QWidget*>(txtOutputFrame), static_cast<QWidget*>(txtOutputSleep),
                       static_cast<QWidget*>(List1)})
        addEscape(w, Label2[1]);
    // Names a screen reader says; the choice labels are check boxes.
    const char* rateNames[] = {QT_TR_NOOP("Full sampling rate"), QT_TR_NOOP("Half sampling rate"),
                               QT_TR_NOOP("Quarter sampling rate")};
    for (int i = 0; i < 3; ++i) {
        lblOutputSam[i]->setAccessibleName(tr(rateNames[i]));
        lblOutputSam[i]->setCheckedByColour();
    }
    lblChannels[0]->setAccessibleName(tr("Stereo"));
    lblChannels[1]->setAccessibleName(tr("Mono"));
    for (LabelButton* b : lblChannels)
        b->setCheckedByColour();
    List1->setAccessibleName(tr("Output rate"));
    txtInputFrame->setAccessibleName(tr("Input frame"));
    txtInputSleep->setAccessibleName(tr("Input sleep"));
    txtOutputFrame->setAccessibleName(tr("Output frame"));
    txtOutputSleep->setAccessibleName(tr("Output sleep"));
    setTabOrder(List1, txtInputFrame);
    setTabOrder(txtInputFrame, txtInputSleep);
    setTabOrder(txtInputSleep, txtOutputFrame);
    setTabOrder(txtOutputFrame, txtOutputSleep);
}

QLineEdit* frmSetting::makeBox(QWidget* frame, int left, int top, std::int32_t(::EngineOption::*field))
{
    auto* box = new QLineEdit(frame);
    box->setGeometry(TwipsRect(left, top, 915, 315));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StyleBox(box);
    EdgeTextBox(box, 0x0080FFFF);
    // Text reaching the box by other routes than typing (the context menu's paste, a drop) is
    // refused unless it is digits; the box keeps its number.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    box->installEventFilter(this);
    // Change: a non-empty box stores its number in its field; an empty one leaves the field.
    connect(box, &QLineEdit::textChanged, this, [box, field](const QString& text) {
        const auto number = BoxValue(text);
        if (!number)
            return;
        Program().EngineOption.*field = number->value;
        // A number beyond the range shows what was stored.
        if (number->clamped)
            box->setText(QString::number(number->value));
    });
    return box;
}

QString frmSetting::DllVersionText(int hundredths)
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return QStringLiteral("DLL VERSION : ") +
           locale.toString(hundredths / 100.0, 'g', QLocale::FloatingPointShortest);
}

void frmSetting::Load()
{
    auto& P = Program();
    centreOnScreen();
    List1->clear();
    for (int rate = 5000; rate <= 50000; rate += 5000)
        List1->addItem(QString::number(rate));
    // Whole rows only: the list's designed height less what a part row would take.
    ShowWholeRows(List1, TwipsToPxY(2460 + 510) - TwipsToPxY(2460));
    SavedDecodeOption = P.DecodeOption;
    SavedEngineOption = P.EngineOption;
    lblDLLVersion->setText(DllVersionText(version_ ? version_() : 0));
    OutputSamClick(static_cast<std::int16_t>(P.DecodeOption.reduction));
    ChannelsClick(static_cast<std::int16_t>(P.DecodeOption.convert));
    // A rate that is none of the entries selects nothing.
    const auto found = List1->findItems(QString::number(P.DecodeOption.freqLimit), Qt::MatchExactly);
    List1->clearSelection();
    if (!found.isEmpty())
        List1->setCurrentItem(found.front());
    else
        List1->setCurrentRow(-1);
    const auto fill = [](QLineEdit* box, std::int32_t value) {
        // The same text again still counts as a change.
        const QString text = QString::number(value);
        if (box->text() == text)
            emit box->textChanged(text);
        else
            box->setText(text);
    };
    fill(txtInputFrame, P.EngineOption.inputBlock);
    fill(txtInputSleep, P.EngineOption.inputSleep);
    fill(txtOutputFrame, P.EngineOption.outputBlock);
    fill(txtOutputSleep, P.EngineOption.outputSleep);
}

void frmSetting::Show()
{
    Load();
    showModal();
}

void frmSetting::OutputSamClick(int index)
{
    if (index >= 0 && index < 3)
        for (int i = 0; i < 3; ++i)
            lblOutputSam[i]->setForeColour(i == index ? kChosenColour : kNotChosenColour);
    Program().DecodeOption.reduction = index;
}

void frmSetting::ChannelsClick(int index)
{
    if (index >= 0 && index < 2)
        for (int i = 0; i < 2; ++i)
            lblChannels[i]->setForeColour(i == index ? kChosenColour : kNotChosenColour);
    Program().DecodeOption.convert = index;
}

void frmSetting::Label2Click(int index)
{
    auto& P = Program();
    if (index == 0) {
        // No entry selected (a stored rate that is none of them): the rate stays.
        const auto selected = List1->selectedItems();
        if (!selected.isEmpty())
            P.DecodeOption.freqLimit = selected.front()->text().toInt();
    } else {
        P.DecodeOption = SavedDecodeOption;
        P.EngineOption = SavedEngineOption;
    }
    Unload();
}

bool frmSetting::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && watched->inherits("QLineEdit")) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Escape && DiscardedKey(k))
            return true;
    }
    return DialogWindow::eventFilter(watched, e);
}

} // namespace vspl
