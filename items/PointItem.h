#pragma once

#include "IItemQGraphics.h"

#include <QObject>
#include <QString>

#include <memory>

class PointItemPrivate;

// A measurement point: a red dot of diameter 5 centred on the item origin with an optional label
// at its upper right. It takes no mouse or hover events.
class PointItem : public QObject, public IItemQGraphics
{
    Q_OBJECT

public:
    PointItem();
    ~PointItem() override;

    void setText(QString text);
    QString text() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    std::unique_ptr<PointItemPrivate> d;
};
