/*
 * Draws the dashed segment and the provisional P3, reusing one pair of items that show moves and
 * hide only makes invisible.
 */
#include "workspace/scene/PreviewOverlay.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QPen>

PreviewOverlay::PreviewOverlay(QGraphicsScene *scene)
    : m_scene(scene)
{
}

void PreviewOverlay::show(QPointF p1, QPointF pointer, std::optional<QPointF> p3)
{
    // Both items are made together, so a non-null segment means that m_p3 exists too.
    if (!m_segment) {
        m_segment = new QGraphicsLineItem;
        m_segment->setPen(QPen(QColor(Qt::red), 1, Qt::DashLine));
        m_p3 = new QGraphicsEllipseItem(QRectF(-2.5, -2.5, 5, 5));
        m_p3->setPen(QPen(QColor(Qt::red), 1, Qt::SolidLine));
        for (QGraphicsItem *item :
             {static_cast<QGraphicsItem *>(m_segment), static_cast<QGraphicsItem *>(m_p3)}) {
            item->setAcceptedMouseButtons(Qt::NoButton);
            item->setZValue(999);
            m_scene->addItem(item);
        }
    }
    m_segment->setLine(QLineF(p1, pointer));
    m_segment->setVisible(true);
    m_shown = true;
    m_end = pointer;
    if (p3)
        m_p3->setPos(*p3);
    m_p3->setVisible(bool(p3));
}

void PreviewOverlay::hide()
{
    // m_shown becomes true only in show, after the items are made, so a hide before the first show
    // never reaches the null pointers below.
    if (!m_shown)
        return;
    m_shown = false;
    m_segment->setVisible(false);
    m_p3->setVisible(false);
}
