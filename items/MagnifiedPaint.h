#pragma once

#include <vector>

class QGraphicsItem;
class QPainter;

// Marks a painter as painting a magnified view of the scene (the loupe) for as long as it lives.
// Items ask isMagnified() in paint: a picture then draws its source pixels smoothly and opaque
// instead of its on-screen copy at the workspace's opacity, and a mark (a point, a handle, a
// label, a line's stroke) keeps the size it has on screen, scaled by markScale() about its own
// origin, so that it sits where the magnification puts it without covering what is aimed at.
// GUI thread only, one at a time.
class MagnifiedPaint
{
public:
    // hidden: items that an opaque item above them covers over the whole magnified area, so
    // whatever they draw is painted over; the costly ones skip their drawing (isHidden).
    // markScale: item units a mark draws per unit at the magnification, the view's on-screen scale
    // over the magnified one (1 draws the marks magnified with the rest).
    explicit MagnifiedPaint(QPainter *painter, std::vector<const QGraphicsItem *> hidden = {},
                            double markScale = 1);
    ~MagnifiedPaint();
    MagnifiedPaint(const MagnifiedPaint &) = delete;
    MagnifiedPaint &operator=(const MagnifiedPaint &) = delete;

    static bool isMagnified(const QPainter *painter);
    static bool isHidden(const QPainter *painter, const QGraphicsItem *item);
    // 1 for a painter that is not magnified.
    static double markScale(const QPainter *painter);

private:
    QPainter *m_painter;
    std::vector<const QGraphicsItem *> m_hidden;
    double m_markScale;
    MagnifiedPaint *m_previous;
};
