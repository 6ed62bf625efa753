/*
 * Plane geometry for measuring with lines: lengths, angles, crossings, and the placing of pictures
 * and line items. The functions keep no state and pass points by value or reference. Degenerate
 * input, such as equal points or parallel lines, comes back as an empty optional or NaN, so
 * callers must test the result before using it. segmentHasDirection is the shared gate, built on
 * lineLength and lineAngle, that crossingAngle and laidLine apply first.
 */
#include "workspace/basics/GeometryHelpers.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.141592653589793;

// The z component of the 3D cross product: zero when the vectors are parallel or one is zero,
// which is how the callers detect lines without a single crossing.
double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double length(const QPointF &v)
{
    return std::hypot(v.x(), v.y());
}
} // namespace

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
    // asin knows only the vertical share, so a lies in [-90, 90] and the branches below pick the
    // quadrant. From (1,1) to (0,0) a is 45, and since the segment runs up and left the result is
    // 180 - 45 = 135.
    const double a = std::asin(q) * 180 / Pi;
    if (y1 > y2 && x2 > x1)
        return a;
    if (y1 > y2)
        return 180 - a;
    if (x1 > x2)
        return 180 - a;
    // Reached when the segment runs right, level or downwards: (0,0) to (1,1) has a = -45 and
    // gives 315, and a level one gives 360, not 0.
    return a + 360;
}

std::optional<QPointF> lineCrossing(QPointF a, QPointF b, QPointF c, QPointF d)
{
    // The determinant of the two directions. For (0,0)-(2,2) and (0,2)-(2,0) den is -8, k1 is 0
    // and k2 is -4, so x = y = -8 / -8 = 1.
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

bool segmentHasDirection(QPointF a, QPointF b)
{
    if (!isFinite(a) || !isFinite(b))
        return false;
    // In single precision a tiny length can round to 0 and a huge one overflow to infinity; both
    // are refused below.
    const float length = lineLength(a.x(), a.y(), b.x(), b.y());
    const double angle = lineAngle(a.x(), a.y(), b.x(), b.y());
    return std::isfinite(length) && length > 0 && std::isfinite(angle);
}

// With r = p2 - p1 and s = h2 - h1, t = cross(h1 - p1, s) / cross(r, s).
std::optional<double> crossingParameter(QPointF h1, QPointF h2, QPointF p1, QPointF p2)
{
    const QPointF r = p2 - p1;
    const QPointF s = h2 - h1;
    const double den = cross(r, s);
    if (den == 0 || !std::isfinite(den))
        return std::nullopt;
    // With p1 (0,0), p2 (4,0), h1 (1,-1) and h2 (1,1), den is 8 and the numerator 2, so t = 0.25.
    const double t = cross(h1 - p1, s) / den;
    if (!std::isfinite(t))
        return std::nullopt;
    return t;
}

double crossingAngle(QPointF h1, QPointF h2, QPointF p1, QPointF p2)
{
    const QPointF r = p2 - p1;
    const QPointF s = h2 - h1;
    if (!segmentHasDirection(p1, p2) || !segmentHasDirection(h1, h2))
        return std::nan("");
    // atan2 of |cross| and dot gives 0 to 180 without acos's trouble near parallel lines; the fold
    // below turns 120 into 60.
    const double a = std::atan2(std::abs(cross(r, s)), r.x() * s.x() + r.y() * s.y()) * 180 / Pi;
    return a > 90 ? 180 - a : a;
}

// t = N / D with N = cross(u, v), u = h1 - p1, v = h2 - p1, and D = cross(r, s). The gradient of
// cross(a, b) is (b.y, -b.x) in a and (-a.y, a.x) in b; the quotient rule does the rest.
std::optional<std::array<double, 4>> crossingSensitivity(QPointF h1, QPointF h2, QPointF p1, QPointF p2)
{
    const QPointF r = p2 - p1;
    const QPointF s = h2 - h1;
    const QPointF u = h1 - p1;
    const QPointF v = h2 - p1;
    const double den = cross(r, s);
    if (den == 0 || !std::isfinite(den))
        return std::nullopt;
    // The same t as in crossingParameter: v = u + s, so cross(u, v) equals cross(u, s).
    const double t = cross(u, v) / den;
    const QPointF dH1 = (QPointF(v.y(), -v.x()) - t * QPointF(r.y(), -r.x())) / den;
    const QPointF dH2 = (QPointF(-u.y(), u.x()) - t * QPointF(-r.y(), r.x())) / den;
    const QPointF dP1 = QPointF(-s.y(), s.x()) * ((1 - t) / den);
    // The factor t means p2 has no influence when the crossing lies at p1, just as 1 - t removes
    // p1's at p2.
    const QPointF dP2 = QPointF(s.y(), -s.x()) * (-t / den);
    const std::array<double, 4> result {length(dH1), length(dH2), length(dP1), length(dP2)};
    for (double g : result) {
        if (!std::isfinite(g))
            return std::nullopt;
    }
    return result;
}

QPointF sceneToGrid(QPointF scenePos, QPointF backgroundPos, QPointF originMark, double pitch)
{
    // Along one axis, scene 130 with background 10, mark 20 and pitch 50 gives 2.
    return QPointF((scenePos.x() - backgroundPos.x() - originMark.x()) / pitch,
                   (scenePos.y() - backgroundPos.y() - originMark.y()) / pitch);
}

WheelStep wheelStep(QPointF pos, QSizeF size, int step)
{
    const double w = size.width();
    const double h = size.height();
    // Moving the corner by half the growth holds the centre: position 0 and size 100 become -5 and
    // 110, still centred on 50. A step up and one down leave 0.99 of the size.
    if (step > 0)
        return {QPointF(pos.x() - 0.05 * w, pos.y() - 0.05 * h), QSizeF(1.1 * w, 1.1 * h)};
    return {QPointF(pos.x() + 0.05 * w, pos.y() + 0.05 * h), QSizeF(0.9 * w, 0.9 * h)};
}

std::optional<LaidLine> laidLine(QPointF b, QPointF a)
{
    if (!segmentHasDirection(b, a))
        return std::nullopt;
    // The length in single precision, as the line has always been laid.
    const double length = lineLength(b.x(), b.y(), a.x(), a.y());
    const double angle = lineAngle(b.x(), b.y(), a.x(), a.y());
    const QPointF m = QPolygonF(QVector<QPointF> {b, a}).boundingRect().center();
    LaidLine line;
    // The rectangle stands upright and Qt turns items clockwise for positive angles, so a segment
    // pointing up (90) needs no turn.
    line.angle = 90 - angle;
    // Half the length above the midpoint, so the unturned rectangle's middle is level with m.
    line.pos = QPointF(m.x(), m.y() - length / 2);
    line.rect = QRectF(0, 0, 1, length);
    line.centre = QPointF(line.rect.x() + line.rect.width() * 0.5, line.rect.y() + line.rect.height() * 0.5);
    return line;
}
