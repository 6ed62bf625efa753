#pragma once

#include <QGraphicsItem>

// The keyboard's pointer in the workspace: a small cross on the scene point that Enter or Space
// picks at. It keeps one size on screen at every zoom, takes no mouse button (a double click
// reaches what lies beneath) and is left out of the loupe, which draws its own crosshair on the
// same point. The scene owns it.
class CrosshairMark : public QGraphicsItem
{
public:
    CrosshairMark();

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
