// The MPEG information window: the basic facts of the current MPEG track and its ID3 tag, with
// the tag editor that writes the tag back into the file (WRITE), and the way to the technical
// information window. What it shows is read once, when it loads.
#pragma once

#include "skin/DialogWindow.h"
#include "vbmp3.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <array>
#include <cstdint>

namespace vspl {

// A text box of the tag editor. Its MaxLength limits what is typed or pasted into it, not what
// the program puts there (a loaded tag field of 128 characters shows whole). A digits-only box
// discards every typed character but the digits and Backspace.
class TagBox : public QLineEdit {
    Q_OBJECT
public:
    TagBox(QWidget* parent, int maxLength, bool digitsOnly = false);
    // The program's own text: shown whole, whatever its length.
    void setText(const QString& text);
    // Whether an edit that leaves `text` in the box is taken: it may not grow the text past
    // MaxLength, and a digits-only box takes no further character that is not a digit.
    bool allows(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int maxLength_;
    bool digitsOnly_;
    QString accepted_; // the text before the edit being checked
};

// The genre list: a choice from the list only, every typed character is discarded.
class GenreBox : public QComboBox {
    Q_OBJECT
public:
    explicit GenreBox(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class frmMPEGInfo : public DialogWindow {
    Q_OBJECT
public:
    explicit frmMPEGInfo(QWidget* parent = nullptr);

    // Centres the window, fills the genre list from the engine, takes InfoPath from CurrentPath
    // and fills the labels and boxes from the current track's MpegInfo and TagInfo.
    void Load();
    static frmMPEGInfo* Open(QWidget* parent);
    static frmMPEGInfo* Loaded();

    // WRITE: the boxes into EditTag, EditTag into the file InfoPath, then the engine's tag of the
    // track now open into the current TagInfo.
    void TagWrite_Click();
    // TECHNICAL INFORMATION.
    void Label2_Click();

    // Window state.
    QString InfoPath;
    std::int32_t LastGenre = -1;
    ::TagInfo EditTag{};

    // The controls, by their design names.
    std::array<Frame*, 2> Frame1;
    std::array<StaticLabel*, 6> Label3;
    TagBox* txtTitle;
    TagBox* txtArtist;
    TagBox* txtAlbum;
    TagBox* txtYear;
    GenreBox* cboGenre;
    TagBox* txtComment;
    LabelButton* TagWrite;
    StaticLabel* lblFileName;
    StaticLabel* lblChannels;
    StaticLabel* lblBitRate;
    StaticLabel* lblSamplingRate;
    StaticLabel* lblFileSize;
    StaticLabel* lblFlames;
    StaticLabel* lblTotalsec;
    LabelButton* Label2;
    LabelButton* Label1;

private:
    // The genre of the tag the window was loaded with: WRITE keeps it unless the user picks
    // another entry of the list.
    std::int32_t loadedGenreIndex_ = 255;
    QString loadedGenreText_;
    bool genrePicked_ = false;

    static QPointer<frmMPEGInfo> loaded_;
};

} // namespace vspl
