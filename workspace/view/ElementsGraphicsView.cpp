#include "workspace/view/ElementsGraphicsView.h"

#include "workspace/view/Loupe.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTransform>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

class ElementsGraphicsViewPrivate : public QObject
{
public:
    explicit ElementsGraphicsViewPrivate(ElementsGraphicsView *owner)
        : view(owner)
    {
    }

    // Factor that belongs to a zoom level; 2.718 is the system's constant, not e.
    static double factorFor(double level) { return std::pow(2.718, level / 50.0); }

    // Modifiers held after a key event. A modifier key's own event may carry the state from
    // before it (X11 does), so its press and release decide for it.
    static Qt::KeyboardModifiers heldModifiers(const QKeyEvent *e)
    {
        Qt::KeyboardModifiers held = e->modifiers();
        if (e->key() == Qt::Key_Shift)
            held.setFlag(Qt::ShiftModifier, e->type() == QEvent::KeyPress);
        return held;
    }

    double zoomLevel = 1;
    double zoomFactor = 1;
    ElementsGraphicsView *view;
    bool pressed = false;
    int key = Qt::Key_unknown;
    Loupe *loupe = nullptr; // a child of the viewport
};

ElementsGraphicsView::ElementsGraphicsView(QWidget *parent)
    : QGraphicsView(parent)
    , d(new ElementsGraphicsViewPrivate(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setRenderHint(QPainter::Antialiasing, true);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    grabGesture(Qt::PinchGesture);
    d->loupe = new Loupe(this);
}

ElementsGraphicsView::~ElementsGraphicsView() = default;

double ElementsGraphicsView::zoomLevel() const
{
    return d->zoomLevel;
}

double ElementsGraphicsView::zoomFactor() const
{
    return d->zoomFactor;
}

Loupe *ElementsGraphicsView::loupe() const
{
    return d->loupe;
}

void ElementsGraphicsView::zoomIn(double step)
{
    d->zoomLevel += step;
    const double f = ElementsGraphicsViewPrivate::factorFor(d->zoomLevel);
    if (f > 2.8) {
        d->zoomLevel -= step;
        return;
    }
    setTransform(QTransform::fromScale(f, f), false);
    d->zoomFactor = f;
    d->loupe->refresh();
    emit singal_OnZoomChanged(f);
}

void ElementsGraphicsView::zoomOut(double step)
{
    d->zoomLevel -= step;
    const double f = ElementsGraphicsViewPrivate::factorFor(d->zoomLevel);
    if (f < 0.5) {
        d->zoomLevel += step;
        return;
    }
    setTransform(QTransform::fromScale(f, f), false);
    d->zoomFactor = f;
    d->loupe->refresh();
    emit singal_OnZoomChanged(f);
}

void ElementsGraphicsView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && e->modifiers() == Qt::ControlModifier) {
        d->key = Qt::Key_Control;
        d->pressed = true;
        emit singal_OnMousePressed(QPointF(e->pos()));
    } else {
        d->key = Qt::Key_unknown;
        d->pressed = false;
    }
    QGraphicsView::mousePressEvent(e);
    d->loupe->followPointer(e->pos(), e->modifiers());
}

void ElementsGraphicsView::mouseMoveEvent(QMouseEvent *e)
{
    if (d->pressed && d->key == Qt::Key_Control)
        emit singal_OnMouseMoved(QPointF(e->pos()));
    emit singal_OnCurMousePos(QPointF(e->pos()));
    QGraphicsView::mouseMoveEvent(e);
    // After the items have taken the move, so the loupe shows where a drag has put them.
    d->loupe->followPointer(e->pos(), e->modifiers());
}

void ElementsGraphicsView::mouseReleaseEvent(QMouseEvent *e)
{
    d->key = Qt::Key_unknown;
    d->pressed = false;
    emit singal_OnMouseReleased(QPointF(e->pos()));
    QGraphicsView::mouseReleaseEvent(e);
    d->loupe->followPointer(e->pos(), e->modifiers());
}

void ElementsGraphicsView::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // The larger component (the vertical one on a tie), as the deprecated delta() took it, so
        // a tilt wheel or a sideways swipe zooms as well.
        const QPoint a = e->angleDelta();
        if ((std::abs(a.x()) > std::abs(a.y()) ? a.x() : a.y()) > 0)
            zoomIn(2);
        else
            zoomOut(2);
        e->accept();
        return;
    }
    QGraphicsView::wheelEvent(e);
    d->loupe->refresh();
}

void ElementsGraphicsView::keyPressEvent(QKeyEvent *e)
{
    d->key = e->modifiers() == Qt::ControlModifier ? Qt::Key_Control : Qt::Key_unknown;
    QGraphicsView::keyPressEvent(e);
    d->loupe->setModifiers(ElementsGraphicsViewPrivate::heldModifiers(e));
}

void ElementsGraphicsView::keyReleaseEvent(QKeyEvent *e)
{
    QGraphicsView::keyReleaseEvent(e);
    d->loupe->setModifiers(ElementsGraphicsViewPrivate::heldModifiers(e));
}

void ElementsGraphicsView::scrollContentsBy(int dx, int dy)
{
    // Scrolling the viewport moves its children too; the loupe goes back beside the pointer.
    QGraphicsView::scrollContentsBy(dx, dy);
    d->loupe->refresh();
}

void ElementsGraphicsView::resizeEvent(QResizeEvent *e)
{
    QGraphicsView::resizeEvent(e);
    d->loupe->refresh();
}

bool ElementsGraphicsView::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::Leave)
        d->loupe->pointerLeft();
    return QGraphicsView::viewportEvent(e);
}
