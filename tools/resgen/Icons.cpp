#include "tools/resgen/Icons.h"

#include "tools/resgen/Paint.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace Icons {

namespace {

// The scheme's colours: the selection blue of the style sheet and its lighter and darker steps.
const QColor kBlue(0x1b, 0x69, 0xc1);
const QColor kBlueLight(0x3d, 0x8f, 0xe8);
const QColor kBlueDark(0x0e, 0x3f, 0x78);
const QColor kBluePressed(0x12, 0x4f, 0x94);
const QColor kGreyDisabled(0x4b, 0x51, 0x58);
const QColor kGreyDisabledMark(0x8e, 0x94, 0x9a);
const QColor kOutline(0xe6, 0xe6, 0xe6);

QLinearGradient vertical(qreal top, qreal bottom, const QColor &a, const QColor &b)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// One bone of the logo in its own frame, the shaft along x and the joint at the origin, in logo
// units (500 across): the condylar bone lies at negative x, the other at positive x.
QPainterPath bonePath(bool condylar)
{
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    QPainterPath flare;
    if (condylar) {
        // Femur-like: knob end at the far left, two round condyles at the joint (right) end.
        p.addRoundedRect(QRectF(-190, -26, 160, 52), 10, 10);
        p.addEllipse(QPointF(-190, -23), 29, 29);
        p.addEllipse(QPointF(-190, 23), 29, 29);
        flare.moveTo(-120, -26);
        flare.quadTo(-72, -28, -48, -56);
        flare.lineTo(-48, 56);
        flare.quadTo(-72, 28, -120, 26);
        flare.closeSubpath();
        p.addEllipse(QPointF(-38, -27), 31, 31);
        p.addEllipse(QPointF(-38, 27), 31, 31);
    } else {
        // Tibia-like: a flat plateau at the joint (left) end, knob at the far right.
        p.addRoundedRect(QRectF(30, -24, 160, 48), 10, 10);
        p.addEllipse(QPointF(190, -22), 27, 27);
        p.addEllipse(QPointF(190, 22), 27, 27);
        flare.moveTo(120, -24);
        flare.quadTo(72, -26, 36, -56);
        flare.lineTo(36, 56);
        flare.quadTo(72, 26, 120, 24);
        flare.closeSubpath();
        p.addRoundedRect(QRectF(4, -60, 40, 120), 18, 18);
    }
    // united() rather than addPath(): the flare runs the other way round and would cut a hole.
    return p.simplified().united(flare);
}

} // namespace

QImage logo(int size)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    p.scale(size / 500.0, size / 500.0);

    const QPointF centre(250, 250);
    QRadialGradient disc(QPointF(180, 150), 380, QPointF(170, 140));
    disc.setColorAt(0, QColor(0x4a, 0x9c, 0xf0));
    disc.setColorAt(0.5, kBlue);
    disc.setColorAt(1, QColor(0x0a, 0x33, 0x63));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(centre, 246, 246);

    // A thin inner rim so the disc reads as a badge on light and dark backgrounds alike.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 70), 5));
    p.drawEllipse(centre, 226, 226);

    // The bones lie along the diagonal from the top left to the bottom right (45 degrees,
    // y grows downwards); the joint is at the disc's centre.
    QTransform diagonal;
    diagonal.translate(centre.x(), centre.y());
    diagonal.rotate(45);
    const QPainterPath upper = diagonal.map(bonePath(true));
    const QPainterPath lower = diagonal.map(bonePath(false));

    QImage shadow = Paint::canvas(500, 500);
    {
        QPainter s(&shadow);
        Paint::prepare(s);
        s.setPen(Qt::NoPen);
        s.setBrush(QColor(0, 0, 0, 120));
        s.translate(7, 10);
        s.drawPath(upper);
        s.drawPath(lower);
    }
    p.drawImage(0, 0, Paint::blurred(shadow, 6));

    // Cylinder shading across each shaft, in the bone's own frame.
    for (const bool condylar : {true, false}) {
        p.save();
        p.setTransform(diagonal, true);
        QLinearGradient across(0, -62, 0, 62);
        across.setColorAt(0.0, QColor(0xa4, 0xad, 0xb7));
        across.setColorAt(0.32, QColor(0xf2, 0xf4, 0xf6));
        across.setColorAt(0.55, QColor(0xe1, 0xe5, 0xea));
        across.setColorAt(1.0, QColor(0x95, 0x9e, 0xa8));
        p.setBrush(across);
        p.setPen(QPen(QColor(0x5e, 0x68, 0x73), 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(bonePath(condylar));
        p.restore();
    }
    return img;
}

QImage openFolder(int size)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    p.scale(size / 32.0, size / 32.0);

    // Back panel with its tab.
    QPainterPath back;
    back.setFillRule(Qt::WindingFill);
    back.addRoundedRect(QRectF(2.5, 7.5, 25, 19.5), 2, 2);
    back.addRoundedRect(QRectF(2.5, 5, 11, 5), 1.5, 1.5);
    p.setPen(QPen(QColor(0xb0, 0x71, 0x0e), 1));
    p.setBrush(vertical(5, 27, QColor(0xe8, 0xa8, 0x2a), QColor(0xc9, 0x86, 0x14)));
    p.drawPath(back.simplified());

    // A small blue box standing in the folder, seen from the front right.
    QPolygonF top, side;
    top << QPointF(9, 12) << QPointF(12, 9) << QPointF(23, 9) << QPointF(20, 12);
    side << QPointF(20, 12) << QPointF(23, 9) << QPointF(23, 18) << QPointF(20, 21);
    p.setPen(QPen(kBlueDark, 0.8));
    p.setBrush(kBlueLight);
    p.drawPolygon(top);
    p.setBrush(kBluePressed);
    p.drawPolygon(side);
    p.setBrush(kBlue);
    p.drawRect(QRectF(9, 12, 11, 9));

    // Front flap, tilted open.
    QPolygonF flap;
    flap << QPointF(5.5, 14.5) << QPointF(30.5, 14.5) << QPointF(27.5, 27.5) << QPointF(1.5, 27.5);
    p.setPen(QPen(QColor(0xb0, 0x71, 0x0e), 1, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(vertical(14.5, 27.5, QColor(0xff, 0xd8, 0x60), QColor(0xf0, 0xa6, 0x1c)));
    p.drawPolygon(flap);
    p.setPen(QPen(QColor(0xff, 0xee, 0xb0), 1));
    p.drawLine(QPointF(6.5, 15.7), QPointF(29.2, 15.7));
    return img;
}

QImage saveDisk(int size)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    p.scale(size / 32.0, size / 32.0);

    // Body with the cut corner at the top right.
    QPainterPath body;
    body.moveTo(6, 3);
    body.lineTo(24, 3);
    body.lineTo(29, 8);
    body.lineTo(29, 26);
    body.quadTo(29, 29, 26, 29);
    body.lineTo(6, 29);
    body.quadTo(3, 29, 3, 26);
    body.lineTo(3, 6);
    body.quadTo(3, 3, 6, 3);
    p.setPen(QPen(kBlueDark, 1));
    p.setBrush(vertical(3, 29, kBlueLight, QColor(0x15, 0x56, 0xa3)));
    p.drawPath(body);

    // Metal shutter with its window.
    QPainterPath shutter;
    shutter.addRoundedRect(QRectF(9, 3.5, 13, 8.5), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(3, 12, QColor(0xf0, 0xf3, 0xf6), QColor(0xbf, 0xc7, 0xd0)));
    p.drawPath(shutter);
    p.setBrush(QColor(0x24, 0x48, 0x70));
    p.drawRoundedRect(QRectF(17, 5, 3, 5.5), 0.6, 0.6);

    // Label.
    p.setBrush(QColor(0xf4, 0xf6, 0xf8));
    p.drawRoundedRect(QRectF(7, 16, 18, 11.5), 1.5, 1.5);
    p.setPen(QPen(QColor(0x9f, 0xb1, 0xc4), 1));
    p.drawLine(QPointF(9.5, 20), QPointF(22.5, 20));
    p.drawLine(QPointF(9.5, 23.5), QPointF(22.5, 23.5));
    return img;
}

QImage about(int size)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    p.scale(size / 32.0, size / 32.0);

    const QPointF c(16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlueDark);
    p.drawEllipse(c, 12, 12);

    QLinearGradient ring(0, 2, 0, 30);
    ring.setColorAt(0, QColor(0x5a, 0xa7, 0xf5));
    ring.setColorAt(1, kBlue);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(ring), 3));
    p.drawEllipse(c, 12.5, 12.5);

    QPainterPath cross;
    cross.setFillRule(Qt::WindingFill);
    cross.addRoundedRect(QRectF(13.25, 8.5, 5.5, 15), 1.2, 1.2);
    cross.addRoundedRect(QRectF(8.5, 13.25, 15, 5.5), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe9, 0xf2, 0xfc));
    p.drawPath(cross.simplified());
    return img;
}

QImage help(int size)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    p.scale(size / 32.0, size / 32.0);

    QRadialGradient disc(QPointF(12, 10), 20);
    disc.setColorAt(0, QColor(0xc6, 0x3a, 0x32));
    disc.setColorAt(1, QColor(0x7c, 0x14, 0x14));
    p.setPen(QPen(QColor(0x5e, 0x0e, 0x0e), 1));
    p.setBrush(disc);
    p.drawEllipse(QPointF(16, 16), 14, 14);

    // The question mark: a hook over the top, then a short stem, then the dot.
    QPainterPath hook;
    hook.moveTo(11.6, 12.4);
    hook.arcTo(QRectF(11.6, 7.9, 8.8, 8.8), 180, -228);
    hook.quadTo(QPointF(16, 17.4), QPointF(16, 19.6));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 23.8), 1.9, 1.9);
    return img;
}

namespace {

QImage titleButton(int size, const QColor &face, const QColor &faceTop)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(0, size, faceTop, face));
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.14, size * 0.14);
    return img;
}

} // namespace

QImage closeButton(int size, bool hover)
{
    QImage img = hover ? titleButton(size, QColor(0xd8, 0x2e, 0x25), QColor(0xf0, 0x4a, 0x3e))
                       : titleButton(size, QColor(0x8e, 0x1a, 0x1a), QColor(0xa8, 0x26, 0x24));
    QPainter p(&img);
    Paint::prepare(p);
    const qreal s = size / 24.0;
    p.setPen(QPen(Qt::white, 2 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8 * s, 8 * s), QPointF(16 * s, 16 * s));
    p.drawLine(QPointF(16 * s, 8 * s), QPointF(8 * s, 16 * s));
    return img;
}

QImage maxButton(int size, bool hover)
{
    const QColor face = hover ? kBlueLight : kBlue;
    const QColor top = hover ? QColor(0x5a, 0xa7, 0xf5) : QColor(0x2a, 0x7a, 0xd6);
    QImage img = titleButton(size, face, top);
    QPainter p(&img);
    // Pixel-aligned outline: one pixel at the sides and bottom, two at the top, like a window.
    const int s = size / 24;
    p.fillRect(QRect(7 * s, 7 * s, 10 * s, 10 * s), Qt::white);
    p.fillRect(QRect(8 * s, 9 * s, 8 * s, 7 * s), vertical(0, size, top, face));
    return img;
}

QImage minButton(int size, bool hover)
{
    QImage img = hover ? titleButton(size, kBlueLight, QColor(0x5a, 0xa7, 0xf5))
                       : titleButton(size, kBlue, QColor(0x2a, 0x7a, 0xd6));
    QPainter p(&img);
    const int s = size / 24;
    p.fillRect(QRect(7 * s, 11 * s, 10 * s, 2 * s), Qt::white);
    return img;
}

QImage arrowDown(int size)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    const qreal s = size / 16.0;
    QPainterPath chevron;
    chevron.moveTo(4 * s, 6 * s);
    chevron.lineTo(8 * s, 10 * s);
    chevron.lineTo(12 * s, 6 * s);
    p.setPen(QPen(QColor(0xd0, 0xd6, 0xdc), 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
    return img;
}

namespace {

QColor faceFor(Look look)
{
    switch (look) {
    case Look::Pressed:
        return kBluePressed;
    case Look::Disabled:
        return kGreyDisabled;
    case Look::Normal:
        break;
    }
    return kBlue;
}

QColor markFor(Look look)
{
    return look == Look::Disabled ? kGreyDisabledMark : QColor(Qt::white);
}

QColor outlineFor(Look look)
{
    switch (look) {
    case Look::Pressed:
        return kBlueLight;
    case Look::Disabled:
        return QColor(0x5c, 0x61, 0x68);
    case Look::Normal:
        break;
    }
    return kOutline;
}

QColor emptyFillFor(Look look)
{
    return look == Look::Pressed ? QColor(0x1b, 0x69, 0xc1, 80) : QColor(255, 255, 255, 14);
}

} // namespace

QImage checkBox(int size, Qt::CheckState state, Look look)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    const qreal s = size;
    const qreal margin = s * 0.05;
    const qreal radius = s * 0.18;

    if (state == Qt::Unchecked) {
        // A two-pixel outline on whole pixels of the 24-pixel image: scaled to the style sheet's
        // 18 pixels it keeps one fully covered pixel with soft edges.
        const qreal pen = std::round(s / 12);
        const qreal inset = std::round(s / 24) + pen / 2;
        p.setPen(QPen(outlineFor(look), pen));
        p.setBrush(emptyFillFor(look));
        p.drawRoundedRect(QRectF(inset, inset, s - 2 * inset, s - 2 * inset), radius, radius);
        return img;
    }

    const QColor face = faceFor(look);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(margin, s - margin, face.lighter(112), face));
    p.drawRoundedRect(QRectF(margin, margin, s - 2 * margin, s - 2 * margin), radius, radius);

    if (state == Qt::Checked) {
        QPainterPath tick;
        tick.moveTo(0.27 * s, 0.52 * s);
        tick.lineTo(0.43 * s, 0.68 * s);
        tick.lineTo(0.74 * s, 0.34 * s);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(markFor(look), 0.11 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    } else {
        p.setBrush(markFor(look));
        p.drawRoundedRect(QRectF(0.26 * s, 0.445 * s, 0.48 * s, 0.11 * s), 0.04 * s, 0.04 * s);
    }
    return img;
}

QImage radioButton(int size, bool checked, Look look)
{
    QImage img = Paint::canvas(size, size);
    QPainter p(&img);
    Paint::prepare(p);
    const qreal s = size;
    const QPointF c(s / 2, s / 2);
    const qreal outer = s / 2 - s * 0.05;

    if (!checked) {
        const qreal pen = s * 0.085;
        p.setPen(QPen(outlineFor(look), pen));
        p.setBrush(emptyFillFor(look));
        p.drawEllipse(c, outer - pen / 2, outer - pen / 2);
        return img;
    }
    const QColor face = faceFor(look);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(0, s, face.lighter(112), face));
    p.drawEllipse(c, outer, outer);
    p.setBrush(markFor(look));
    p.drawEllipse(c, s * 0.19, s * 0.19);
    return img;
}

} // namespace Icons
