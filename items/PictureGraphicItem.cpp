#include "PictureGraphicItem.h"

#include "GeometryHelpers.h"
#include "RotatableRect.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>

#include <cmath>

class PictureGraphicItemPrivate : public QObject
{
public:
    // A pixmap and the rectangles of one drawPixmap call: target in the picture frame, source in
    // the pixmap's pixels.
    struct Shown
    {
        const QPixmap *pixmap;
        QRectF target;
        QRectF source;
    };

    explicit PictureGraphicItemPrivate(PictureGraphicItem *owner)
        : q(owner)
        , geometry(RotatableRect::pictureBehaviour())
    {
    }

    void setPixmap(QPixmap pixmap)
    {
        source = std::move(pixmap);
        screenCopy = QPixmap();
        copiedPart = QRect();
    }

    // What paint draws to cover the picture rectangle (0, 0, w, h) of the unrotated picture
    // frame (origin at the outline's P0), for a painter whose transform from that frame to the
    // paint device's logical coordinates is t. Drawing a many-megapixel source through a scaled,
    // rotated painter costs time in proportion to the source, and rescaling it whole on every
    // paint allocates a full copy each time. So keep one copy of the part of the picture that
    // lies on the device, at the device's resolution, rebuilt only when that part or that
    // resolution changes: its size is bounded by the device's, whatever the picture's pixel count
    // or its size in the scene. Where the device shows the source at full size or larger, the
    // source itself is drawn. Returns false when no part of the picture is on the device.
    bool shownPart(const QTransform &t, const QSizeF &itemSize, const QPaintDevice &device, Shown *shown)
    {
        const QRectF frame(QPointF(0, 0), itemSize);
        *shown = {&source, frame, QRectF(source.rect())};
        if (t.type() == QTransform::TxProject || !t.isInvertible())
            return true;
        const double ratio = device.devicePixelRatioF();
        const double sx = ratio * std::hypot(t.m11(), t.m12()); // device pixels per unit along x
        const double sy = ratio * std::hypot(t.m21(), t.m22());
        const double kx = source.width() / itemSize.width(); // source pixels per unit along x
        const double ky = source.height() / itemSize.height();
        const QRectF onDevice = t.inverted().mapRect(QRectF(0, 0, device.width(), device.height())) & frame;
        if (onDevice.isEmpty())
            return false;
        // That part in source pixels, widened to whole ones.
        const double left = std::floor(onDevice.left() * kx);
        const double top = std::floor(onDevice.top() * ky);
        const double right = std::ceil(onDevice.right() * kx);
        const double bottom = std::ceil(onDevice.bottom() * ky);
        if (!isFinite(QPointF(left, top)) || !isFinite(QPointF(right, bottom)) || !isFinite(QPointF(sx, sy)))
            return true;
        const QRect part = QRect(int(left), int(top), int(right - left), int(bottom - top)) & source.rect();
        if (part.isEmpty())
            return true;
        const QRectF target(part.x() / kx, part.y() / ky, part.width() / kx, part.height() / ky);
        const QSize size(int(std::min<double>(std::ceil(target.width() * sx), part.width())),
                         int(std::min<double>(std::ceil(target.height() * sy), part.height())));
        if (size.isEmpty() || size == part.size()) {
            screenCopy = QPixmap();
            copiedPart = QRect();
            return true;
        }
        if (screenCopy.size() != size || copiedPart != part) {
            const bool alpha = source.hasAlphaChannel();
            QImage copy(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            if (copy.isNull())
                return true;
            if (alpha)
                copy.fill(Qt::transparent);
            // Nearest-neighbour, as the picture is shown: no smooth transformation asked for.
            QPainter p(&copy);
            p.drawPixmap(QRectF(copy.rect()), source, QRectF(part));
            p.end();
            screenCopy = QPixmap::fromImage(std::move(copy));
            copiedPart = part;
        }
        *shown = {&screenCopy, target, QRectF(screenCopy.rect())};
        return true;
    }

    bool editable = true;
    QPixmap source;
    bool hovered = false;
    QPointF pressPos; // item coordinates
    int dragMode = RotatableRect::DragNone;
    QPointF doubleClickPos; // item coordinates
    PictureGraphicItem *q;
    RotatableRect geometry;
    QPixmap screenCopy; // the part of the source on the device, at the device's resolution
    QRect copiedPart; // source pixels that screenCopy shows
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

QPointF PictureGraphicItem::mapSceneToSource(const QPointF &scenePos) const
{
    const QPolygonF outline = d->geometry.outline();
    const QSizeF sz = size();
    if (outline.isEmpty() || d->source.isNull() || sz.width() <= 0 || sz.height() <= 0)
        return QPointF();
    // Item coordinates, then the unrotated picture frame with its origin at P0, as paint uses.
    const QPointF p0 = outline.first();
    const QPointF f = RotatableRect::rotatePoint(mapFromScene(scenePos), p0, -d->geometry.angle()) - p0;
    return QPointF(f.x() * d->source.width() / sz.width(), f.y() * d->source.height() / sz.height());
}

QPointF PictureGraphicItem::mapSourceToScene(const QPointF &sourcePos) const
{
    const QPolygonF outline = d->geometry.outline();
    if (outline.isEmpty() || d->source.isNull())
        return QPointF();
    const QSizeF sz = size();
    const QPointF p0 = outline.first();
    const QPointF f(sourcePos.x() * sz.width() / d->source.width(),
                    sourcePos.y() * sz.height() / d->source.height());
    return mapToScene(RotatableRect::rotatePoint(p0 + f, p0, d->geometry.angle()));
}

QSize PictureGraphicItem::screenCopySize() const
{
    return d->screenCopy.size();
}

void PictureGraphicItem::setRect(QRectF rect, bool recentre)
{
    if (!isFinite(rect))
        return;
    prepareGeometryChange();
    setSize(rect.size());
    d->geometry.setRect(rect, recentre);
}

void PictureGraphicItem::setAngle(double angle, QPointF centre)
{
    if (d->geometry.setAngle(angle, centre))
        update(QRectF());
}

void PictureGraphicItem::setEditable(bool editable)
{
    d->editable = editable;
    setEditableFlags(editable);
    if (editable)
        return;
    d->hovered = false;
    repaintScene();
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
    // The painter's device is the widget for view painting: logical coordinates of the device
    // are then the viewport's, which the combined transform (without redirection) maps to.
    PictureGraphicItemPrivate::Shown shown;
    if (d->shownPart(painter->combinedTransform(), sz, *painter->device(), &shown))
        painter->drawPixmap(shown.target, *shown.pixmap, shown.source);
}

void PictureGraphicItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (!d->editable)
        return;
    emit signal_OnWheelChanged(this, event->delta() > 0 ? 1 : -1);
    event->accept();
    repaintScene();
}

void PictureGraphicItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && d->editable) {
        d->pressPos = mapFromScene(event->scenePos());
        d->dragMode = d->geometry.pressMode(d->pressPos);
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
    const auto mode = RotatableRect::DragMode(d->dragMode);
    std::optional<RotatableRect::DragStep> step
            = d->geometry.dragStep(mode, mapFromScene(event->scenePos()), d->pressPos);
    if (!step)
        return;
    if (mode != RotatableRect::DragMove && mode != RotatableRect::DragRotate) {
        // An edge step leaves the rectangle off the item origin; that offset goes into the
        // position, so pos(), size() and angle() alone describe what is drawn (the saved record,
        // the wheel's scaling about the centre).
        const QPointF offset = step->geometry.rect().topLeft();
        step->geometry.translate(-offset);
        step->moveBy += offset;
    }
    prepareGeometryChange();
    d->geometry = step->geometry;
    setPos(pos() + step->moveBy);
    setSize(d->geometry.rect().size());
    repaintScene();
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
    // A locked picture's base press handling ignores the event, which would hand it on to the
    // pictures beneath, each reporting a pick of its own.
    event->accept();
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
    repaintScene();
}

void PictureGraphicItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(Qt::ArrowCursor);
    if (!d->editable)
        return;
    event->accept();
    d->hovered = false;
    repaintScene();
}
