#pragma once

#include "items/IItemQGraphics.h"

#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <memory>

class LineItemPrivate;
class RotatableRect;

// A thin rotatable rectangle drawn as a red outline; the workspace lays it 1 wide and as long as
// the distance between two marked positions. Its geometry is its own (item coordinates); the base
// size is not used.
class LineItem : public QObject, public IItemQGraphics
{
    Q_OBJECT

public:
    // setAngle's centre that stands for "the centre of the current rectangle".
    static constexpr double CurrentCentre = -999;

    LineItem();
    ~LineItem() override;

    void setEditable(bool editable);
    bool isEditable() const;
    // Stores angle and centre only (no rebuild); follow with setRect. Non-finite input is refused.
    void setAngle(double angle, QPointF centre);
    // Non-finite rectangles are refused and the previous geometry kept.
    void setRect(QRectF rect, bool recentre);

    double angle() const;
    QRectF rect() const;
    QPointF rotationCentre() const;
    QPolygonF outline() const;
    int dragMode() const;
    const RotatableRect &geometry() const;

    QRectF boundingRect() const override;
    // What takes presses: the drawn outline, widened by StrokeReach on each side, and the rotation
    // grip where the bounding rectangle covers it; within the bounding rectangle.
    QPainterPath shape() const override;
    static constexpr double StrokeReach = 3;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void signal_OnLineItemDoubleClick(LineItem *item, QPointF pos);
    void signal_OnAddElement(void *item);
    void signal_OnItemSelected(void *item);
    void signal_OnItemMoved(void *item, QPointF pt);
    void signal_OnItemRightButtonSelected(void *item);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    friend class LineItemPrivate;
    std::unique_ptr<LineItemPrivate> d;
};
