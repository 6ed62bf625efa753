#include "workspace/session/WorkspaceSnapshot.h"

namespace {
// Exact, not Qt's fuzzy comparisons: a step that moved something by a hair is still a step.
bool same(const QPointF &a, const QPointF &b)
{
    return a.x() == b.x() && a.y() == b.y();
}

bool same(const QRectF &a, const QRectF &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}
} // namespace

bool WorkspaceSnapshot::ItemGeometry::operator==(const ItemGeometry &o) const
{
    return same(pos, o.pos) && same(rect, o.rect) && angle == o.angle && same(centre, o.centre);
}

bool WorkspaceSnapshot::operator==(const WorkspaceSnapshot &o) const
{
    return measurement == o.measurement && pictures == o.pictures && referenceLine == o.referenceLine
            && segment == o.segment;
}
