#include "workspace/view/Loupe.h"

#include "items/MagnifiedPaint.h"
#include "items/PictureGraphicItem.h"

#include <QAction>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QSettings>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

const char *const SwitchedOnKey = "workspace/loupeSwitchedOn";

// The user's choice outlives the run; nothing else of the workspace is remembered.
bool rememberedSwitchedOn()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
                       QStringLiteral("tarnwick"));
    return settings.value(QLatin1String(SwitchedOnKey), true).toBool();
}

void rememberSwitchedOn(bool on)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
                       QStringLiteral("tarnwick"));
    settings.setValue(QLatin1String(SwitchedOnKey), on);
}

} // namespace

class LoupePrivate : public QObject
{
public:
    LoupePrivate(Loupe *owner, QGraphicsView *v)
        : q(owner)
        , view(v)
    {
    }

    // Shown, placed and repainted as the pointer, the choice and the moment say.
    void sync()
    {
        // Without the pointer over the view, a point the keys move is what it sits beside.
        QPoint anchor = pointer;
        if (!pointerInside && focus)
            anchor = view->mapFromScene(*focus);
        const bool show = switchedOn && wanted && hasAnchor() && view->scene();
        if (!show) {
            q->hide();
            return;
        }
        // The caption band only while there is something to say in it.
        const QSize size(Loupe::Side, Loupe::Side + (q->caption().isEmpty() ? 0 : Loupe::CaptionHeight));
        if (q->size() != size)
            q->setFixedSize(size);
        const QRect area = view->viewport()->rect();
        q->setGeometry(Loupe::placement(anchor, size, area));
        if (!q->isVisible()) {
            q->show();
            q->raise();
        }
        q->update();
    }

    bool hasAnchor() const
    {
        return pointerInside || (focus && view->viewport()->rect().contains(view->mapFromScene(*focus)));
    }

    PictureGraphicItem *pictureUnder(const QPointF &scenePos, QPointF *sourcePos) const
    {
        QGraphicsScene *scene = view->scene();
        if (!scene)
            return nullptr;
        const QList<QGraphicsItem *> found
                = scene->items(scenePos, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
        for (QGraphicsItem *item : found) {
            auto *picture = dynamic_cast<PictureGraphicItem *>(item);
            if (!picture || picture->pixmap().isNull())
                continue;
            const QPointF s = picture->mapSceneToSource(scenePos);
            const QSize size = picture->pixmap().size();
            if (s.x() >= 0 && s.y() >= 0 && s.x() < size.width() && s.y() < size.height()) {
                *sourcePos = s;
                return picture;
            }
        }
        return nullptr;
    }

    // The items beneath the topmost picture that covers the whole of sceneArea with its opaque
    // source pixels, with at least margin (scene units) to spare for its antialiased rim: the
    // loupe paints that picture at full opacity, so nothing beneath it shows. None without such
    // a picture.
    std::optional<std::vector<const QGraphicsItem *>> hiddenBeneathCover(const QRectF &sceneArea,
                                                                         double margin) const
    {
        const QList<QGraphicsItem *> found
                = view->scene()->items(sceneArea, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
        const QRectF held = sceneArea.adjusted(-margin, -margin, margin, margin);
        for (int i = 0; i < found.size(); ++i) {
            auto *picture = dynamic_cast<PictureGraphicItem *>(found.at(i));
            if (!picture || !covers(picture, held))
                continue;
            std::vector<const QGraphicsItem *> hidden;
            for (int j = i + 1; j < found.size(); ++j)
                hidden.push_back(found.at(j));
            return hidden;
        }
        return std::nullopt;
    }

    static bool covers(const PictureGraphicItem *picture, const QRectF &sceneRect)
    {
        const QPixmap pixmap = picture->pixmap();
        if (pixmap.isNull() || pixmap.hasAlphaChannel() || !picture->isVisible() || picture->parentItem()
            || picture->effectiveOpacity() <= 0 || qRound(picture->size().width()) <= 0
            || qRound(picture->size().height()) <= 0)
            return false;
        // The outline is convex: it holds the rectangle when it holds its corners.
        const QPolygonF outline = picture->mapToScene(picture->outline());
        for (const QPointF &corner :
             {sceneRect.topLeft(), sceneRect.topRight(), sceneRect.bottomLeft(), sceneRect.bottomRight()}) {
            if (!outline.containsPoint(corner, Qt::OddEvenFill))
                return false;
        }
        return true;
    }

    void paintCrosshair(QPainter *painter) const
    {
        // Arms of one loupe pixel on the crosshair's centre pixel, with a dark rim, and a gap
        // that leaves the pixels next to the centre visible. No blue in it: on a grey picture it
        // stands apart from every grey and from the red of the items.
        const int c = Loupe::Side / 2;
        const int gap = 5;
        const int reach = 24;
        const QColor rim(0, 0, 0);
        const QColor arm(255, 214, 0);
        const std::array<QRect, 4> arms {
                QRect(c, c - reach, 1, reach - gap), QRect(c, c + gap + 1, 1, reach - gap),
                QRect(c - reach, c, reach - gap, 1), QRect(c + gap + 1, c, reach - gap, 1)};
        for (const QRect &r : arms)
            painter->fillRect(r.adjusted(-1, -1, 1, 1), rim);
        for (const QRect &r : arms)
            painter->fillRect(r, arm);
    }

    Loupe *q;
    QGraphicsView *view;
    QAction *toggle = nullptr; // owned by the loupe
    bool switchedOn = true;
    bool wanted = false;
    bool pointerInside = false;
    bool coordinatesShown = true;
    QPoint pointer; // viewport pixels
    std::optional<QPointF> focus; // scene; set by focusOn until the pointer moves
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

Loupe::Loupe(QGraphicsView *view)
    : QWidget(view->viewport())
    , d(new LoupePrivate(this, view))
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Not marked opaque although it paints every pixel: an opaque child is cut out of the
    // viewport's paint region, and the view then paints the whole scene through a clip of several
    // rectangles, where the raster engine leaves its fast blits; that costs far more than painting
    // the few pixels under the loupe.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(Side, Side + CaptionHeight);
    hide();

    d->switchedOn = rememberedSwitchedOn();
    d->toggle = new QAction(tr("放大镜"), this);
    d->toggle->setCheckable(true);
    d->toggle->setChecked(d->switchedOn);
    d->toggle->setShortcut(QKeySequence(Qt::Key_M));
    d->toggle->setShortcutContext(Qt::WindowShortcut);
    connect(d->toggle, &QAction::toggled, this, &Loupe::setSwitchedOn);
    view->addAction(d->toggle);
}

Loupe::~Loupe() = default;

QAction *Loupe::toggleAction() const
{
    return d->toggle;
}

bool Loupe::isSwitchedOn() const
{
    return d->switchedOn;
}

void Loupe::setSwitchedOn(bool on)
{
    if (on == d->switchedOn)
        return;
    d->switchedOn = on;
    d->toggle->setChecked(on);
    rememberSwitchedOn(on);
    d->sync();
}

void Loupe::setWanted(bool wanted)
{
    if (wanted == d->wanted)
        return;
    d->wanted = wanted;
    d->sync();
}

bool Loupe::isWanted() const
{
    return d->wanted;
}

bool Loupe::isAvailable() const
{
    return d->switchedOn && d->hasAnchor() && d->view->scene();
}

void Loupe::followPointer(const QPoint &viewportPos, Qt::KeyboardModifiers modifiers)
{
    if (viewportPos != d->pointer)
        d->focus.reset();
    d->pointer = viewportPos;
    d->modifiers = modifiers;
    d->pointerInside = d->view->viewport()->rect().contains(viewportPos);
    d->sync();
}

void Loupe::setModifiers(Qt::KeyboardModifiers modifiers)
{
    if (modifiers == d->modifiers)
        return;
    d->modifiers = modifiers;
    d->sync();
}

void Loupe::pointerLeft()
{
    d->pointerInside = false;
    d->sync();
}

void Loupe::refresh()
{
    d->sync();
}

void Loupe::focusOn(const QPointF &scenePos)
{
    d->focus = scenePos;
    d->sync();
}

void Loupe::releaseFocus()
{
    d->focus.reset();
    d->sync();
}

double Loupe::magnification() const
{
    const QTransform t = d->view->transform();
    const double onScreen = std::hypot(t.m11(), t.m12());
    return onScreen * ((d->modifiers & Qt::ShiftModifier) ? ShiftMagnification : Magnification);
}

QPointF Loupe::crosshairScenePos() const
{
    if (d->focus)
        return *d->focus;
    // The same mapping the view gives a double click: the event's whole viewport pixel.
    return d->view->mapToScene(d->pointer);
}

QPointF Loupe::crosshairPos()
{
    return QPointF(Side / 2.0, Side / 2.0);
}

double Loupe::markScale() const
{
    return (d->modifiers & Qt::ShiftModifier) ? 1 / ShiftMagnification : 1 / Magnification;
}

bool Loupe::isOverPicture() const
{
    QPointF source;
    return d->pictureUnder(crosshairScenePos(), &source) != nullptr;
}

void Loupe::setCoordinatesShown(bool shown)
{
    if (shown == d->coordinatesShown)
        return;
    d->coordinatesShown = shown;
    d->sync();
}

bool Loupe::coordinatesShown() const
{
    return d->coordinatesShown;
}

QString Loupe::caption() const
{
    QPointF source;
    if (!d->pictureUnder(crosshairScenePos(), &source))
        return tr("此处无医学影像");
    if (!d->coordinatesShown)
        return QString();
    return tr("源图像素 %1, %2").arg(source.x(), 0, 'f', 1).arg(source.y(), 0, 'f', 1);
}

QRect Loupe::placement(const QPoint &pointer, const QSize &size, const QRect &area)
{
    const int g = PointerClearance;
    const int right = pointer.x() + g;
    const int left = pointer.x() - g - size.width();
    const int above = pointer.y() - g - size.height();
    const int below = pointer.y() + g;
    const std::array<QRect, 4> candidates {
            QRect(QPoint(right, above), size), QRect(QPoint(left, above), size),
            QRect(QPoint(right, below), size), QRect(QPoint(left, below), size)};
    // The first that fits; in an area too small for any, the one that shows the most.
    QRect best = candidates.front();
    qint64 bestShown = -1;
    for (const QRect &r : candidates) {
        if (area.contains(r))
            return r;
        const QRect shown = r & area;
        const qint64 a = qint64(shown.width()) * shown.height();
        if (a > bestShown) {
            bestShown = a;
            best = r;
        }
    }
    return best;
}

void Loupe::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area(0, 0, Side, Side);
    const QColor dark(24, 24, 24);
    QGraphicsScene *scene = d->view->scene();
    if (!scene) {
        painter.fillRect(area, dark);
    } else {
        const double m = magnification();
        const QPointF c = crosshairScenePos();
        const QPointF at = crosshairPos();
        // Scene rectangle whose point c lands on the crosshair's centre, at m loupe pixels a unit.
        const QRectF source(c.x() - at.x() / m, c.y() - at.y() / m, Side / m, Side / m);
        // Two loupe pixels: the rim's antialiasing and the smooth scaling reach less.
        std::optional<std::vector<const QGraphicsItem *>> hidden = d->hiddenBeneathCover(source, 2 / m);
        // Under a covering picture every pixel of the area is painted over.
        if (!hidden)
            painter.fillRect(area, dark);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        {
            MagnifiedPaint magnified(&painter,
                                     hidden ? std::move(*hidden) : std::vector<const QGraphicsItem *>(),
                                     markScale());
            scene->render(&painter, area, source, Qt::IgnoreAspectRatio);
        }
        painter.restore();
    }
    d->paintCrosshair(&painter);

    const QString text = caption();
    if (!text.isEmpty()) {
        const QRectF bar(0, Side, Side, CaptionHeight);
        painter.fillRect(bar, dark);
        painter.setPen(QColor(230, 230, 230));
        painter.drawText(bar.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    // A one-pixel rim: filled rectangles, which cost a fraction of a stroked outline.
    const QColor rim(120, 120, 120);
    const int w = width();
    const int h = height();
    painter.fillRect(QRect(0, 0, w, 1), rim);
    painter.fillRect(QRect(0, h - 1, w, 1), rim);
    painter.fillRect(QRect(0, 1, 1, h - 2), rim);
    painter.fillRect(QRect(w - 1, 1, 1, h - 2), rim);
}
