#pragma once

#include <vector>

class QGraphicsItem;
class QPainter;

// Marks a painter as painting a magnified view of the scene (the loupe) for as long as it lives.
// Items ask isMagnified() in paint: a picture then draws its source pixels smoothly and opaque
// instead of its on-screen copy at the workspace's opacity. GUI thread only, one at a time.
class MagnifiedPaint
{
public:
    // hidden: items that an opaque item above them covers over the whole magnified area, so
    // whatever they draw is painted over; the costly ones skip their drawing (isHidden).
    explicit MagnifiedPaint(QPainter *painter, std::vector<const QGraphicsItem *> hidden = {});
    ~MagnifiedPaint();
    MagnifiedPaint(const MagnifiedPaint &) = delete;
    MagnifiedPaint &operator=(const MagnifiedPaint &) = delete;

    static bool isMagnified(const QPainter *painter);
    static bool isHidden(const QPainter *painter, const QGraphicsItem *item);

private:
    QPainter *m_painter;
    std::vector<const QGraphicsItem *> m_hidden;
    MagnifiedPaint *m_previous;
};
