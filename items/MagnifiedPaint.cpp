/*
 * Keeps the current magnified paint in one file-wide pointer, so that items can ask about their
 * painter from paint() without being handed the object.
 */
#include "items/MagnifiedPaint.h"

#include <algorithm>

namespace {

// The magnified paint under way; paints run on the GUI thread only.
MagnifiedPaint *active = nullptr;

} // namespace

MagnifiedPaint::MagnifiedPaint(QPainter *painter, std::vector<const QGraphicsItem *> hidden, double markScale)
    : m_painter(painter)
    , m_hidden(std::move(hidden))
    , m_markScale(markScale > 0 ? markScale : 1)
    , m_previous(active)
{
    active = this;
}

MagnifiedPaint::~MagnifiedPaint()
{
    // Puts back the paint that was active before, so these objects must be destroyed in reverse
    // order of creation.
    active = m_previous;
}

bool MagnifiedPaint::isMagnified(const QPainter *painter)
{
    return painter && active && painter == active->m_painter;
}

bool MagnifiedPaint::isHidden(const QPainter *painter, const QGraphicsItem *item)
{
    // The first test also rules out a null active, which the search would read through.
    return isMagnified(painter)
            && std::find(active->m_hidden.begin(), active->m_hidden.end(), item) != active->m_hidden.end();
}

double MagnifiedPaint::markScale(const QPainter *painter)
{
    return isMagnified(painter) ? active->m_markScale : 1;
}
