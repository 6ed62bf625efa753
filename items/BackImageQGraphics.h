#pragma once

#include "items/IItemQGraphics.h"

#include <QObject>
#include <QPixmap>

#include <memory>

class ImageDecodeTask;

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
    // The pixmap still decoding: taken from the task at the first paint (or pixmap() call), so
    // the decode runs beside whatever comes before that.
    void setPixmap(std::unique_ptr<ImageDecodeTask> decoding);
    QPixmap pixmap() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void takeDecoded() const;

    mutable QPixmap m_pixmap;
    mutable std::unique_ptr<ImageDecodeTask> m_decoding;
};
