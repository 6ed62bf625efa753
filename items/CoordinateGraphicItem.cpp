/*
 * Paints a square grid whose step is worked out from the base width during painting and kept as
 * the value gridUnit() returns. The bands go down first, then the axes and the 0, then the
 * numbered lines over them.
 */
#include "items/CoordinateGraphicItem.h"

#include <QPainter>

class CoordinateGraphicItemPrivate : public QObject
{
public:
    QColor majorColour = QColor(255, 255, 255, 255);
    QColor minorColour = QColor(255, 255, 255, 120);
    QColor bandColour = QColor(36, 37, 38, 255);
    double gridUnit = 1.0; // item units per grid step
};

namespace {
constexpr int Steps = 200;
constexpr double Margin = 50; // label bands to the left and above the grid
} // namespace

CoordinateGraphicItem::CoordinateGraphicItem()
    : d(new CoordinateGraphicItemPrivate)
{
    setItemType(KindCoordinate);
}

CoordinateGraphicItem::~CoordinateGraphicItem() = default;

double CoordinateGraphicItem::gridUnit() const
{
    return d->gridUnit;
}

QRectF CoordinateGraphicItem::boundingRect() const
{
    // Moving the origin by -50 and adding 50 to each length keeps the far corner at the base size:
    // 520 x 520 gives -50 to 520 both ways.
    const QSizeF s = size();
    return QRectF(-Margin, -Margin, s.width() + Margin, s.height() + Margin);
}

void CoordinateGraphicItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(QPen(QBrush(d->majorColour), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setRenderHint(QPainter::Antialiasing, true);

    // The step comes from the width alone, so the cells are square: a width of 520 gives 500 / 200
    // = 2.5 and an end at 500 both across and down.
    const double u = (size().width() - 20) / Steps;
    d->gridUnit = u;
    const double end = Steps * u;

    const QRectF bounds = boundingRect();
    painter->fillRect(QRectF(-Margin, -Margin, Margin, bounds.height()), QBrush(d->bandColour));
    painter->fillRect(QRectF(-Margin, -Margin, bounds.width(), Margin), QBrush(d->bandColour));

    painter->drawLine(QLineF(0, 0, end, 0));
    painter->drawLine(QLineF(0, 0, 0, end));
    painter->drawText(QPointF(-30, 10), QStringLiteral("0"));

    // Lines stand at whole units (truncated), every fifth brighter and numbered.
    for (int i = 1; i <= Steps; ++i) {
        // Worked out from i * u rather than from the line before, so the truncation does not build
        // up: at 2.5 the first three lines stand at 2, 5 and 7.
        const double x = int(i * u);
        const bool major = i % 5 == 0;
        painter->setPen(QPen(major ? d->majorColour : d->minorColour));
        if (major)
            painter->drawText(QPointF(x - 6, -6), QString::number(i));
        painter->drawLine(QLineF(x, 0, x, end));
    }
    for (int i = 1; i <= Steps; ++i) {
        const double y = int(i * u);
        const bool major = i % 5 == 0;
        painter->setPen(QPen(major ? d->majorColour : d->minorColour));
        if (major)
            painter->drawText(QPointF(-30, y + 6), QString::number(i));
        painter->drawLine(QLineF(0, y, end, y));
    }
}
