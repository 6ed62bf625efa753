#pragma once

#include <QObject>
#include <QPointF>

class ElementsGraphicsView;

// Ctrl + left drag on the view pans it: the content follows the pointer, viewport pixels taken as
// scene units. It keeps the centre it has put the view on; the owner sets it anew on a resize.
class ViewPan : public QObject
{
public:
    explicit ViewPan(ElementsGraphicsView *view);

    void centreOn(const QPointF &sceneCentre);

private:
    ElementsGraphicsView *view;
    bool panning = false;
    QPointF centre; // scene
    QPointF anchor; // viewport pixels
};
