#pragma once

#include "items/IItemQGraphics.h"

#include <QObject>
#include <QString>

#include <memory>

class PointItemPrivate;

// A measurement point: a red dot of diameter 5 centred on the item origin with an optional label
// at its upper right. It takes no mouse or hover events unless made draggable (the workspace does
// that for P1 and P2 once P2 is placed); then a left drag moves it.
class PointItem : public QObject, public IItemQGraphics
{
    Q_OBJECT

public:
    PointItem();
    ~PointItem() override;

    void setText(QString text);
    QString text() const;
    void setDraggable(bool draggable);
    bool isDraggable() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    // After each step of a drag, once the new position is set.
    void signal_OnItemMoved(PointItem *item);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    std::unique_ptr<PointItemPrivate> d;
};
