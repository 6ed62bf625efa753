#include "workspace/scene/CrosshairMark.h"

#include "items/MagnifiedPaint.h"

#include <QPainter>

#include <array>

namespace {
// Screen pixels (the item ignores the view's scale): arms from Gap to Reach off the centre, so
// the picked pixel and its neighbours stay visible.
constexpr int Gap = 4;
constexpr int Reach = 14;
} // namespace

CrosshairMark::CrosshairMark()
{
    setFlag(ItemIgnoresTransformations, true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // Above the marks, the ring and the preview.
    setZValue(1000);
}

QRectF CrosshairMark::boundingRect() const
{
    return QRectF(-Reach - 1, -Reach - 1, 2 * Reach + 3, 2 * Reach + 3);
}

void CrosshairMark::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (MagnifiedPaint::isMagnified(painter))
        return;
    // Filled rectangles with a dark rim, as the loupe's crosshair: it stands apart from the grey
    // pictures and the red marks alike, and costs a few fills.
    const std::array<QRectF, 4> arms {QRectF(0, -Reach, 1, Reach - Gap), QRectF(0, Gap + 1, 1, Reach - Gap),
                                      QRectF(-Reach, 0, Reach - Gap, 1), QRectF(Gap + 1, 0, Reach - Gap, 1)};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF &r : arms)
        painter->fillRect(r.adjusted(-1, -1, 1, 1), QColor(0, 0, 0));
    for (const QRectF &r : arms)
        painter->fillRect(r, QColor(255, 214, 0));
    painter->restore();
}
