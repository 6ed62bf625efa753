#pragma once

#include "items/IItemQGraphics.h"

#include <QObject>
#include <QPointF>

#include <memory>

class SelectCircleItemPrivate;

// The circular landmark handle: dragged by its interior, resized by its rim (never to a radius of
// 20 or less once resized), double-clicked to hand its centre to the workspace. Centred on the
// item origin, so pos() is the centre in scene coordinates.
class SelectCircleItem : public QObject, public IItemQGraphics
{
    Q_OBJECT

public:
    enum DragMode { DragNone = 0, DragResize = 1, DragMove = 2 };

    SelectCircleItem();
    ~SelectCircleItem() override;

    double radius() const;
    double minimumRadius() const;
    int dragMode() const;
    // True when p (item coordinates) lies strictly within tolerance of the rim.
    bool isOnEdge(const QPointF &p, int tolerance) const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void signal_OnItemMoved(SelectCircleItem *item);
    void signal_OnItemMove(SelectCircleItem *item, QPointF delta);
    void signal_OnItemSelected(void *item);
    void signal_OnItemPressed(void *item);
    void signal_OnItemRightButtonSelected(void *item);
    void signal_OnItemDoubleClicked(SelectCircleItem *item, QPointF centre);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    friend class SelectCircleItemPrivate;
    std::unique_ptr<SelectCircleItemPrivate> d;
};
