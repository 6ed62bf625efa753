/*
 * Keeps the size, rectangle and kind tag of a scene item in a private object, and wraps the flag
 * and repaint calls that items share.
 */
#include "items/IItemQGraphics.h"

#include "workspace/basics/GeometryHelpers.h"

#include <QGraphicsScene>
#include <QObject>

class IItemQGraphicsPrivate : public QObject
{
public:
    QRectF baseRect = QRectF(0, 0, 0, 0); // item coordinates
    QSizeF baseSize = QSizeF(0, 0); // not QSizeF()'s (-1, -1)
    int itemType = IItemQGraphics::KindNone;
};

IItemQGraphics::IItemQGraphics()
    : QAbstractGraphicsShapeItem(nullptr)
    , d(new IItemQGraphicsPrivate)
{
}

IItemQGraphics::~IItemQGraphics() = default;

void IItemQGraphics::setSize(double w, double h)
{
    if (!isFinite(w) || !isFinite(h))
        return;
    // Most items' bounding rectangles follow the base size.
    prepareGeometryChange();
    // Size and rectangle are set as a pair, and only after the scene has been told, since it must
    // still find the item under its old bounds.
    d->baseSize = QSizeF(w, h);
    d->baseRect = QRectF(0, 0, w, h);
    update(QRectF());
}

void IItemQGraphics::setSize(QSizeF size)
{
    setSize(size.width(), size.height());
}

QSizeF IItemQGraphics::size() const
{
    return d->baseSize;
}

QRectF IItemQGraphics::itemRect() const
{
    return d->baseRect;
}

void IItemQGraphics::setItemType(int type)
{
    d->itemType = type;
}

int IItemQGraphics::itemType() const
{
    return d->itemType;
}

void IItemQGraphics::setEditableFlags(bool editable)
{
    if (!editable) {
        setFlags(flags() & ~ItemIsMovable);
        return;
    }
    setFlag(ItemIsMovable, true);
    setFlag(ItemIsFocusable, true);
    setFlag(ItemIsSelectable, true);
}

void IItemQGraphics::repaintScene()
{
    // An item outside a scene has nothing to repaint; the null rectangle stands for the whole
    // scene.
    if (QGraphicsScene *s = scene())
        s->update(QRectF());
}
