#include "items/PointItem.h"

#include "items/MagnifiedPaint.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>

class PointItemPrivate : public QObject
{
public:
    QString label;
    QBrush fill = QBrush(Qt::red, Qt::SolidPattern);
    bool draggable = false;
    bool dragging = false;
    QPointF pressPos; // item coordinates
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
    // Centred on the origin, so the item's position is the marked point: size 5 x 5 gives (-2.5,
    // -2.5, 5, 5), and paint starts the label at (2, -2).
    const QSizeF s = size();
    return QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height());
}

void PointItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // In the loupe the dot and its label keep their on-screen size about the point's centre.
    const double k = MagnifiedPaint::markScale(painter);
    if (k != 1)
        painter->scale(k, k);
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

void PointItem::setDraggable(bool draggable)
{
    d->draggable = draggable;
    // Ends a drag in progress too, or further moves would still shift the item.
    if (!draggable)
        d->dragging = false;
    if (draggable)
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

bool PointItem::isDraggable() const
{
    return d->draggable;
}

// Not draggable, the press is left to the base, which ignores it: it reaches what lies beneath.
void PointItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!d->draggable || event->button() != Qt::LeftButton) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    d->dragging = true;
    d->pressPos = mapFromScene(event->scenePos());
    event->accept();
}

void PointItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!d->dragging)
        return;
    // Item coordinates travel with the item, so pressPos holds for the whole drag: grabbed at (1,
    // 0), pointer now at (11, 0), the item moves by 10.
    const QPointF target = pos() + (mapFromScene(event->scenePos()) - d->pressPos);
    if (!std::isfinite(target.x()) || !std::isfinite(target.y()))
        return;
    setPos(target);
    // A null rectangle means the whole scene, which covers the label as well.
    if (QGraphicsScene *s = scene())
        s->update(QRectF());
    emit signal_OnItemMoved(this);
}

void PointItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    d->dragging = false;
    event->accept();
}
