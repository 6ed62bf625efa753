#pragma once

#include <QPointF>

#include <optional>

class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsScene;

// What P2 at the pointer would give, over the pictures while P1 waits for P2: a dashed segment
// from P1 to the pointer and the provisional P3. Nothing of it takes the mouse, so a double click
// reaches the picture beneath. Its items are made when first shown; the scene owns them.
class PreviewOverlay
{
public:
    explicit PreviewOverlay(QGraphicsScene *scene);

    // Scene coordinates; no p3 hides the provisional P3 and keeps the segment.
    void show(QPointF p1, QPointF pointer, std::optional<QPointF> p3);
    void hide();
    bool isShown() const { return m_shown; }
    // The pointer's spot it was last drawn for.
    QPointF end() const { return m_end; }

private:
    QGraphicsScene *m_scene;
    QGraphicsLineItem *m_segment = nullptr;
    QGraphicsEllipseItem *m_p3 = nullptr;
    bool m_shown = false;
    QPointF m_end;
};
