#include "workspace/scene/GridBackground.h"

#include "items/BackImageQGraphics.h"
#include "items/ImageDecodeTask.h"
#include "items/RotatableRect.h"
#include "workspace/basics/GeometryHelpers.h"

#include <QGraphicsScene>

namespace {
const char *const backgroundPath = ":/darkstyle/img_background.png";
} // namespace

void GridBackground::prefetch()
{
    ImageDecodeTask::prefetch(QString::fromLatin1(backgroundPath));
}

GridBackground::GridBackground(QGraphicsScene *scene)
    : background(new BackImageQGraphics)
{
    // The scene's size comes from the picture's header; its pixels come at the first paint.
    auto decoding = std::make_unique<ImageDecodeTask>(QString::fromLatin1(backgroundPath));
    const int w = decoding->size().width();
    const int h = decoding->size().height();

    // The top row's grips, and the ring drawn there while hovered (2-wide pen), stand above the
    // background: the scene reaches past them from the start, so the view shows them as it comes
    // up and pans above them, and no load shifts it.
    const QRectF backRect(-(w / 2), -(h / 2), w, h);
    const double gripReach = RotatableRect::GripDistance + RotatableRect::GripSize / 2 + 1;
    QRectF reach = backRect;
    for (const QPointF &offset : offsets)
        reach |= QRectF(backRect.topLeft() + offset - QPointF(0, gripReach), QSizeF(1, 1));
    scene->setSceneRect(reach);

    background->setPixmap(std::move(decoding));
    background->setSize(w, h);
    background->setPos(-(w / 2), -(h / 2));
    scene->addItem(background);
}

int GridBackground::places() const
{
    return offsets.size();
}

QPointF GridBackground::place(int index) const
{
    return background->pos() + offsets.at(index);
}

QPointF GridBackground::toGrid(const QPointF &scenePos) const
{
    return sceneToGrid(scenePos, background->pos(), originMark, gridPitch);
}
