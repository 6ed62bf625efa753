/*
 * Turns mouse events into changes of one RotatableRect, which painting, hit testing and the bounds
 * all read. A left press stores where it fell and which drag it starts. A move asks the geometry
 * for a step, made of a new geometry and a shift of the item, and applies both. The release
 * reports a selection if the press fell in an edge strip.
 */
#include "items/LineItem.h"

#include "items/MagnifiedPaint.h"
#include "items/RotatableRect.h"
#include "workspace/basics/GeometryHelpers.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>

class LineItemPrivate : public QObject
{
public:
    explicit LineItemPrivate(LineItem *owner)
        : q(owner)
        , geometry(RotatableRect::lineBehaviour())
    {
    }

    // Presses in the four edge strips select the line and report right clicks.
    bool inEdgeStrip(const QPointF &p) const
    {
        using Zone = RotatableRect::Zone;
        for (Zone zone : {Zone::Left, Zone::Right, Zone::Top, Zone::Bottom}) {
            if (geometry.zonePolygon(zone).containsPoint(p, Qt::WindingFill))
                return true;
        }
        return false;
    }

    LineItem *q;
    bool editable = false;
    RotatableRect geometry; // angle, centre, rectangle, outline and zones; item coordinates
    QPointF pressPos; // item coordinates
    QPointF posAtPress; // scene coordinates (pos()), advanced after every move step
    int dragMode = RotatableRect::DragNone;
    QColor colour = QColor(Qt::red);
};

LineItem::LineItem()
    : d(new LineItemPrivate(this))
{
    setAcceptHoverEvents(true);
    setRect(QRectF(0, 0, 0, 0), true);
    setCursor(Qt::ArrowCursor);
    // Comes after setRect because CurrentCentre is resolved from the rectangle held at that
    // moment.
    setAngle(0, QPointF(CurrentCentre, CurrentCentre));
    setFlag(ItemIsSelectable, true);
    setZValue(LineZ);
}

LineItem::~LineItem() = default;

void LineItem::setEditable(bool editable)
{
    d->editable = editable;
    setEditableFlags(editable);
}

bool LineItem::isEditable() const
{
    return d->editable;
}

void LineItem::setAngle(double angle, QPointF centre)
{
    // Both coordinates must be exactly -999 to mean the current centre; (-999, 5) is passed on as
    // a real point.
    if (centre.x() == CurrentCentre && centre.y() == CurrentCentre)
        centre = d->geometry.rect().center();
    if (d->geometry.setAngle(angle, centre))
        update(QRectF());
}

void LineItem::setRect(QRectF rect, bool recentre)
{
    if (!isFinite(rect))
        return;
    // Has to run while boundingRect() still gives the old area, as that reads the geometry changed
    // next.
    prepareGeometryChange();
    d->geometry.setRect(rect, recentre);
}

double LineItem::angle() const
{
    return d->geometry.angle();
}

QRectF LineItem::rect() const
{
    return d->geometry.rect();
}

QPointF LineItem::rotationCentre() const
{
    return d->geometry.rotationCentre();
}

QPolygonF LineItem::outline() const
{
    return d->geometry.outline();
}

int LineItem::dragMode() const
{
    return d->dragMode;
}

const RotatableRect &LineItem::geometry() const
{
    return d->geometry;
}

QRectF LineItem::boundingRect() const
{
    return d->geometry.boundingRect();
}

QPainterPath LineItem::shape() const
{
    using Zone = RotatableRect::Zone;
    QPainterPath outline;
    outline.addPolygon(d->geometry.outline());
    outline.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(2 * StrokeReach);
    // The stroke alone would leave the middle of a wide rectangle open, so the outline's own area
    // is added.
    QPainterPath reach = stroker.createStroke(outline).united(outline);
    QPainterPath grip;
    grip.addPolygon(d->geometry.zonePolygon(Zone::Grip));
    reach = reach.united(grip);
    // Qt expects an item's shape to lie inside its bounding rectangle, which the scene uses to
    // look items up.
    QPainterPath bounds;
    bounds.addRect(boundingRect());
    return reach.intersected(bounds);
}

void LineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // In the loupe the line lies where the magnification puts it, its stroke as wide as on screen.
    painter->setPen(QPen(d->colour, MagnifiedPaint::markScale(painter), Qt::SolidLine));
    painter->drawPolygon(d->geometry.outline(), Qt::OddEvenFill);
}

void LineItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        d->pressPos = mapFromScene(event->scenePos());
        d->posAtPress = pos();
        // Returning without the base class leaves the event accepted, so the line gets the moves
        // that follow.
        d->dragMode = d->geometry.pressMode(d->pressPos);
        return;
    }
    if (event->button() == Qt::RightButton) {
        d->pressPos = mapFromScene(event->scenePos());
        if (d->inEdgeStrip(d->pressPos))
            emit signal_OnItemRightButtonSelected(this);
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void LineItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const auto mode = RotatableRect::DragMode(d->dragMode);
    // Edge and grip drags work on a locked line too; only the move waits for it to be editable.
    if (mode == RotatableRect::DragMove && !d->editable)
        return;
    const std::optional<RotatableRect::DragStep> step
            = d->geometry.dragStep(mode, mapFromScene(event->scenePos()), d->pressPos);
    if (!step)
        return;
    prepareGeometryChange();
    // Geometry and position belong to the same step; applying one without the other could make the
    // drawn line jump.
    d->geometry = step->geometry;
    setPos(pos() + step->moveBy);
    if (mode == RotatableRect::DragMove) {
        // Reports the shift since the last report, not since the press: going from x 10 to 13 to
        // 15 sends 3, then 2.
        emit signal_OnItemMoved(this, pos() - d->posAtPress);
        d->posAtPress = pos();
    }
    repaintScene();
}

void LineItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    setCursor(Qt::ArrowCursor);
    // Tests where the press fell, not where the button came up; a right press stores its position
    // too, so its release can also report a selection.
    if (d->inEdgeStrip(d->pressPos))
        emit signal_OnItemSelected(this);
    if (d->dragMode == RotatableRect::DragMove) {
        d->dragMode = RotatableRect::DragNone;
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
}

void LineItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    emit signal_OnLineItemDoubleClick(this, mapFromScene(event->scenePos()));
    // Qt's default handler calls mousePressEvent, so a left double click also stores a new press
    // position and drag mode.
    QGraphicsItem::mouseDoubleClickEvent(event);
}

// Hover is taken and changes nothing: the cursor over a line stays the arrow.
void LineItem::hoverEnterEvent(QGraphicsSceneHoverEvent *) { }

void LineItem::hoverMoveEvent(QGraphicsSceneHoverEvent *) { }

void LineItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *) { }
