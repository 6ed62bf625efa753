#pragma once

#include "IItemQGraphics.h"

#include <QObject>
#include <QPixmap>

// The workspace backdrop: one pixmap stretched over (0, 0, w, h) of the base size, item
// coordinates anchored at the item origin. No interaction.
class BackImageQGraphics : public QObject, public IItemQGraphics
{
    Q_OBJECT

public:
    BackImageQGraphics();
    ~BackImageQGraphics() override;

    // Does not change the size; the owner sets it with setSize.
    void setPixmap(const QPixmap &pixmap);
    QPixmap pixmap() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QPixmap m_pixmap;
};
