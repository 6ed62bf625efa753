#include "items/PictureGraphicItem.h"

#include "items/DisplayAdjustDialog.h"
#include "items/MagnifiedPaint.h"
#include "items/RotatableRect.h"
#include "items/ScreenCopyRenderer.h"
#include "workspace/basics/GeometryHelpers.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

class PictureGraphicItemPrivate : public QObject
{
public:
    explicit PictureGraphicItemPrivate(PictureGraphicItem *owner)
        : q(owner)
        , geometry(RotatableRect::pictureBehaviour())
    {
    }

    void setPixmap(QPixmap pixmap)
    {
        source = std::move(pixmap);
        renderer.setSource(source);
    }

    bool isAdjusted() const { return display != details.original; }

    void adjustDisplay(QWidget *parent)
    {
        const DisplaySettings before = display;
        double low = 0;
        double high = 255;
        if (!details.levels.isNull()) {
            low = details.levelFirst;
            high = details.levelFirst + (details.levelCount - 1) * details.levelStep;
        }
        DisplayAdjustDialog dialog(before, low, high, parent);
        QObject::connect(&dialog, &DisplayAdjustDialog::signal_OnSettingsChanged, q,
                         &PictureGraphicItem::setDisplaySettings);
        if (dialog.exec() != QDialog::Accepted)
            q->setDisplaySettings(before);
    }

    bool editable = true;
    QList<QAction *> menuActions; // the owner's
    QPixmap source;
    PictureDetails details;
    DisplaySettings display; // what is shown now; details.original when not adjusted
    bool hovered = false;
    QPointF pressPos; // item coordinates
    int dragMode = RotatableRect::DragNone;
    QPointF doubleClickPos; // item coordinates
    PictureGraphicItem *q;
    RotatableRect geometry;
    ScreenCopyRenderer renderer; // the source as drawn on screen and in the loupe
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

void PictureGraphicItem::setDetails(const PictureDetails &details)
{
    d->details = details;
    d->display = details.original;
    d->renderer.setDisplay(d->details, d->display);
    update(QRectF());
}

const PictureDetails &PictureGraphicItem::details() const
{
    return d->details;
}

void PictureGraphicItem::setDisplaySettings(const DisplaySettings &settings)
{
    if (settings == d->display)
        return;
    d->display = settings;
    d->renderer.setDisplay(d->details, d->display);
    update(QRectF());
}

DisplaySettings PictureGraphicItem::displaySettings() const
{
    return d->display;
}

void PictureGraphicItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // Taken here, so the workspace's own menu does not open over a picture.
    event->accept();
    QPointer<PictureGraphicItem> alive(this);
    QMenu menu(event->widget());
    QAction *adjust = menu.addAction(tr("亮度/对比度…"));
    QAction *invert = menu.addAction(tr("反相"));
    invert->setCheckable(true);
    invert->setChecked(d->display.invert);
    QAction *restore = menu.addAction(tr("恢复原始显示"));
    restore->setEnabled(d->isAdjusted());
    if (!d->menuActions.isEmpty()) {
        menu.addSeparator();
        menu.addActions(d->menuActions);
    }
    QAction *chosen = menu.exec(event->screenPos());
    if (!alive || !chosen)
        return;
    if (chosen == adjust) {
        d->adjustDisplay(event->widget());
    } else if (chosen == invert) {
        DisplaySettings inverted = d->display;
        inverted.invert = !inverted.invert;
        setDisplaySettings(inverted);
    } else if (chosen == restore) {
        setDisplaySettings(d->details.original);
    }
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

void PictureGraphicItem::setMenuActions(const QList<QAction *> &actions)
{
    d->menuActions = actions;
}

bool PictureGraphicItem::drawnAreaContains(const QPointF &itemPos) const
{
    const QPolygonF outline = d->geometry.outline();
    const QSizeF sz = size();
    if (outline.isEmpty() || !(sz.width() > 0) || !(sz.height() > 0))
        return false;
    // The unrotated picture frame with its origin at P0, as paint and the source mapping use.
    const QPointF p0 = outline.first();
    const QPointF f = RotatableRect::rotatePoint(itemPos, p0, -d->geometry.angle()) - p0;
    return f.x() >= 0 && f.y() >= 0 && f.x() <= sz.width() && f.y() <= sz.height();
}

QSize PictureGraphicItem::screenCopySize() const
{
    return d->renderer.copy().size();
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
    if (MagnifiedPaint::isHidden(painter, this))
        return;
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
    if (MagnifiedPaint::isMagnified(painter)) {
        // The loupe shows the source pixels themselves, smoothly scaled and not blended with what
        // lies beneath; the device is small, so drawing the source as is costs little.
        painter->setOpacity(1.0);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (d->isAdjusted())
            d->renderer.drawMagnifiedAdjusted(painter, sz);
        else
            painter->drawPixmap(QRectF(QPointF(0, 0), sz), d->source, QRectF(d->source.rect()));
        return;
    }
    // The painter's device is the widget for view painting: logical coordinates of the device
    // are then the viewport's, which the combined transform (without redirection) maps to. The
    // copy is placed in those coordinates, so only where no window-to-viewport mapping applies.
    const QRectF frame(QPointF(0, 0), sz);
    QPoint at;
    QRect part;
    const ScreenCopyRenderer::Drawn drawn = painter->combinedTransform() == painter->worldTransform()
            ? d->renderer.prepare(painter->combinedTransform(), sz, *painter->device(), &at, &part)
            : ScreenCopyRenderer::Drawn::Source;
    if (drawn == ScreenCopyRenderer::Drawn::Copy) {
        painter->setWorldTransform(QTransform());
        painter->drawImage(at, d->renderer.copy(), part);
    } else if (drawn == ScreenCopyRenderer::Drawn::Source) {
        painter->drawPixmap(frame, d->source, QRectF(d->source.rect()));
    }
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
        // Outside every zone (a turned picture's bounding corners): the press is not this
        // picture's, so the scene offers it to what lies beneath.
        if (d->dragMode == RotatableRect::DragNone)
            event->ignore();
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
