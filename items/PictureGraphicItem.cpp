#include "PictureGraphicItem.h"

#include "RotatableRect.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>

#include <cmath>

class PictureGraphicItemPrivate : public QObject
{
public:
    explicit PictureGraphicItemPrivate(PictureGraphicItem *owner)
        : q(owner)
        , geometry(RotatableRect::pictureBehaviour())
    {
    }

    void repaintScene()
    {
        if (QGraphicsScene *s = q->scene())
            s->update(QRectF());
    }

    void setPixmap(QPixmap pixmap)
    {
        source = std::move(pixmap);
        screenCopy = QPixmap();
    }

    // The pixmap to draw into the item rectangle for a painter whose device transform is t.
    // Drawing a many-megapixel source through a scaled, rotated painter costs time in proportion
    // to the source; rescaling it on every paint also allocates a full copy each time. So keep one
    // copy reduced to the device pixels the rectangle covers, rebuilt only when that size changes,
    // and draw the source itself once the screen would show it at full size or larger. The copy
    // is never larger than the source.
    const QPixmap &pixmapFor(const QTransform &t, const QSizeF &itemSize)
    {
        if (t.type() == QTransform::TxProject)
            return source;
        const double sx = std::hypot(t.m11(), t.m12());
        const double sy = std::hypot(t.m21(), t.m22());
        const double tw = std::ceil(std::abs(itemSize.width()) * sx);
        const double th = std::ceil(std::abs(itemSize.height()) * sy);
        if (!std::isfinite(tw) || !std::isfinite(th))
            return source;
        const QSize target(int(std::min<double>(tw, source.width())),
                           int(std::min<double>(th, source.height())));
        if (target == source.size() || target.isEmpty()) {
            screenCopy = QPixmap();
            return source;
        }
        if (screenCopy.size() != target)
            screenCopy = source.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return screenCopy;
    }

    bool editable = true;
    QPixmap source;
    bool hovered = false;
    QPointF pressPos; // item coordinates
    int dragMode = RotatableRect::DragNone;
    QPointF doubleClickPos; // item coordinates
    PictureGraphicItem *q;
    RotatableRect geometry;
    QPixmap screenCopy; // source reduced to the device pixels last painted
};

PictureGraphicItem::PictureGraphicItem()
    : d(new PictureGraphicItemPrivate(this))
{
    setOpacity(0.7);
    setAcceptHoverEvents(true);
    setItemType(KindPicture);
}

PictureGraphicItem::~PictureGraphicItem() = default;

void PictureGraphicItem::setPixmap(const QPixmap &pixmap)
{
    d->setPixmap(pixmap);
    update(QRectF());
}

void PictureGraphicItem::setImage(QImage &&image)
{
    d->setPixmap(QPixmap::fromImage(std::move(image)));
    update(QRectF());
}

QPixmap PictureGraphicItem::pixmap() const
{
    return d->source;
}

QSize PictureGraphicItem::screenCopySize() const
{
    return d->screenCopy.size();
}

void PictureGraphicItem::setRect(QRectF rect, bool recentre)
{
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return;
    prepareGeometryChange();
    setSize(rect.size());
    d->geometry.setRect(rect, recentre);
}

void PictureGraphicItem::setEditable(bool editable)
{
    d->editable = editable;
    if (editable) {
        setFlag(ItemIsMovable, true);
        setFlag(ItemIsFocusable, true);
        setFlag(ItemIsSelectable, true);
        return;
    }
    setFlags(flags() & ~ItemIsMovable);
    d->hovered = false;
    d->repaintScene();
}

bool PictureGraphicItem::isEditable() const
{
    return d->editable;
}

double PictureGraphicItem::angle() const
{
    return d->geometry.angle();
}

QRectF PictureGraphicItem::rect() const
{
    return d->geometry.rect();
}

QPointF PictureGraphicItem::rotationCentre() const
{
    return d->geometry.rotationCentre();
}

QPolygonF PictureGraphicItem::outline() const
{
    return d->geometry.outline();
}

int PictureGraphicItem::dragMode() const
{
    return d->dragMode;
}

bool PictureGraphicItem::isHovered() const
{
    return d->hovered;
}

const RotatableRect &PictureGraphicItem::geometry() const
{
    return d->geometry;
}

QRectF PictureGraphicItem::boundingRect() const
{
    return d->geometry.boundingRect();
}

void PictureGraphicItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPen pen = painter->pen();
    pen.setWidth(2);
    pen.setColor(Qt::red);
    painter->setPen(pen);
    if (d->hovered) {
        const QPointF g = d->geometry.gripMarkCentre();
        painter->drawEllipse(QRectF(g.x() - 10, g.y() - 10, 20, 20));
        painter->drawPoints(&g, 1);
    }
    painter->setRenderHint(QPainter::Antialiasing, true);

    const QPolygonF outline = d->geometry.outline();
    if (outline.isEmpty() || d->source.isNull())
        return;
    const QSizeF sz = size();
    if (qRound(sz.width()) <= 0 || qRound(sz.height()) <= 0)
        return;
    // From here on the painter works in the unrotated picture frame: origin at the outline's P0.
    painter->translate(outline.first());
    painter->rotate(d->geometry.angle());
    const QPixmap &shown = d->pixmapFor(painter->deviceTransform(), sz);
    painter->drawPixmap(itemRect(), shown, QRectF(shown.rect()));
}

// Item coordinates of an event are taken from its scene position with the item's current
// transform: after the item has moved itself in one step, the position the scene mapped for the
// next event can still use the old one until the scene processes its pending updates.
void PictureGraphicItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (!d->editable)
        return;
    emit signal_OnWheelChanged(this, event->delta() > 0 ? 1 : -1);
    event->accept();
    d->repaintScene();
}

void PictureGraphicItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && d->editable) {
        d->pressPos = mapFromScene(event->scenePos());
        d->dragMode = d->geometry.pressMode(mapFromScene(event->scenePos()));
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void PictureGraphicItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!d->editable || d->dragMode == RotatableRect::DragNone) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    const QPointF m = mapFromScene(event->scenePos());
    switch (d->dragMode) {
    case RotatableRect::DragLeft:
    case RotatableRect::DragTop:
    case RotatableRect::DragRight:
    case RotatableRect::DragBottom: {
        RotatableRect next = d->geometry;
        if (!next.edgeDrag(RotatableRect::DragMode(d->dragMode), m))
            return;
        prepareGeometryChange();
        d->geometry = next;
        setSize(next.rect().size());
        d->repaintScene();
        break;
    }
    case RotatableRect::DragMove: {
        const QPointF target = pos() + (m - d->pressPos);
        if (!std::isfinite(target.x()) || !std::isfinite(target.y()))
            return;
        setPos(target);
        setRect(d->geometry.rect(), true);
        d->repaintScene();
        break;
    }
    case RotatableRect::DragRotate: {
        update(QRectF());
        prepareGeometryChange();
        if (d->geometry.rotateTo(m))
            setSize(d->geometry.rect().size());
        d->repaintScene();
        break;
    }
    default:
        break;
    }
}

void PictureGraphicItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    setCursor(Qt::ArrowCursor);
    const int mode = d->dragMode;
    d->dragMode = RotatableRect::DragNone;
    if (mode != RotatableRect::DragMove && mode != RotatableRect::DragRotate)
        QGraphicsItem::mouseReleaseEvent(event);
}

void PictureGraphicItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    d->doubleClickPos = mapFromScene(event->scenePos());
    update(QRectF());
    QGraphicsItem::mouseDoubleClickEvent(event);
    emit signal_OnSelectedPoint(this, d->doubleClickPos);
}

void PictureGraphicItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    hoverMoveEvent(event);
}

void PictureGraphicItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    if (!d->editable)
        return;
    const QPointF p = mapFromScene(event->scenePos());
    switch (d->geometry.zoneAt(p, RotatableRect::pictureHoverOrder())) {
    case RotatableRect::Zone::Grip:
        setCursor(Qt::PointingHandCursor);
        // Resting on the grip arms the rotation for whichever button then drags.
        d->dragMode = RotatableRect::DragRotate;
        break;
    case RotatableRect::Zone::Left:
    case RotatableRect::Zone::Right:
    case RotatableRect::Zone::Top:
    case RotatableRect::Zone::Bottom:
        setCursor(Qt::CrossCursor);
        break;
    case RotatableRect::Zone::Inner:
    case RotatableRect::Zone::None:
        setCursor(Qt::ArrowCursor);
        break;
    }
    const QSizeF sz = size();
    if (QRectF(0, 0, sz.width(), sz.height()).contains(p))
        d->hovered = true;
    event->accept();
    d->repaintScene();
}

void PictureGraphicItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(Qt::ArrowCursor);
    if (!d->editable)
        return;
    event->accept();
    d->hovered = false;
    d->repaintScene();
}
