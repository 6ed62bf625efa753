/*
 * Scales the scene view within fixed limits and reports Ctrl+left drags to listeners. A Ctrl+wheel
 * turn steps a zoom level, from which an exponential factor is derived and set as the view's
 * transform. Press, move, release and key events share a small state that decides whether a move
 * counts as part of a drag; they still reach the base class afterwards.
 */
#include "ElementsGraphicsView.h"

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

    // The level is what gets stepped and the factor follows from it, so equal steps multiply the
    // scale by equal ratios: a step of 2 changes it by about 4 percent.
    double zoomLevel = 1;
    double zoomFactor = 1;
    ElementsGraphicsView *view;
    bool pressed = false;
    int key = Qt::Key_unknown;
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

void ElementsGraphicsView::zoomIn(double step)
{
    d->zoomLevel += step;
    const double f = ElementsGraphicsViewPrivate::factorFor(d->zoomLevel);
    // The step is tried first and taken back if it overshoots, leaving the transform untouched.
    // Wheel steps of 2 from level 1 reach 51 (about 2.77); 53 would give about 2.89.
    if (f > 2.8) {
        d->zoomLevel -= step;
        return;
    }
    // Passing false replaces the matrix instead of multiplying into it, so the factor is absolute
    // and repeated zooming does not compound.
    setTransform(QTransform::fromScale(f, f), false);
    d->zoomFactor = f;
}

void ElementsGraphicsView::zoomOut(double step)
{
    d->zoomLevel -= step;
    const double f = ElementsGraphicsViewPrivate::factorFor(d->zoomLevel);
    // Mirrors the upper limit: level -33 gives about 0.52 and is kept, -35 gives just under 0.5
    // and is undone.
    if (f < 0.5) {
        d->zoomLevel += step;
        return;
    }
    setTransform(QTransform::fromScale(f, f), false);
    d->zoomFactor = f;
}

void ElementsGraphicsView::mousePressEvent(QMouseEvent *e)
{
    // The modifiers must be exactly Ctrl, so Ctrl+Shift does not start a drag.
    if (e->button() == Qt::LeftButton && e->modifiers() == Qt::ControlModifier) {
        d->key = Qt::Key_Control;
        d->pressed = true;
        emit singal_OnMousePressed(QPointF(e->pos()));
    } else {
        d->key = Qt::Key_unknown;
        d->pressed = false;
    }
    QGraphicsView::mousePressEvent(e);
}

void ElementsGraphicsView::mouseMoveEvent(QMouseEvent *e)
{
    if (d->pressed && d->key == Qt::Key_Control)
        emit singal_OnMouseMoved(QPointF(e->pos()));
    emit singal_OnCurMousePos(QPointF(e->pos()));
    QGraphicsView::mouseMoveEvent(e);
}

void ElementsGraphicsView::mouseReleaseEvent(QMouseEvent *e)
{
    d->key = Qt::Key_unknown;
    d->pressed = false;
    emit singal_OnMouseReleased(QPointF(e->pos()));
    QGraphicsView::mouseReleaseEvent(e);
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
}

void ElementsGraphicsView::keyPressEvent(QKeyEvent *e)
{
    // A key pressed without Ctrl during a drag silences the drag signal, although the button is
    // still held. Releasing Ctrl changes nothing here.
    d->key = e->modifiers() == Qt::ControlModifier ? Qt::Key_Control : Qt::Key_unknown;
    QGraphicsView::keyPressEvent(e);
}

void ElementsGraphicsView::keyReleaseEvent(QKeyEvent *e)
{
    QGraphicsView::keyReleaseEvent(e);
}
