#include "MagnifiedPaint.h"

namespace {

// The painter of the magnified paint under way; paints run on the GUI thread only.
QPainter *activePainter = nullptr;

} // namespace

MagnifiedPaint::MagnifiedPaint(QPainter *painter)
    : m_previous(activePainter)
{
    activePainter = painter;
}

MagnifiedPaint::~MagnifiedPaint()
{
    activePainter = m_previous;
}

bool MagnifiedPaint::isMagnified(const QPainter *painter)
{
    return painter && painter == activePainter;
}
