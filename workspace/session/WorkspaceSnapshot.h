#pragma once

#include "workspace/session/Measurement.h"

#include <QPointF>
#include <QRectF>
#include <QVector>

#include <optional>

// Everything an undo step restores, as plain values: the measurement, and the geometry of each
// picture (by load index) and of the two lines. Restoring it gives back the same doubles, so a
// redo is bit-identical to what was undone.
class WorkspaceSnapshot
{
public:
    // A rotatable rectangle item: position (scene), rectangle and rotation centre (item
    // coordinates) and angle (degrees).
    struct ItemGeometry
    {
        QPointF pos;
        QRectF rect;
        double angle = 0;
        QPointF centre;
        bool operator==(const ItemGeometry &o) const;
        bool operator!=(const ItemGeometry &o) const { return !(*this == o); }
    };

    Measurement measurement;
    QVector<ItemGeometry> pictures;
    std::optional<ItemGeometry> referenceLine;
    std::optional<ItemGeometry> segment;

    bool operator==(const WorkspaceSnapshot &o) const;
    bool operator!=(const WorkspaceSnapshot &o) const { return !(*this == o); }
};
