#include "frmMPEGInfo.h"

#include "InfoWindow.h"
#include "engines/Records.h"
#include "engines/Vbmp3.h"
#include "frmTech.h"
#include "state/ProgramState.h"
#include "text/FileNames.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QValidator>

namespace vspl {

namespace {

constexpr int kWidth = 6750, kHeight = 4125;
constexpr std::uint32_t kInfoColour = 0x00FFFF80;
constexpr std::uint32_t kBoxColour = 0x0080FFFF;

int NonDigits(const QString& text)
{
    int n = 0;
    for (const QChar c : text)
        n += (c < u'0' || c > u'9') ? 1 : 0;
    return n;
}

// A key that types a character: one with text, or a control key combination (which types a
// control character). Delete and the moving keys type none.
bool TypesCharacter(const QKeyEvent* k)
{
    if (k->key() == Qt::Key_Delete || k->key() == Qt::Key_Escape)
        return false;
    if ((k->modifiers() & Qt::ControlModifier) && k->key() >= Qt::Key_Space && k->key() <= Qt::Key_AsciiTilde)
        return true;
    return !k->text().isEmpty();
}

// Checks every edit of a TagBox against the text it had before.
class TagBoxRule : public QValidator {
public:
    explicit TagBoxRule(TagBox* box) : QValidator(box), box_(box) {}
    State validate(QString& input, int&) const override
    {
        return box_->allows(input) ? Acceptable : Invalid;
    }

private:
    TagBox* box_;
};

} // namespace

// ---- The boxes --------------------------------------------------------------------------------

TagBox::TagBox(QWidget* parent, int maxLength, bool digitsOnly)
    : QLineEdit(parent), maxLength_(maxLength), digitsOnly_(digitsOnly)
{
    // The program's own texts are never cut (QLineEdit's maxLength would cut them): the limit is
    // the rule's.
    setValidator(new TagBoxRule(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { accepted_ = t; });
    StyleBox(this);
    EdgeTextBox(this, kBoxColour);
}

void TagBox::setText(const QString& text)
{
    accepted_ = text; // checked against itself: taken whole
    QLineEdit::setText(text);
}

bool TagBox::allows(const QString& text) const
{
    if (text.size() > maxLength_ && text.size() > accepted_.size())
        return false;
    if (digitsOnly_ && NonDigits(text) > NonDigits(accepted_))
        return false;
    return true;
}

void TagBox::keyPressEvent(QKeyEvent* e)
{
    if (digitsOnly_ && TypesCharacter(e) && e->key() != Qt::Key_Backspace) {
        const QString t = e->text();
        const bool digit = t.size() == 1 && t[0] >= u'0' && t[0] <= u'9' &&
                           !(e->modifiers() & Qt::ControlModifier);
        if (!digit) {
            e->accept(); // discarded
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

GenreBox::GenreBox(QWidget* parent) : QComboBox(parent)
{
    StyleBox(this);
    // The drop-down is a list of the skin, about twelve rows tall, under the box (not the
    // style's menu over the whole screen): the names in the box's colour on the dark blue, the
    // chosen one the other way round.
    setMaxVisibleItems(12);
    const QString ground = Colour(kBackColour).name(), text = Colour(kBoxColour).name();
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"
                                 "QComboBox QAbstractItemView { border: 1px solid %1; background: %2; color: %3;"
                                 " selection-background-color: %3; selection-color: %2; outline: 0; }")
                      .arg(Colour(kBoxEdgeColour).name(), ground, text));
    StyleOnSkin(view(), kBoxColour);
}

void GenreBox::keyPressEvent(QKeyEvent* e)
{
    if (TypesCharacter(e)) {
        e->accept(); // discarded: the genre comes from the list only
        return;
    }
    QComboBox::keyPressEvent(e);
}

// ---- The window -------------------------------------------------------------------------------

QPointer<frmMPEGInfo> frmMPEGInfo::loaded_;

frmMPEGInfo::frmMPEGInfo(QWidget* parent) : DialogWindow(kWidth, kHeight, parent)
{
    setWindowTitle(QStringLiteral("MPEG Information"));
    setFocusPolicy(Qt::StrongFocus);

    Frame1[1] = new Frame(this, QStringLiteral(" ID3TAG INFORMATION "), 120, 240, 3195, 2895, kCaptionColour);
    Frame* tag = Frame1[1];
    Label3[0] = new StaticLabel(tag, QStringLiteral("Title"), 180, 420, 495, 195, kInfoColour);
    Label3[1] = new StaticLabel(tag, QStringLiteral("Artist"), 180, 840, 495, 195, kInfoColour);
    Label3[2] = new StaticLabel(tag, QStringLiteral("Album"), 180, 1260, 495, 195, kInfoColour);
    Label3[3] = new StaticLabel(tag, QStringLiteral("Year"), 180, 1680, 495, 195, kInfoColour);
    Label3[4] = new StaticLabel(tag, QStringLiteral("Genre"), 1440, 1680, 495, 195, kInfoColour);
    Label3[5] = new StaticLabel(tag, QStringLiteral("Comment"), 120, 2100, 735, 195, kInfoColour);
    const auto box = [tag](int left, int top, int width, int height, int maxLength, bool digits = false) {
        auto* b = new TagBox(tag, maxLength, digits);
        b->setGeometry(TwipsRect(left, top, width, height));
        return b;
    };
    txtTitle = box(780, 360, 2175, 255, 30);
    txtArtist = box(780, 780, 2175, 270, 30);
    txtAlbum = box(780, 1200, 2175, 270, 30);
    txtYear = box(780, 1620, 615, 270, 4, true);
    cboGenre = new GenreBox(tag);
    cboGenre->setGeometry(TwipsRect(1920, 1620, 1035, 300));
    txtComment = box(900, 2040, 2055, 270, 30);
    TagWrite = MakeButton(tag, QStringLiteral("WRITE"), 1320, 2460, 675, 255, kCaptionColour, kColourAndMove);

    Frame1[0] = new Frame(this, QStringLiteral(" BASIC INFORMATION "), 3420, 240, 3195, 2895, kCaptionColour);
    const auto line = [this](int top) {
        return new StaticLabel(Frame1[0], QString(), 300, top, 2595, 195, kInfoColour);
    };
    lblFileName = line(480);
    lblChannels = line(780);
    lblBitRate = line(1080);
    lblSamplingRate = line(1380);
    lblFileSize = line(1680);
    lblFlames = line(1980);
    lblTotalsec = line(2280);

    Label2 = MakeButton(this, QStringLiteral("TECHNICAL INFORMATION"), 120, 3360, 6495, 255, kCaptionColour,
                        kColourAndMove);
    Label1 = MakeButton(this, QStringLiteral("O  K"), 120, 3720, 6495, 255, kCaptionColour, kColourAndMove);

    connect(TagWrite, &LabelButton::clicked, this, &frmMPEGInfo::TagWrite_Click);
    connect(Label2, &LabelButton::clicked, this, &frmMPEGInfo::Label2_Click);
    connect(Label1, &LabelButton::clicked, this, &DialogWindow::Unload);
    connect(cboGenre, &QComboBox::activated, this, [this] { genrePicked_ = true; });

    addEscape(this, Label1);
    for (QWidget* w : {static_cast<QWidget*>(txtTitle), static_cast<QWidget*>(txtArtist),
                       static_cast<QWidget*>(txtAlbum), static_cast<QWidget*>(txtYear),
                       static_cast<QWidget*>(txtComment), static_cast<QWidget*>(cboGenre)})
        addEscape(w, Label1);
    setTabOrder(txtTitle, txtArtist);
    setTabOrder(txtArtist, txtAlbum);
    setTabOrder(txtAlbum, txtYear);
    setTabOrder(txtYear, cboGenre);
    setTabOrder(cboGenre, txtComment);
}

void frmMPEGInfo::Load()
{
    const ProgramState& P = Program();
    Vbmp3& engine = Vbmp3::instance();

    centreOnScreen();

    // The genre list: the engine's names from index 0 on, up to the first index it names none.
    int i = 0;
    for (; i <= 255; ++i) {
        EditTag.genreIndex = i;
        engine.getGenre(EditTag);
        QString name = ReadText(EditTag.genreText);
        // Blanks only, as the classic Trim removes them.
        qsizetype from = 0, to = name.size();
        while (from < to && name[from] == u' ')
            ++from;
        while (to > from && name[to - 1] == u' ')
            --to;
        name = name.mid(from, to - from);
        if (name.isEmpty())
            break;
        cboGenre->addItem(name);
    }
    LastGenre = i - 1;
    // Adding entries selects none of them (the list box selects the first one itself).
    cboGenre->setCurrentIndex(-1);

    InfoPath = P.CurrentPath;

    const MpegInfo& m = P.MpegInfo;
    const auto n = [](std::int32_t v) { return QString::number(v); };
    lblFileName->setText(QStringLiteral("FileName : ") + DisplayName(FileNameOf(P.CurrentPath)));
    lblChannels->setText(QStringLiteral("Channels : ") + n(m.channels));
    lblBitRate->setText(QStringLiteral("BitRate : ") + n(m.bitRate) + QStringLiteral(" kbit/s"));
    lblSamplingRate->setText(QStringLiteral("SamplingRate : ") + n(m.samplingRate) + QStringLiteral(" Hz"));
    lblFileSize->setText(QStringLiteral("FileSize : ") + n(m.fileSize) + QStringLiteral(" Bytes"));
    lblFlames->setText(QStringLiteral("Flame : ") + n(m.flames) + QStringLiteral(" Flames"));
    lblTotalsec->setText(QStringLiteral("PlayTime : ") + n(m.totalSec / 60) + QStringLiteral(" : ") +
                         n(m.totalSec % 60));

    const TagInfo& t = P.TagInfo;
    txtTitle->setText(ReadText(t.title));
    txtArtist->setText(ReadText(t.artist));
    txtAlbum->setText(ReadText(t.album));
    txtYear->setText(ReadText(t.year));
    txtComment->setText(ReadText(t.comment));

    loadedGenreIndex_ = t.genreIndex;
    loadedGenreText_ = ReadText(t.genreText);
    genrePicked_ = false;
    if (t.genreIndex > LastGenre) {
        if (cboGenre->count() > 0)
            cboGenre->setCurrentIndex(0);
    } else if (t.genreIndex >= 0) {
        cboGenre->setCurrentIndex(t.genreIndex);
    }
}

void frmMPEGInfo::TagWrite_Click()
{
    StoreText(EditTag.title, txtTitle->text());
    StoreText(EditTag.artist, txtArtist->text());
    StoreText(EditTag.album, txtAlbum->text());
    StoreText(EditTag.year, txtYear->text());
    StoreText(EditTag.comment, txtComment->text());
    const int selected = cboGenre->currentIndex();
    if (genrePicked_ && selected >= 0) {
        EditTag.genreIndex = selected;
        StoreText(EditTag.genreText, cboGenre->itemText(selected));
    } else {
        // No genre picked by the user (the entry the load showed, or none): the file keeps the
        // genre it had. The load shows entry 0 for a genre past the list, which is not the file's.
        EditTag.genreIndex = loadedGenreIndex_;
        StoreText(EditTag.genreText, loadedGenreText_);
    }

    Vbmp3& engine = Vbmp3::instance();
    engine.setTagInfo(InfoPath, EditTag);
    engine.getTagInfo(Program().TagInfo);
}

void frmMPEGInfo::Label2_Click()
{
    // The technical window outlives this one: it belongs to this window's owner.
    frmTech::Open(parentWidget());
}

frmMPEGInfo* frmMPEGInfo::Open(QWidget* parent)
{
    return OpenInfoWindow(loaded_, [parent] {
        auto* w = new frmMPEGInfo(parent);
        w->Load();
        return w;
    });
}

frmMPEGInfo* frmMPEGInfo::Loaded()
{
    return loaded_ && !loaded_->isUnloaded() ? loaded_.data() : nullptr;
}

} // namespace vspl
