/*
 * Draws a circular handle and turns mouse input into moving or resizing it. A left press picks the
 * drag mode by testing the point against the rim, and move events act on that mode until a release
 * clears it. The press point is kept in item coordinates and the last position as pos(), so each
 * step works from the geometry the previous one left. Owners follow a drag through the signals,
 * while hovering changes only the cursor, by the same rim test as the press.
 */
#include "items/SelectCircleItem.h"

#include "items/MagnifiedPaint.h"
#include "workspace/basics/GeometryHelpers.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

class SelectCircleItemPrivate : public QObject
{
public:
    const double minimumRadius = 20.0;
    int dragMode = SelectCircleItem::DragNone;
    QPointF pressPos; // item coordinates; also advanced by each applied resize step
    QPointF lastPos; // scene coordinates (pos()), advanced after every move step
    QColor colour = QColor(Qt::red);
};

namespace {
// Item units to each side of the rim: at the starting radius of 10, distances above 5 and below 15
// count as the rim.
constexpr int RimTolerance = 5;
}

SelectCircleItem::SelectCircleItem()
    : d(new SelectCircleItemPrivate)
{
    setAcceptHoverEvents(true);
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsFocusable, true);
    setFlag(ItemIsSelectable, true);
    setFlag(ItemSendsGeometryChanges, true);
    // Radius 10, below the minimum a resize enforces: the first resize step that takes effect
    // makes the radius more than 20.
    setSize(20, 20);
    setZValue(MarkerZ);
}

SelectCircleItem::~SelectCircleItem() = default;

double SelectCircleItem::radius() const
{
    const QSizeF s = size();
    return std::min(s.width(), s.height()) / 2;
}

double SelectCircleItem::minimumRadius() const
{
    return d->minimumRadius;
}

int SelectCircleItem::dragMode() const
{
    return d->dragMode;
}

bool SelectCircleItem::isOnEdge(const QPointF &p, int tolerance) const
{
    const QPointF c = boundingRect().center();
    const double dist = lineLength(c.x(), c.y(), p.x(), p.y());
    const double r = radius();
    return r - tolerance < dist && dist < r + tolerance;
}

QRectF SelectCircleItem::boundingRect() const
{
    const QSizeF s = size();
    return QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height());
}

void SelectCircleItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // In the loupe the ring and its centre keep their on-screen size about the landmark.
    const double k = MagnifiedPaint::markScale(painter);
    if (k != 1)
        painter->scale(k, k);
    painter->setPen(QPen(d->colour, 1, Qt::SolidLine));
    const QRectF r = boundingRect();
    painter->drawEllipse(r);
    const QPointF c = r.center();
    painter->drawPoints(&c, 1);
}

void SelectCircleItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        d->pressPos = mapFromScene(event->scenePos());
        d->lastPos = pos();
        if (isOnEdge(d->pressPos, RimTolerance)) {
            d->dragMode = DragResize;
            return;
        }
        d->dragMode = DragMove;
        emit signal_OnItemPressed(this);
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        emit signal_OnItemRightButtonSelected(this);
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void SelectCircleItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF m = mapFromScene(event->scenePos());
    if (d->dragMode == DragResize) {
        const QPointF c = boundingRect().center();
        const double dist = lineLength(c.x(), c.y(), m.x(), m.y());
        // A step at 20 or nearer, or a non-finite one, is dropped and the last size stays; a
        // distance of 30 gives a 60 by 60 item.
        if (isFinite(dist) && dist > d->minimumRadius) {
            d->pressPos = m;
            // Grows about the centre: the circle stays centred on the item origin.
            setSize(2 * dist, 2 * dist);
            repaintScene();
        }
        return;
    }
    if (d->dragMode == DragMove) {
        // pressPos stays fixed during a move, because after setPos() the pointer maps back onto
        // it. Grabbed at (2, 0) with pos() at (100, 100), an unscaled item whose pointer goes to
        // scene (107, 100) sees m as (7, 0) and moves to (105, 100).
        const QPointF target = pos() + (m - d->pressPos);
        if (!isFinite(target))
            return;
        setPos(target);
        repaintScene();
        emit signal_OnItemMoved(this);
        // Measured from the actual pos(), so it includes any shift a receiver of the signal before
        // it made at once.
        emit signal_OnItemMove(this, pos() - d->lastPos);
        d->lastPos = pos();
        event->accept();
    }
}

void SelectCircleItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Cleared before the signal, so receivers see no drag; the signal follows a release with or
    // without a move.
    d->dragMode = DragNone;
    emit signal_OnItemSelected(this);
    event->accept();
}

void SelectCircleItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseDoubleClickEvent(event);
    emit signal_OnItemDoubleClicked(this, boundingRect().center());
}

void SelectCircleItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    hoverMoveEvent(event);
}

void SelectCircleItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(isOnEdge(mapFromScene(event->scenePos()), RimTolerance) ? Qt::CrossCursor : Qt::ArrowCursor);
    event->accept();
}

void SelectCircleItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(Qt::ArrowCursor);
    event->accept();
}
