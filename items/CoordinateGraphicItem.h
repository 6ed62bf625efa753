#pragma once

#include "items/IItemQGraphics.h"

#include <QObject>

#include <memory>

class CoordinateGraphicItemPrivate;

// A labelled square grid of 200 x 200 steps from the item origin, spanning the base width less 20,
// on two dark label bands 50 wide to the left and above. Not placed by the workspace.
class CoordinateGraphicItem : public QObject, public IItemQGraphics
{
    Q_OBJECT

public:
    CoordinateGraphicItem();
    ~CoordinateGraphicItem() override;

    // Scene units per grid step, as computed by the last paint (1.0 before any).
    double gridUnit() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    std::unique_ptr<CoordinateGraphicItemPrivate> d;
};
