#include "PictureGraphicItem.h"

#include "DisplayAdjustDialog.h"
#include "GeometryHelpers.h"
#include "MagnifiedPaint.h"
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
#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

class PictureGraphicItemPrivate : public QObject
{
public:
    // How paint covers the picture rectangle on this paint.
    enum class Drawn { Nothing, Copy, Source };

    // The picture as it lies on the paint device, one image pixel per device pixel, so that it
    // is drawn with a whole-pixel translation only. Drawing a many-megapixel source through a
    // scaling or turning transform costs the raster engine's scalar transformed blend on every
    // paint, and rescaling it whole allocates a full copy each time; a copy on the device's pixel
    // grid takes the engine's vectorised untransformed blend (the item's opacity included) and
    // is rebuilt only when what it shows changes. Its size is bounded by the device's, whatever
    // the picture's pixel count or its size in the scene.
    struct DeviceCopy
    {
        QImage image; // RGB32, or ARGB32_Premultiplied where it has transparent parts
        QRect area; // device pixels it covers, less the whole-pixel part of the translation
        QTransform shape; // picture frame to device, less that whole-pixel translation
        QSizeF itemSize;
        qint64 sourceKey = 0;
    };

    explicit PictureGraphicItemPrivate(PictureGraphicItem *owner)
        : q(owner)
        , geometry(RotatableRect::pictureBehaviour())
    {
    }

    void setPixmap(QPixmap pixmap)
    {
        source = std::move(pixmap);
        copy = DeviceCopy();
    }

    // Prepares what paint draws to cover the picture rectangle (0, 0, w, h) of the unrotated
    // picture frame (origin at the outline's P0), for a painter whose transform from that frame
    // to the device's logical coordinates is t. On Copy, the copy's pixels *part go to the device
    // with their top-left at *at. Transforms and devices the copy cannot follow pixel for pixel (projective,
    // a device pixel ratio other than 1) draw the source as is.
    Drawn prepare(const QTransform &t, const QSizeF &itemSize, const QPaintDevice &device, QPoint *at,
                  QRect *part)
    {
        if (t.type() == QTransform::TxProject || !t.isInvertible() || device.devicePixelRatioF() != 1.0)
            return Drawn::Source;
        const double wholeX = std::floor(t.dx());
        const double wholeY = std::floor(t.dy());
        if (!(std::abs(wholeX) < 1e8) || !(std::abs(wholeY) < 1e8))
            return Drawn::Source;
        const QPoint whole {int(wholeX), int(wholeY)};
        const QTransform shape(t.m11(), t.m12(), t.m21(), t.m22(), t.dx() - wholeX, t.dy() - wholeY);
        const QRectF frame(QPointF(0, 0), itemSize);
        const QRectF mapped = shape.mapRect(frame);
        if (!isFinite(mapped))
            return Drawn::Source;
        const QRect device0(-whole, QSize(device.width(), device.height()));
        // The picture's device pixels, within a reach of the device that keeps them countable.
        const int reach = device0.width() + device0.height();
        const QRectF limit = QRectF(device0).adjusted(-reach, -reach, reach, reach);
        QRect full;
        if (isAxisAligned(shape)) {
            // The pixels whose centres lie inside the rectangle, as the rasteriser fills one.
            full = QRect(QPoint(int(std::ceil(std::max(mapped.left(), limit.left()) - 0.5)),
                                int(std::ceil(std::max(mapped.top(), limit.top()) - 0.5))),
                         QPoint(int(std::ceil(std::min(mapped.right(), limit.right()) - 0.5)) - 1,
                                int(std::ceil(std::min(mapped.bottom(), limit.bottom()) - 0.5)) - 1));
        } else {
            full = (mapped & limit).toAlignedRect();
        }
        const QRect needed = full & device0;
        if (needed.isEmpty())
            return Drawn::Nothing;
        if (copy.image.isNull() || !copy.area.contains(needed) || !nearlyEqual(copy.shape, shape)
            || copy.itemSize != itemSize || copy.sourceKey != source.cacheKey()) {
            // A picture no larger than the device is copied whole, so moving it never rebuilds
            // the copy; a larger one with a margin around the device, so a drag rebuilds it only
            // after crossing that margin. Either way the copy stays within about the device's size.
            QRect area = full;
            if (qint64(full.width()) * full.height() > qint64(device0.width()) * device0.height())
                area = full
                        & device0.adjusted(-device0.width() / 16, -device0.height() / 16,
                                           device0.width() / 16, device0.height() / 16);
            QImage image = build(shape, area, itemSize);
            if (image.isNull())
                return Drawn::Source;
            copy = {std::move(image), area, shape, itemSize, source.cacheKey()};
        }
        *at = needed.topLeft() + whole;
        *part = needed.translated(-copy.area.topLeft());
        return Drawn::Copy;
    }

    // Moving by whole pixels changes the translation's fraction in its last bits only; far below
    // what moves a sample from one pixel to the next, so the copy is kept.
    static bool nearlyEqual(const QTransform &a, const QTransform &b)
    {
        const double e = 1e-9;
        return std::abs(a.m11() - b.m11()) < e && std::abs(a.m12() - b.m12()) < e
                && std::abs(a.m21() - b.m21()) < e && std::abs(a.m22() - b.m22()) < e
                && std::abs(a.dx() - b.dx()) < e && std::abs(a.dy() - b.dy()) < e;
    }

    static bool isAxisAligned(const QTransform &t)
    {
        return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
    }

    // The copy's pixels: pixel (i, j) shows the picture where the centre of device pixel
    // area.topLeft() + (i, j) falls, nearest-neighbour, as the picture is shown, through the
    // display's lookup table while the display is adjusted.
    QImage build(const QTransform &shape, const QRect &area, const QSizeF &itemSize) const
    {
        const QImage src = source.toImage(); // on the raster platform, the pixmap's own pixels
        const bool direct = levelsShown() || src.format() == QImage::Format_RGB32
                || src.format() == QImage::Format_ARGB32_Premultiplied;
        const double kx = src.width() / itemSize.width(); // source pixels per unit
        const double ky = src.height() / itemSize.height();
        if (isAxisAligned(shape) && direct) {
            // Whole pixels only: each one is looked up once, no transformed blend.
            std::vector<int> columns(size_t(area.width()));
            for (int i = 0; i < area.width(); ++i) {
                const double x = (area.left() + i + 0.5 - shape.dx()) / shape.m11();
                columns[size_t(i)] = std::clamp(int(std::floor(x * kx)), 0, src.width() - 1);
            }
            std::vector<int> rows(size_t(area.height()));
            for (int j = 0; j < area.height(); ++j) {
                const double y = (area.top() + j + 0.5 - shape.dy()) / shape.m22();
                rows[size_t(j)] = std::clamp(int(std::floor(y * ky)), 0, src.height() - 1);
            }
            return lookup(src, columns, rows);
        }
        // Turned (or another format): the painter draws the picture once, antialiased at the
        // outline as on the device, onto a transparent copy; the blit then adds the opacity.
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return image;
        image.fill(Qt::transparent);
        const QTransform toCopy = shape * QTransform::fromTranslate(-area.left(), -area.top());
        const QRectF frame(QPointF(0, 0), itemSize);
        const QRectF visible = shape.inverted().mapRect(QRectF(area)) & frame;
        // Where the device shows far fewer pixels than the source has, the turned draw reads
        // from the source's part at the device's resolution: a turned read strides across the
        // whole many-megapixel source otherwise, and that costs more than the pixels drawn. An
        // adjusted display always goes that way, so its table sees whole, opaque pixels.
        const double sx = std::hypot(shape.m11(), shape.m12()); // device pixels per unit along x
        const double sy = std::hypot(shape.m21(), shape.m22());
        const QSize steps(int(std::ceil(visible.width() * sx)), int(std::ceil(visible.height() * sy)));
        const double sourcePixels = visible.width() * kx * visible.height() * ky;
        if (direct && !visible.isEmpty()
            && (isAdjusted() || 2.0 * steps.width() * steps.height() < sourcePixels)) {
            std::vector<int> columns(size_t(steps.width()));
            for (int i = 0; i < steps.width(); ++i) {
                const double x = visible.left() + (i + 0.5) * visible.width() / steps.width();
                columns[size_t(i)] = std::clamp(int(std::floor(x * kx)), 0, src.width() - 1);
            }
            std::vector<int> rows(size_t(steps.height()));
            for (int j = 0; j < steps.height(); ++j) {
                const double y = visible.top() + (j + 0.5) * visible.height() / steps.height();
                rows[size_t(j)] = std::clamp(int(std::floor(y * ky)), 0, src.height() - 1);
            }
            const QImage part = lookup(src, columns, rows);
            if (!part.isNull())
                drawTurned(&image, toCopy, visible, part);
        } else if (!visible.isEmpty()) {
            drawTurned(&image, toCopy, frame, src);
            if (isAdjusted()) {
                // The table needs unpremultiplied channels.
                image = std::move(image).convertToFormat(QImage::Format_ARGB32);
                applyTable(&image);
                image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
        }
        return image;
    }

    // Draws picture into frame (picture frame units) through toCopy onto image, antialiased at
    // the outline, in horizontal bands on as many threads as there are cores, up to four. Each
    // band's painter computes the same coverage for its rows as one painter over the whole image
    // does; the turned read of a many-megapixel source is what a band's time goes to.
    static void drawTurned(QImage *image, const QTransform &toCopy, const QRectF &frame,
                           const QImage &picture)
    {
        const int h = image->height();
        const int bands = std::clamp(std::min(QThread::idealThreadCount(), h / 64), 1, 4);
        uchar *bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        const int w = image->width();
        const QImage::Format format = image->format();
        const auto draw = [&](int band) {
            const int j0 = band * h / bands;
            const int j1 = (band + 1) * h / bands;
            QImage rows(bits + j0 * stride, w, j1 - j0, stride, format);
            QPainter p(&rows);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setTransform(toCopy * QTransform::fromTranslate(0, -j0));
            p.drawImage(frame, picture, QRectF(picture.rect()));
        };
        std::vector<std::thread> workers;
        for (int band = 1; band < bands; ++band)
            workers.emplace_back(draw, band);
        draw(0);
        for (std::thread &worker : workers)
            worker.join();
    }

    // The adjusted display of a picture with full-depth levels reads the levels, not the pixmap.
    bool levelsShown() const
    {
        return isAdjusted() && !details.levels.isNull() && details.levels.size() == source.size()
                && !table.isEmpty();
    }

    // The picture at the given source columns and rows, nearest-neighbour: the source's pixels,
    // or while adjusted the levels through the table (with full-depth levels) or the source with
    // the table on each colour channel. src is RGB32 or ARGB32_Premultiplied unless levels are read.
    QImage lookup(const QImage &src, const std::vector<int> &columns, const std::vector<int> &rows) const
    {
        const QSize size(int(columns.size()), int(rows.size()));
        if (levelsShown()) {
            QImage image(size, QImage::Format_RGB32);
            if (image.isNull())
                return image;
            const int last = table.size() - 1;
            const unsigned char *lut = table.constData();
            for (int j = 0; j < size.height(); ++j) {
                const auto *in
                        = reinterpret_cast<const quint16 *>(details.levels.constScanLine(rows[size_t(j)]));
                auto *out = reinterpret_cast<QRgb *>(image.scanLine(j));
                for (int i = 0; i < size.width(); ++i) {
                    const int g = lut[std::min<int>(in[columns[size_t(i)]], last)];
                    out[i] = qRgb(g, g, g);
                }
            }
            return image;
        }
        QImage image(size, src.format());
        if (image.isNull())
            return image;
        for (int j = 0; j < size.height(); ++j) {
            const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(rows[size_t(j)]));
            QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(j));
            for (int i = 0; i < size.width(); ++i)
                out[i] = in[columns[size_t(i)]];
        }
        if (isAdjusted()) {
            const bool alpha = image.format() == QImage::Format_ARGB32_Premultiplied;
            // The table needs unpremultiplied channels.
            if (alpha)
                image = std::move(image).convertToFormat(QImage::Format_ARGB32);
            applyTable(&image);
            if (alpha)
                image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        return image;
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

    // The 8-bit table on every colour channel of a copy (RGB32 or unpremultiplied ARGB32).
    void applyTable(QImage *image) const
    {
        if (table.size() != 256)
            return;
        const unsigned char *lut = table.constData();
        for (int j = 0; j < image->height(); ++j) {
            auto *line = reinterpret_cast<QRgb *>(image->scanLine(j));
            for (int i = 0; i < image->width(); ++i) {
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
    DeviceCopy copy;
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
    d->copy = PictureGraphicItemPrivate::DeviceCopy();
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
    d->copy = PictureGraphicItemPrivate::DeviceCopy();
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
    return d->copy.image.size();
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
        painter->drawPixmap(QRectF(QPointF(0, 0), sz), d->source, QRectF(d->source.rect()));
        return;
    }
    // The painter's device is the widget for view painting: logical coordinates of the device
    // are then the viewport's, which the combined transform (without redirection) maps to. The
    // copy is placed in those coordinates, so only where no window-to-viewport mapping applies.
    const QRectF frame(QPointF(0, 0), sz);
    QPoint at;
    QRect part;
    const PictureGraphicItemPrivate::Drawn drawn = painter->combinedTransform() == painter->worldTransform()
            ? d->prepare(painter->combinedTransform(), sz, *painter->device(), &at, &part)
            : PictureGraphicItemPrivate::Drawn::Source;
    if (drawn == PictureGraphicItemPrivate::Drawn::Copy) {
        painter->setWorldTransform(QTransform());
        painter->drawImage(at, d->copy.image, part);
    } else if (drawn == PictureGraphicItemPrivate::Drawn::Source) {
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
