#pragma once

#include <QList>
#include <QPointF>

class BackImageQGraphics;
class QGraphicsScene;

// The calibrated grid the pictures lie on: the background picture (decoded on its own thread,
// its first paint waits for it), the scene's first extent, the three places where opened pictures
// go, and scene points in grid units from the grid's first mark.
class GridBackground
{
public:
    // Starts decoding the background for the next grid made.
    static void prefetch();

    // Adds the background to the scene, centred on the scene origin, and sets the scene's extent.
    explicit GridBackground(QGraphicsScene *scene);

    // How many pictures the grid has places for, and where the index-th goes (scene).
    int places() const;
    QPointF place(int index) const;
    // Scene coordinates to workspace coordinates: grid units from the first mark.
    QPointF toGrid(const QPointF &scenePos) const;

private:
    BackImageQGraphics *background; // the scene's
    const QList<QPointF> offsets {QPointF(320, 20), QPointF(1000, 20),
                                  QPointF(1700, 20)}; // of the places, from the background
    const QPointF originMark {52.9087, 59.8888}; // background image pixels
    const QPointF endMark {2106.1087, 59.8888};
    const double gridPitch = double(int(endMark.x() - originMark.x()) / 58);
};
