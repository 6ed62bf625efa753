#pragma once

#include <QAbstractGraphicsShapeItem>
#include <QRectF>
#include <QSizeF>

#include <memory>

class IItemQGraphicsPrivate;

// Common base of the workspace's scene items: a base size, the rectangle (0, 0, w, h) it spans in
// item coordinates, and an item-kind tag. Concrete items derive from QObject first and from this
// class second, so a meta-object cast to "IItemQGraphics" yields this part of them.
// Event handlers of the items take item coordinates as mapFromScene(event->scenePos()), with the
// item's current transform, not event->pos(): after an item has moved itself in one step, the
// position the scene mapped for the next event can still use the old one until the scene
// processes its pending updates.
class IItemQGraphics : public QAbstractGraphicsShapeItem
{
public:
    // Item-kind tags; every other item keeps 0.
    enum ItemKind { KindNone = 0, KindBackground = 100, KindCoordinate = 101, KindPicture = 102 };
    // Stacking (zValue) of the workspace's items, whatever order they are added in: lines above the
    // background and the pictures (0), handles and points above the lines, so that a press reaches
    // what is drawn on top under the pointer.
    static constexpr double LineZ = 1;
    static constexpr double MarkerZ = 2;

    IItemQGraphics();
    ~IItemQGraphics() override;

    // Stored as given (negative sizes too); non-finite values are refused and the old size kept.
    void setSize(double w, double h);
    void setSize(QSizeF size);
    QSizeF size() const;
    QRectF itemRect() const;

    void setItemType(int type);
    int itemType() const;

protected:
    // Items repaint the whole scene after each interactive step: what they draw (grip marks,
    // outlines) reaches beyond the area a plain update() would cover.
    void repaintScene();
    // The item flags of an editable item (movable, focusable, selectable); locking clears only
    // the movable flag, so selection and focus stay as they were.
    void setEditableFlags(bool editable);

private:
    std::unique_ptr<IItemQGraphicsPrivate> d;
};
