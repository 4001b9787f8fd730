#include "Artwork.h"

#include "vsmCommon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vspl::artwork {

namespace {

QPixmap Blank(int size = 16)
{
    QPixmap pm(size, size);
    pm.fill(Colour(kBackColour));
    return pm;
}

QPen Pen(std::uint32_t colour, qreal width = 1.5)
{
    QPen pen(Colour(colour), width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

// A 16 x 16 button: the dark ground and a framed square in `colour`; `sign` draws the rest.
template <typename Sign> QPixmap FramedButton(std::uint32_t colour, Sign sign)
{
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Pen(colour));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    sign(p);
    return pm;
}

QPixmap CloseButton()
{
    return FramedButton(kCaptionColour, [](QPainter& p) {
        p.setPen(Pen(kCaptionColour, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    });
}

QPixmap MinimiseButton()
{
    return FramedButton(kCaptionColour, [](QPainter& p) {
        p.setPen(Pen(kCaptionColour, 2));
        p.drawLine(QPointF(5, 11), QPointF(11, 11));
    });
}

QPixmap OptionButton()
{
    // A check mark: the on/off switch of the options.
    return FramedButton(kChosenColour, [](QPainter& p) {
        QPainterPath check;
        check.moveTo(4.5, 8.5);
        check.lineTo(7, 11);
        check.lineTo(11.5, 5);
        p.setPen(Pen(kChosenColour, 2));
        p.drawPath(check);
    });
}

QPixmap SettingsButton(bool enabled)
{
    // Three sliders.
    const std::uint32_t c = enabled ? 0x00FFFFC0 : kNotChosenColour;
    return FramedButton(c, [c](QPainter& p) {
        const qreal knobs[3] = {6, 10, 7};
        for (int i = 0; i < 3; ++i) {
            const qreal y = 5 + i * 3;
            p.setPen(Pen(c, 1));
            p.drawLine(QPointF(4, y), QPointF(12, y));
            p.setPen(Pen(c, 2.5));
            p.drawPoint(QPointF(knobs[i], y));
        }
    });
}

namespace {

// The icon drawn into `p` as a square of `size` pixels at the origin.
void DrawIcon(QPainter& p, qreal size)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 64.0;
    p.setPen(QPen(Colour(0x0080FFFF), 2 * s));
    p.setBrush(Colour(kBackColour));
    p.drawRoundedRect(QRectF(2 * s, 2 * s, 60 * s, 60 * s), 10 * s, 10 * s);
    // A beamed pair of notes.
    p.setPen(Qt::NoPen);
    p.setBrush(Colour(kCaptionColour));
    p.drawEllipse(QRectF(12 * s, 38 * s, 14 * s, 11 * s));
    p.drawEllipse(QRectF(36 * s, 34 * s, 14 * s, 11 * s));
    p.drawRect(QRectF(23 * s, 14 * s, 3.5 * s, 30 * s));
    p.drawRect(QRectF(47 * s, 10 * s, 3.5 * s, 30 * s));
    QPainterPath beam;
    beam.moveTo(23 * s, 14 * s);
    beam.lineTo(50.5 * s, 10 * s);
    beam.lineTo(50.5 * s, 17 * s);
    beam.lineTo(23 * s, 21 * s);
    beam.closeSubpath();
    p.drawPath(beam);
}

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The window icon drawn at the size asked for, when it is asked for: the window system takes
// every size once when the icon is set (and the tray its own), and nothing is kept after.
// Seven pixmaps held for the window's life were 360 KiB of the player's heap.
class DrawnIcon final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        const int size = std::min(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.x() + (rect.width() - size) / 2, rect.y() + (rect.height() - size) / 2);
        DrawIcon(*painter, size);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int size : kIconSizes)
            sizes << QSize(size, size);
        return sizes;
    }
    QIconEngine* clone() const override { return new DrawnIcon; }
    QString key() const override { return QStringLiteral("vspl-drawn"); }
};

} // namespace

QPixmap IconPixmap(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawIcon(p, size);
    return pm;
}

QIcon WindowIcon()
{
    return QIcon(new DrawnIcon);
}

} // namespace vspl::artwork
