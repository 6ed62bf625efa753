#pragma once

#include <QAbstractGraphicsShapeItem>
#include <QRectF>
#include <QSizeF>

#include <memory>

class IItemQGraphicsPrivate;

// Common base of the workspace's scene items: a base size, the rectangle (0, 0, w, h) it spans in
// item coordinates, and an item-kind tag. Concrete items derive from QObject first and from this
// class second, so a meta-object cast to "IItemQGraphics" yields this part of them.
class IItemQGraphics : public QAbstractGraphicsShapeItem
{
public:
    // Item-kind tags; every other item keeps 0.
    enum ItemKind { KindNone = 0, KindBackground = 100, KindCoordinate = 101, KindPicture = 102 };

    IItemQGraphics();
    ~IItemQGraphics() override;

    // Stored as given (negative sizes too); non-finite values are refused and the old size kept.
    void setSize(double w, double h);
    void setSize(QSizeF size);
    QSizeF size() const;
    QRectF itemRect() const;

    void setItemType(int type);
    int itemType() const;

private:
    std::unique_ptr<IItemQGraphicsPrivate> d;
};
