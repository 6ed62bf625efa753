/*
 * Paints the picture by scaling the whole pixmap anew on each call, under a painter moved to the
 * outline's first corner and turned by the item's angle.
 */
#include "bench/NaivePictureItem.h"

#include "items/RotatableRect.h"

#include <QPainter>

void NaivePictureItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPen pen = painter->pen();
    pen.setWidth(2);
    pen.setColor(Qt::red);
    painter->setPen(pen);
    // Drawn before the painter is moved and turned, so the mark's centre is used in plain item
    // coordinates.
    if (isHovered()) {
        const QPointF g = geometry().gripMarkCentre();
        painter->drawEllipse(QRectF(g.x() - 10, g.y() - 10, 20, 20));
        painter->drawPoints(&g, 1);
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPolygonF shape = outline();
    if (shape.isEmpty())
        return;
    painter->translate(shape.first());
    painter->rotate(angle());
    const QSizeF sz = size();
    const QImage image = pixmap().scaled(QSize(qRound(sz.width()), qRound(sz.height())), Qt::KeepAspectRatio,
                                         Qt::FastTransformation)
                                 .toImage();
    painter->drawImage(itemRect(), image, QRectF(0, 0, image.width(), image.height()));
}
