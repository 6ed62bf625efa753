#include "BackImageQGraphics.h"

#include <QPainter>

BackImageQGraphics::BackImageQGraphics()
{
    setItemType(KindBackground);
}

BackImageQGraphics::~BackImageQGraphics() = default;

void BackImageQGraphics::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update(QRectF());
}

QPixmap BackImageQGraphics::pixmap() const
{
    return m_pixmap;
}

QRectF BackImageQGraphics::boundingRect() const
{
    const QSizeF s = size();
    return QRectF(0, 0, s.width(), s.height());
}

void BackImageQGraphics::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_pixmap.isNull())
        return;
    // Stretched over the base rectangle, aspect ratio not kept; one to one at the pixmap's size.
    painter->drawPixmap(boundingRect(), m_pixmap, QRectF(m_pixmap.rect()));
}
