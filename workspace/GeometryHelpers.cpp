/*
 * Tests coordinates for NaN and infinity and computes lengths, angles and crossings without shared
 * state; undefined results come back as NaN or an empty optional.
 */
#include "GeometryHelpers.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.141592653589793;
}

bool isFinite(double v)
{
    return std::isfinite(v);
}

bool isFinite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool isFinite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
            && std::isfinite(r.height());
}

float lineLength(double x1, double y1, double x2, double y2)
{
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    return float(std::sqrt(dx * dx + dy * dy));
}

double lineAngle(double x1, double y1, double x2, double y2)
{
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    // The length is rounded to single precision on purpose: callers compare with lineLength.
    const double r = float(std::sqrt(dx * dx + dy * dy));
    // std::clamp passes NaN (equal points) through unchanged.
    const double q = std::clamp(dy / r, -1.0, 1.0);
    // asin covers only -90 to 90, so the branches choose the quadrant: (0,10) to (10,0) gives 45,
    // (10,10) to (0,0) 135, (10,0) to (0,10) 225.
    const double a = std::asin(q) * 180 / Pi;
    if (y1 > y2 && x2 > x1)
        return a;
    if (y1 > y2)
        return 180 - a;
    if (x1 > x2)
        return 180 - a;
    // A level segment pointing right has a = 0 and so yields 360, not 0.
    return a + 360;
}

std::optional<QPointF> lineCrossing(QPointF a, QPointF b, QPointF c, QPointF d)
{
    // Lines (0,0)-(10,10) and (0,10)-(10,0) give den = -200, k1 = 0 and k2 = -100, hence the
    // crossing (5,5).
    const double den = (a.x() - b.x()) * (c.y() - d.y()) - (a.y() - b.y()) * (c.x() - d.x());
    if (den == 0 || !std::isfinite(den))
        return std::nullopt;
    const double k1 = a.x() * b.y() - a.y() * b.x();
    const double k2 = c.x() * d.y() - c.y() * d.x();
    const double x = (k1 * (c.x() - d.x()) - (a.x() - b.x()) * k2) / den;
    const double y = (k1 * (c.y() - d.y()) - (a.y() - b.y()) * k2) / den;
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}
