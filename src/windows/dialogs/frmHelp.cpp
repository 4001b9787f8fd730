/*
 * Shows the program's help text in a read-only box and its version in a small dialog, each closed
 * by its OK button or Escape. frmHelp::Load places the window at the top of the screen on the side
 * away from the main window and finds help.txt with HelpFile. ReadHelpText then fills the box: it
 * reads a bounded prefix of a regular file, converts it to system text and turns every line break
 * into a single LF. frmVer only centres itself.
 */
#include "frmHelp.h"

#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/codec.h"
#include "vspl/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vspl {

namespace {
constexpr int kHelpWidth = 6540, kHelpHeight = 8700;
constexpr int kVerWidth = 3840, kVerHeight = 1545;
constexpr std::uint32_t kTextColour = 0x00C0FFC0;
constexpr std::uint32_t kVerColour = 0x00FFFF80;
} // namespace

frmHelp::frmHelp(QWidget* parent) : DialogWindow(kHelpWidth, kHelpHeight, parent)
{
    setWindowTitle(QStringLiteral("How to"));

    txtHelp = new QPlainTextEdit(this);
    txtHelp->setGeometry(TwipsRect(180, 180, 6195, 7935));
    txtHelp->setFont(GothicFont(12, false, false));
    txtHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtHelp->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Typing changes nothing; scrolling and selecting work as usual.
    txtHelp->setReadOnly(true);
    txtHelp->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette p = txtHelp->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, Colour(kBackColour));
        p.setColor(group, QPalette::Text, Colour(kTextColour));
    }
    txtHelp->setPalette(p);
    EdgeTextBox(txtHelp, kTextColour);

    Label3 = MakeButton(this, QStringLiteral("O  K"), 2580, 8280, 1275, 255, kCaptionColour, kColourAndMove);
    connect(Label3, &LabelButton::clicked, this, &DialogWindow::Unload);
    // Escape pressed in the text box presses the OK button.
    addEscape(txtHelp, Label3);
}

QString frmHelp::HelpFile(const QString& appFolder)
{
    QString folder = appFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // With appFolder "/opt/vspl/bin" this tries "/opt/vspl/bin/help.txt", then
    // "/opt/vspl/share/vspl/help.txt".
    const QString beside = folder + QStringLiteral("help.txt");
    if (QFileInfo(beside).isFile())
        return beside;
    // An installed copy: bin/vspl with share/vspl/help.txt.
    const QString installed = QDir::cleanPath(folder + QStringLiteral("../share/vspl/help.txt"));
    if (QFileInfo(installed).isFile())
        return installed;
    // When neither file exists the first path is returned, and Load reports the file as missing.
    return beside;
}

QString frmHelp::ReadHelpText(const QString& file)
{
    // Only a regular file is read: opened without blocking (a FIFO under the name would wait for
    // a writer) and checked on the descriptor.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat st {};
    QFile f;
    // Once f opens the descriptor with AutoCloseHandle, f owns it and closes it; before that it is
    // closed here by hand.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !f.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // The help is a few pages; a larger file is read for its first kHelpReadLimit bytes (never
    // cut inside a character).
    QByteArray bytes = f.read(kHelpReadLimit + 4); // what follows the limit tells where a character ends
    if (bytes.size() > kHelpReadLimit)
        bytes.truncate(static_cast<qsizetype>(codec::Utf8PrefixLength(
            std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())), std::size_t{kHelpReadLimit})));
    const QString all =
        QString::fromStdString(codec::ToSystemText(std::string_view(bytes.data(), bytes.size())));
    // A line ends at CR LF (or a lone LF or CR); every line, the last included, gets its break.
    QString text;
    qsizetype start = 0;
    const qsizetype n = all.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && all[end] != u'\n' && all[end] != u'\r')
            ++end;
        text += QStringView(all).mid(start, end - start);
        text += QLatin1Char('\n');
        // A CR directly followed by LF is one break: "a\r\nb\rc" becomes "a\nb\nc\n", and empty
        // input gives an empty string.
        if (end + 1 < n && all[end] == u'\r' && all[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return text;
}

void frmHelp::Load(int mainLeftTwips, const QString& appFolder)
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // In twips, like mainLeftTwips. The window goes to the right edge unless the main window
    // starts past the screen's first quarter.
    const int screenW = s ? static_cast<int>(PxToTwipsX(s->geometry().width())) : 0;
    moveToTwips(mainLeftTwips > screenW / 4 ? 0 : screenW - widthTwips(), 0);

    const QString file = HelpFile(appFolder);
    // HelpFile returns a path even when nothing was found, so existence is checked here.
    if (!QFileInfo(file).isFile()) {
        shell::ShowMessage(shell::MessageIcon::Error, QStringLiteral("Vesprine MediaPlayer"),
                           QStringLiteral("Help.txtが見つかりません。"));
        txtHelp->clear();
        return;
    }
    txtHelp->setPlainText(ReadHelpText(file));
}

frmVer::frmVer(QWidget* parent) : DialogWindow(kVerWidth, kVerHeight, parent)
{
    setWindowTitle(QStringLiteral("Version"));
    // With no focusable control the window takes the focus itself, so the Escape set up below
    // reaches it.
    setFocusPolicy(Qt::StrongFocus);
    Label1 = new StaticLabel(this, QStringLiteral("Vesprine MediaPlayer ver1.25A"), 420, 300, 2475, 255,
                             kVerColour, Qt::AlignLeft);
    Label2 = new StaticLabel(this, QStringLiteral("Copyright (C) Vesprine Project"), 720, 600, 2955, 255,
                             kVerColour, Qt::AlignLeft);
    Label3 = MakeButton(this, QStringLiteral("O  K"), 1500, 1080, 975, 255, kCaptionColour, kColourAndMove);
    connect(Label3, &LabelButton::clicked, this, &DialogWindow::Unload);
    addEscape(this, Label3);
}

void frmVer::Load() { centreOnScreen(); }

} // namespace vspl
