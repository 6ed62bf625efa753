/*
 * Turns the view's press, move and release signals into recentring, each move measured from the
 * one before.
 */
#include "workspace/view/ViewPan.h"

#include "workspace/view/ElementsGraphicsView.h"

ViewPan::ViewPan(ElementsGraphicsView *panned)
    : view(panned)
{
    connect(view, &ElementsGraphicsView::singal_OnMousePressed, this, [this](QPointF p) {
        panning = true;
        anchor = p;
    });
    connect(view, &ElementsGraphicsView::singal_OnMouseMoved, this, [this](QPointF p) {
        if (!panning)
            return;
        // Subtracted, so a drag 10 to the right takes the centre's x from 100 to 90.
        centre -= p - anchor;
        anchor = p;
        view->centerOn(centre);
    });
    connect(view, &ElementsGraphicsView::singal_OnMouseReleased, this, [this](QPointF) { panning = false; });
}

void ViewPan::centreOn(const QPointF &sceneCentre)
{
    // Kept because the next drag step subtracts from it.
    centre = sceneCentre;
    view->centerOn(centre);
}
