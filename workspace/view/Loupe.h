#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>

class QAction;
class QGraphicsView;
class LoupePrivate;

// A magnifier over the workspace view's viewport. It shows the scene around the pointer at four
// times the view's on-screen scale (eight with Shift), the pictures from their source pixels and
// every other item as drawn, with a crosshair on the scene point that a double click at the
// pointer picks and, as its caption, that point in the source pixels of the picture under it
// (while coordinates are shown) or that no picture is there. The marks (points, handles, labels,
// line strokes) keep their on-screen size at their magnified places, so they never hide what is
// aimed at. It sits beside the pointer, never under it. Whether a moment calls for it is the workspace's call
// (setWanted); whether it is switched on is the user's (M, or the workspace menu), remembered.
// It draws straight into the window's backing store: no copy of the scene is kept.
class Loupe : public QWidget
{
    Q_OBJECT

public:
    // Side of the magnified area in loupe pixels (screen pixels); odd, so that the crosshair's
    // centre is the centre of one loupe pixel.
    static constexpr int Side = 241;
    static constexpr int CaptionHeight = 22;
    // Viewport pixels kept free around the pointer's hot spot on every side: the arrow cursor
    // lies within it, so the loupe never covers the pointer.
    static constexpr int PointerClearance = 32;
    static constexpr double Magnification = 4;
    static constexpr double ShiftMagnification = 8;

    // A child of view's viewport; view owns it through it.
    explicit Loupe(QGraphicsView *view);
    ~Loupe() override;

    // Checkable, shortcut M, on the view so it works wherever the focus is in the window; the
    // workspace menu adds the same action.
    QAction *toggleAction() const;
    bool isSwitchedOn() const;
    void setSwitchedOn(bool on);
    void setWanted(bool wanted);
    bool isWanted() const;
    // Switched on with the pointer over the viewport (or a point put in focus there by the keys):
    // shown as soon as it is wanted.
    bool isAvailable() const;

    // Pointer in viewport pixels, with the keyboard modifiers of its event.
    void followPointer(const QPoint &viewportPos, Qt::KeyboardModifiers modifiers);
    void setModifiers(Qt::KeyboardModifiers modifiers);
    void pointerLeft();
    // The view's transform, scroll position or the scene changed without the pointer moving.
    void refresh();
    // Puts the crosshair on a scene point instead of the pointer's pick (the item or the
    // crosshair the keyboard moves), until the pointer moves; with the pointer away from the
    // view the loupe sits beside that point.
    void focusOn(const QPointF &scenePos);
    // Back to the pointer's pick: the item it was put on is no longer the one moved.
    void releaseFocus();

    // Loupe pixels per scene unit.
    double magnification() const;
    // The scene point under the crosshair: what a double click at the pointer picks, or the
    // point focusOn() put it on.
    QPointF crosshairScenePos() const;
    // The crosshair's centre in the loupe's own coordinates.
    static QPointF crosshairPos();
    // Item units a mark draws per unit in the loupe: the view's on-screen scale over magnification().
    double markScale() const;
    // Whether the topmost picture's source holds the crosshair's scene point: off it, a double
    // click at the pointer has no picture to land on.
    bool isOverPicture() const;
    // Follows the workspace's "show coordinates" choice; on at first.
    void setCoordinatesShown(bool shown);
    bool coordinatesShown() const;
    // Off every picture "此处无医学影像"; on one "源图像素 x, y" for its source pixel while
    // coordinates are shown, and empty (no caption band at all) while they are not.
    QString caption() const;

    // Where a loupe of size goes for a pointer at pointer (both in area's coordinates): beside it,
    // upper right first, flipped to the other side at the area's edges; never within
    // PointerClearance of the pointer.
    static QRect placement(const QPoint &pointer, const QSize &size, const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class LoupePrivate;
    std::unique_ptr<LoupePrivate> d;
};
