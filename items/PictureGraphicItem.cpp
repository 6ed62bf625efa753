#include "PictureGraphicItem.h"

#include "DisplayAdjustDialog.h"
#include "GeometryHelpers.h"
#include "RotatableRect.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <vector>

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
        // An adjusted display always goes through the copy: the lookup table is applied there.
        if (size.isEmpty() || (size == part.size() && !isAdjusted())) {
            screenCopy = QPixmap();
            copiedPart = QRect();
            return true;
        }
        if (screenCopy.size() != size || copiedPart != part) {
            QImage copy = isAdjusted() && !details.levels.isNull() ? levelsCopy(part, size) : QImage();
            if (copy.isNull()) {
                const bool alpha = source.hasAlphaChannel();
                // The table needs unpremultiplied channels.
                const QImage::Format withAlpha
                        = isAdjusted() ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
                copy = QImage(size, alpha ? withAlpha : QImage::Format_RGB32);
                if (copy.isNull())
                    return true;
                if (alpha)
                    copy.fill(Qt::transparent);
                // Nearest-neighbour, as the picture is shown: no smooth transformation asked for.
                QPainter p(&copy);
                p.drawPixmap(QRectF(copy.rect()), source, QRectF(part));
                p.end();
                if (isAdjusted())
                    applyTable(&copy);
            }
            screenCopy = QPixmap::fromImage(std::move(copy));
            copiedPart = part;
        }
        *shown = {&screenCopy, target, QRectF(screenCopy.rect())};
        return true;
    }

    bool isAdjusted() const { return display != details.original; }

    // The lookup table of the current display, over the levels' indices for a picture that has
    // them, else over the 8-bit values of each colour channel.
    void rebuildTable()
    {
        table = details.levels.isNull() ? display.table(0, 1, 256, false)
                                        : display.table(details.levelFirst, details.levelStep,
                                                        details.levelCount, details.monochrome1);
    }

    // The part of the levels, sampled nearest-neighbour onto size pixels and looked up in the
    // table: the adjusted screen copy of a picture with full-depth levels.
    QImage levelsCopy(const QRect &part, const QSize &size) const
    {
        const QImage &levels = details.levels;
        if (levels.size() != source.size() || table.isEmpty())
            return QImage();
        QImage copy(size, QImage::Format_RGB32);
        if (copy.isNull())
            return copy;
        std::vector<int> columns(size_t(size.width()));
        for (int i = 0; i < size.width(); ++i)
            columns[size_t(i)]
                    = part.x() + std::min(part.width() - 1, int((i + 0.5) * part.width() / size.width()));
        const int last = table.size() - 1;
        const unsigned char *lut = table.constData();
        for (int j = 0; j < size.height(); ++j) {
            const int row
                    = part.y() + std::min(part.height() - 1, int((j + 0.5) * part.height() / size.height()));
            const auto *in = reinterpret_cast<const quint16 *>(levels.constScanLine(row));
            auto *out = reinterpret_cast<QRgb *>(copy.scanLine(j));
            for (int i = 0; i < size.width(); ++i) {
                const int g = lut[std::min<int>(in[columns[size_t(i)]], last)];
                out[i] = qRgb(g, g, g);
            }
        }
        return copy;
    }

    // The 8-bit table on every colour channel of a copy (RGB32 or unpremultiplied ARGB32).
    void applyTable(QImage *copy) const
    {
        if (table.size() != 256)
            return;
        const unsigned char *lut = table.constData();
        for (int j = 0; j < copy->height(); ++j) {
            auto *line = reinterpret_cast<QRgb *>(copy->scanLine(j));
            for (int i = 0; i < copy->width(); ++i) {
                const QRgb c = line[i];
                line[i] = qRgba(lut[qRed(c)], lut[qGreen(c)], lut[qBlue(c)], qAlpha(c));
            }
        }
    }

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
    QPixmap source;
    PictureDetails details;
    DisplaySettings display; // what is shown now; details.original when not adjusted
    QVector<unsigned char> table; // of display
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
    d->rebuildTable();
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
    d->rebuildTable();
    d->screenCopy = QPixmap();
    d->copiedPart = QRect();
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
    d->rebuildTable();
    d->screenCopy = QPixmap();
    d->copiedPart = QRect();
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
