#include "tools/resgen/Board.h"

#include "tools/resgen/Paint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

namespace Board {

namespace {

// Cell pitch in image pixels (about 35.4): the cells are drawn between the two marks, the
// program itself converts with the truncated pitch 35.
constexpr double kPitch = (kLastMarkX - kFirstMarkX) / kCells;
constexpr int kFine = 5; // fine divisions per cell

const QColor kMargin(0x22, 0x27, 0x2c);
const QColor kField(0x19, 0x1c, 0x20);
const QColor kFineLine(0x20, 0x24, 0x29);
const QColor kCellLine(0x2e, 0x35, 0x3c);
const QColor kMajorLine(0x3a, 0x45, 0x50);
const QColor kAxisLine(0x56, 0x64, 0x72);
const QColor kTick(0x7d, 0x88, 0x94);
const QColor kLabel(0x8a, 0x95, 0xa0);
const QColor kMajorLabel(0xd3, 0xda, 0xe1);
const QColor kMark(0xe8, 0xee, 0xf4);
const QColor kFiducial(0x1c, 0xd6, 0x6c);

double columnX(double k)
{
    return kFirstMarkX + k * kPitch;
}
double rowY(double k)
{
    return kMarkY + k * kPitch;
}

// Labels are filled outlines rather than rasterised glyphs so they look the same at any hinting
// setting; DejaVu Sans is the family the generator's reference output was drawn with.
void drawLabel(QPainter &p, const QString &text, const QPointF &anchor, Qt::Alignment align, bool major)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(major ? 12 : 11);
    font.setBold(major);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    const double capHeight = fm.capHeight();
    double x = anchor.x();
    if (align & Qt::AlignHCenter)
        x -= w / 2;
    else if (align & Qt::AlignRight)
        x -= w;
    double y = anchor.y();
    if (align & Qt::AlignVCenter)
        y += capHeight / 2;
    else if (align & Qt::AlignTop)
        y += capHeight;
    QPainterPath path;
    path.addText(QPointF(x, y), font, text);
    p.fillPath(path, major ? kMajorLabel : kLabel);
}

void line(QPainter &p, const QColor &colour, double width, const QPointF &a, const QPointF &b)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a, b);
}

} // namespace

QImage measuringBoard()
{
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(kMargin);
    QPainter p(&img);
    Paint::prepare(p);

    const double left = columnX(0);
    const double right = columnX(kCells);
    const double top = rowY(0);
    const double bottom = rowY(kRows);

    p.fillRect(QRectF(left, top, right - left, bottom - top), kField);

    // Field lines, finest first so the coarser ones are drawn over them.
    for (int i = 0; i <= kCells * kFine; ++i) {
        if (i % kFine == 0)
            continue;
        const double x = columnX(double(i) / kFine);
        line(p, kFineLine, 1, QPointF(x, top), QPointF(x, bottom));
    }
    for (int i = 0; i <= kRows * kFine; ++i) {
        if (i % kFine == 0)
            continue;
        const double y = rowY(double(i) / kFine);
        line(p, kFineLine, 1, QPointF(left, y), QPointF(right, y));
    }
    for (int k = 1; k < kCells; ++k) {
        const bool major = k % 5 == 0;
        line(p, major ? kMajorLine : kCellLine, major ? 1.4 : 1, QPointF(columnX(k), top),
             QPointF(columnX(k), bottom));
    }
    for (int k = 1; k < kRows; ++k) {
        const bool major = k % 5 == 0;
        line(p, major ? kMajorLine : kCellLine, major ? 1.4 : 1, QPointF(left, rowY(k)),
             QPointF(right, rowY(k)));
    }
    // Small crosses where major lines meet, as on a printed calibration sheet.
    for (int i = 5; i < kCells; i += 5) {
        for (int j = 5; j < kRows; j += 5) {
            const QPointF c(columnX(i), rowY(j));
            line(p, kTick, 1.2, c - QPointF(4, 0), c + QPointF(4, 0));
            line(p, kTick, 1.2, c - QPointF(0, 4), c + QPointF(0, 4));
        }
    }
    // The frame of the field.
    line(p, kAxisLine, 1.5, QPointF(left, top), QPointF(left, bottom));
    line(p, kAxisLine, 1.5, QPointF(right, top), QPointF(right, bottom));
    line(p, kAxisLine, 1.5, QPointF(left, top), QPointF(right, top));
    line(p, kAxisLine, 1.5, QPointF(left, bottom), QPointF(right, bottom));

    // Rulers: ticks outwards from the field on all four sides, labelled by cell.
    for (int i = 0; i <= kCells * kFine; ++i) {
        const double x = columnX(double(i) / kFine);
        const bool cell = i % kFine == 0;
        const bool major = cell && (i / kFine) % 5 == 0;
        const double len = major ? 13 : cell ? 8 : 4;
        const double w = major ? 1.4 : 1;
        line(p, kTick, w, QPointF(x, top - len), QPointF(x, top));
        line(p, kTick, w, QPointF(x, bottom), QPointF(x, bottom + len));
        if (cell) {
            const int k = i / kFine;
            drawLabel(p, QString::number(k), QPointF(x, top - 17), Qt::AlignHCenter | Qt::AlignBottom, major);
            drawLabel(p, QString::number(k), QPointF(x, bottom + 17), Qt::AlignHCenter | Qt::AlignTop, major);
        }
    }
    for (int i = 0; i <= kRows * kFine; ++i) {
        const double y = rowY(double(i) / kFine);
        const bool cell = i % kFine == 0;
        const bool major = cell && (i / kFine) % 5 == 0;
        const double len = major ? 13 : cell ? 8 : 4;
        const double w = major ? 1.4 : 1;
        line(p, kTick, w, QPointF(left - len, y), QPointF(left, y));
        line(p, kTick, w, QPointF(right, y), QPointF(right + len, y));
        if (cell) {
            const int k = i / kFine;
            drawLabel(p, QString::number(k), QPointF(left - 16, y), Qt::AlignRight | Qt::AlignVCenter, major);
            drawLabel(p, QString::number(k), QPointF(right + 16, y), Qt::AlignLeft | Qt::AlignVCenter, major);
        }
    }

    // The marks of the top row, at their exact sub-pixel positions; the first and the last are
    // the fiducials the program's coordinates are anchored to.
    for (int k = 0; k <= kCells; ++k) {
        const QPointF c(columnX(k), kMarkY);
        if (k == 0 || k == kCells) {
            p.setPen(QPen(kFiducial, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 7, 7);
            line(p, kMark, 1.4, c - QPointF(10, 0), c + QPointF(10, 0));
            line(p, kMark, 1.4, c - QPointF(0, 10), c + QPointF(0, 10));
        } else {
            line(p, kMark, 1.2, c - QPointF(4.5, 0), c + QPointF(4.5, 0));
            line(p, kMark, 1.2, c - QPointF(0, 4.5), c + QPointF(0, 4.5));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 1.5, 1.5);
    }
    return img;
}

} // namespace Board
