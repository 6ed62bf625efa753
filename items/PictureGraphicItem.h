#pragma once

#include "items/IItemQGraphics.h"
#include "workspace/basics/DisplaySettings.h"
#include "workspace/basics/PictureDetails.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <memory>

class PictureGraphicItemPrivate;
class QAction;
class RotatableRect;

// One loaded medical image in the workspace scene: a rotatable rectangle (item coordinates) that
// the user resizes by its edge strips, moves by its inner area, turns by the grip above its top
// edge and scales with the wheel (the workspace does the scaling). Double clicks are reported as
// picks in item coordinates, also while the item is locked (not editable); the topmost picture
// takes the double click, so one double click is one pick.
class PictureGraphicItem : public QObject, public IItemQGraphics
{
    Q_OBJECT

public:
    PictureGraphicItem();
    ~PictureGraphicItem() override;

    void setPixmap(const QPixmap &pixmap);
    // Takes a decoded image without a further full copy; the loader's preferred way in.
    void setImage(QImage &&image);
    QPixmap pixmap() const;
    // What the file said beyond its pixels (levels, window, spacing); resets the display to the
    // file's own. Kept for the session, with the picture.
    void setDetails(const PictureDetails &details);
    const PictureDetails &details() const;
    // Brightness, contrast and inversion: display only, applied where the screen copy is built.
    void setDisplaySettings(const DisplaySettings &settings);
    DisplaySettings displaySettings() const;
    // Size of the copy kept between paints: the part of the picture on the last paint device, one
    // pixel per device pixel (empty before the first paint and while the source is drawn as is).
    QSize screenCopySize() const;

    // Sets the base size to the rectangle's size too; a non-finite rectangle is refused.
    void setRect(QRectF rect, bool recentre);
    // Stores angle and rotation centre (item coordinates) only; follow with setRect, as for the
    // line. The workspace restores a picture's exact geometry with these (undo, Esc).
    void setAngle(double angle, QPointF centre);
    void setEditable(bool editable);
    bool isEditable() const;

    double angle() const;
    QRectF rect() const;
    QPointF rotationCentre() const;
    QPolygonF outline() const;
    int dragMode() const;
    bool isHovered() const;
    const RotatableRect &geometry() const;

    // Source pixels of the picture: pixel (i, j) covers [i, i + 1) x [j, j + 1), so its centre is
    // (i + 0.5, j + 0.5). The mapping follows what paint draws (position, size, rotation, the
    // source's pixel size); both are exact inverses up to rounding. Scene coordinates in and out.
    QPointF mapSceneToSource(const QPointF &scenePos) const;
    QPointF mapSourceToScene(const QPointF &sourcePos) const;
    // Whether the item point lies on the picture as drawn (its turned rectangle, edges included),
    // not merely in the grown bounding rectangle that takes presses for the grip and the strips.
    bool drawnAreaContains(const QPointF &itemPos) const;
    // The owner's entries (the workspace's history and loupe), shown in the picture's menu after
    // its own; the owner keeps them.
    void setMenuActions(const QList<QAction *> &actions);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void signal_OnSelectedPoint(PictureGraphicItem *item, QPointF pos);
    void signal_OnWheelChanged(PictureGraphicItem *item, int step);

protected:
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    // 亮度/对比度…, 反相 and 恢复原始显示 for this picture.
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;

private:
    friend class PictureGraphicItemPrivate;
    std::unique_ptr<PictureGraphicItemPrivate> d;
};
