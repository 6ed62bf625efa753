#pragma once

class QPainter;

// Marks a painter as painting a magnified view of the scene (the loupe) for as long as it lives.
// Items ask isMagnified() in paint: a picture then draws its source pixels smoothly and opaque
// instead of its on-screen copy at the workspace's opacity. GUI thread only, one at a time.
class MagnifiedPaint
{
public:
    explicit MagnifiedPaint(QPainter *painter);
    ~MagnifiedPaint();
    MagnifiedPaint(const MagnifiedPaint &) = delete;
    MagnifiedPaint &operator=(const MagnifiedPaint &) = delete;

    static bool isMagnified(const QPainter *painter);

private:
    QPainter *m_previous;
};
