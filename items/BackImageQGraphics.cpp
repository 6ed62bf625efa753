/*
 * Draws one picture stretched over the item's base rectangle, even if it is set while still being
 * decoded: the task is kept until pixmap() or paint() first needs the result, and takeDecoded()
 * then turns it into the pixmap.
 */
#include "items/BackImageQGraphics.h"

#include "items/ImageDecodeTask.h"
#include "items/MagnifiedPaint.h"

#include <QPainter>

BackImageQGraphics::BackImageQGraphics()
{
    setItemType(KindBackground);
}

BackImageQGraphics::~BackImageQGraphics() = default;

void BackImageQGraphics::setPixmap(const QPixmap &pixmap)
{
    // Drops a pending decode, which takeDecoded() would otherwise put in place of this pixmap
    // later.
    m_decoding.reset();
    m_pixmap = pixmap;
    update(QRectF());
}

void BackImageQGraphics::setPixmap(std::unique_ptr<ImageDecodeTask> decoding)
{
    m_pixmap = QPixmap();
    m_decoding = std::move(decoding);
    update(QRectF());
}

void BackImageQGraphics::takeDecoded() const
{
    // The task is released after its one take, so later calls return here.
    if (!m_decoding)
        return;
    m_pixmap = QPixmap::fromImage(m_decoding->take());
    m_decoding.reset();
}

QPixmap BackImageQGraphics::pixmap() const
{
    takeDecoded();
    return m_pixmap;
}

QRectF BackImageQGraphics::boundingRect() const
{
    const QSizeF s = size();
    return QRectF(0, 0, s.width(), s.height());
}

void BackImageQGraphics::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    takeDecoded();
    if (m_pixmap.isNull() || MagnifiedPaint::isHidden(painter, this))
        return;
    // Stretched over the base rectangle, aspect ratio not kept; one to one at the pixmap's size.
    painter->drawPixmap(boundingRect(), m_pixmap, QRectF(m_pixmap.rect()));
}
