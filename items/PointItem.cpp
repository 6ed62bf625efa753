#include "PointItem.h"

#include <QBrush>
#include <QPainter>

#include <cmath>

class PointItemPrivate : public QObject
{
public:
    QString label;
    QBrush fill = QBrush(Qt::red, Qt::SolidPattern);
};

PointItem::PointItem()
    : d(new PointItemPrivate)
{
    setSize(5, 5);
    setZValue(MarkerZ);
}

PointItem::~PointItem() = default;

void PointItem::setText(QString text)
{
    d->label = std::move(text);
    update(QRectF());
}

QString PointItem::text() const
{
    return d->label;
}

QRectF PointItem::boundingRect() const
{
    const QSizeF s = size();
    return QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height());
}

void PointItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(QPen(QColor(Qt::red), 1, Qt::SolidLine));
    painter->setBrush(d->fill);
    const QRectF r = boundingRect();
    painter->drawEllipse(r);
    if (d->label.isEmpty())
        return;
    // Baseline start at the upper-right corner, whole units; the label lies outside the bounds.
    const QPointF anchor(std::trunc(r.x() + r.width()), std::trunc(r.y()));
    painter->drawText(anchor, d->label);
}
