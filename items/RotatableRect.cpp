/*
 * Keeps an upright rectangle, an angle and a rotation centre, and derives from them the turned
 * outline and the zone polygons that hit tests read. These derived shapes are cached by rebuild,
 * so a change of the three inputs shows only after it has run. A press goes through zoneAt to a
 * drag mode; later pointer positions go with that mode to dragStep, which works on a copy and
 * hands back the new geometry. Edge drags and turns end with the rotation centre on the
 * rectangle's own centre, which the next step builds on.
 */
#include "items/RotatableRect.h"

#include "workspace/basics/GeometryHelpers.h"

#include <cmath>

namespace {

constexpr double Pi = 3.141592653589793;

double dist(const QPointF &a, const QPointF &b)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

QPointF midpoint(const QPointF &a, const QPointF &b)
{
    return (a + b) / 2.0;
}

// Zone::None has index 0, so the zone arrays have seven slots for six real zones and rebuild
// leaves slot 0 empty.
int index(RotatableRect::Zone zone)
{
    return int(zone);
}

} // namespace

// Strips come before Inner, which matters once a side is under 16 and they overlap. At width 12,
// Left covers x to x + 8 and Inner, turned inside out, x + 4 to x + 8, so a press at x + 6
// resizes.
RotatableRect::Behaviour RotatableRect::pictureBehaviour()
{
    return {{Zone::Grip, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom, Zone::Inner},
            EdgeRule::Symmetric,
            20};
}

// Inner comes before the strips, so a press on a thin rectangle moves it. At height 0, Inner still
// spans y - 8 to y + 8, since its negative height is hit-tested like a positive one.
RotatableRect::Behaviour RotatableRect::lineBehaviour()
{
    return {{Zone::Grip, Zone::Inner, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom},
            EdgeRule::OppositeFixed,
            0};
}

RotatableRect::ZoneOrder RotatableRect::pictureHoverOrder()
{
    return {Zone::Grip, Zone::Inner, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom};
}

// Builds no outline or zones. Until the first setRect or rebuild, zoneAt finds nothing, edgeDrag
// refuses and gripMarkCentre returns the origin.
RotatableRect::RotatableRect(const Behaviour &behaviour)
    : m_behaviour(behaviour)
{
}

bool RotatableRect::setRect(const QRectF &rect, bool recentre)
{
    if (!isFinite(rect))
        return false;
    m_rect = rect;
    if (recentre)
        m_centre = QPointF(rect.x() + rect.width() * 0.5, rect.y() + rect.height() * 0.5);
    // Must come after the centre is set, because the polygons are turned about it.
    rebuild();
    return true;
}

// Until the rebuild, the outline and zones still show the old angle. A following setRect with
// recentre true replaces the centre given here.
bool RotatableRect::setAngle(double angle, const QPointF &centre)
{
    if (!isFinite(angle) || !isFinite(centre))
        return false;
    m_angle = angle;
    m_centre = centre;
    return true;
}

void RotatableRect::rebuild()
{
    const double x = m_rect.x();
    const double y = m_rect.y();
    const double w = m_rect.width();
    const double h = m_rect.height();
    const double s = StripWidth;

    // The strips share out the corners: top left goes to Left, top right to Top, bottom left to
    // Bottom. For 100 x 60 at the origin, Left is 8 x 52, Top is 92 x 8 from x = 8, and Inner is
    // 84 x 44.
    m_zoneRects[index(Zone::Inner)] = QRectF(x + s, y + s, w - 2 * s, h - 2 * s);
    m_zoneRects[index(Zone::Left)] = QRectF(x, y, s, h - s);
    m_zoneRects[index(Zone::Top)] = QRectF(x + s, y, w - s, s);
    // h - 16, not h - 8: the bottom-right corner square belongs to no zone.
    m_zoneRects[index(Zone::Right)] = QRectF(x + w - s, y + s, s, h - 2 * s);
    m_zoneRects[index(Zone::Bottom)] = QRectF(x, y + h - s, w - s, s);
    // Centred GripDistance outside the top edge's midpoint; below it when the width is not positive.
    const double mx = ((x + w) + x) * 0.5;
    const double gy = (x + w > x) ? y - GripDistance : y + GripDistance;
    m_zoneRects[index(Zone::Grip)] = QRectF(mx - GripSize / 2, gy - GripSize / 2, GripSize, GripSize);

    m_outline = rotatedPolygon(m_rect, m_centre, m_angle);
    for (Zone zone : {Zone::Inner, Zone::Left, Zone::Top, Zone::Right, Zone::Bottom, Zone::Grip})
        m_zonePolygons[index(zone)] = rotatedPolygon(m_zoneRects[index(zone)], m_centre, m_angle);
}

QRectF RotatableRect::rect() const
{
    return m_rect;
}

double RotatableRect::angle() const
{
    return m_angle;
}

QPointF RotatableRect::rotationCentre() const
{
    return m_centre;
}

QPolygonF RotatableRect::outline() const
{
    return m_outline;
}

QRectF RotatableRect::zoneRect(Zone zone) const
{
    return zone == Zone::None ? QRectF() : m_zoneRects[index(zone)];
}

QPolygonF RotatableRect::zonePolygon(Zone zone) const
{
    return zone == Zone::None ? QPolygonF() : m_zonePolygons[index(zone)];
}

// Measured on the turned outline, so it grows with the tilt: a 100 x 100 square at 45 degrees
// gives about 141 x 141 before the margin.
QRectF RotatableRect::boundingRect() const
{
    const double m = m_behaviour.boundsMargin;
    return m_outline.boundingRect().adjusted(-m, -m, m, m);
}

RotatableRect::Zone RotatableRect::zoneAt(const QPointF &p, const ZoneOrder &order) const
{
    if (!isFinite(p))
        return Zone::None;
    for (Zone zone : order) {
        if (m_zonePolygons[index(zone)].containsPoint(p, Qt::WindingFill))
            return zone;
    }
    return Zone::None;
}

RotatableRect::DragMode RotatableRect::pressMode(const QPointF &p) const
{
    return dragModeOf(zoneAt(p, m_behaviour.pressOrder));
}

RotatableRect::DragMode RotatableRect::dragModeOf(Zone zone)
{
    switch (zone) {
    case Zone::Grip:
        return DragRotate;
    case Zone::Inner:
        return DragMove;
    case Zone::Left:
        return DragLeft;
    case Zone::Top:
        return DragTop;
    case Zone::Right:
        return DragRight;
    case Zone::Bottom:
        return DragBottom;
    case Zone::None:
        break;
    }
    return DragNone;
}

bool RotatableRect::edgeDrag(DragMode mode, const QPointF &m)
{
    // The outline is empty before the first rebuild, and the corners read below would not exist.
    if (m_outline.size() < 4 || !isFinite(m))
        return false;
    const QPointF p0 = m_outline.at(0);
    const QPointF p1 = m_outline.at(1);
    const QPointF p2 = m_outline.at(2);
    const QPointF p3 = m_outline.at(3);

    // Reference midpoint of the edge opposite the dragged one, and the corner test that keeps the
    // pointer on the dragged edge's side of the line through the centre.
    QPointF opposite;
    bool sideOk = false;
    switch (mode) {
    case DragLeft:
        opposite = midpoint(p1, p2);
        sideOk = dist(m, p0) <= dist(m, p1);
        break;
    case DragTop:
        opposite = midpoint(p2, p3);
        sideOk = dist(m, p0) <= dist(m, p3);
        break;
    case DragRight:
        opposite = midpoint(p0, p3);
        sideOk = dist(m, p1) <= dist(m, p0);
        break;
    case DragBottom:
        opposite = midpoint(p0, p1);
        sideOk = dist(m, p3) <= dist(m, p0);
        break;
    default:
        return false;
    }
    // Straight-line distance to the midpoint, not to the edge's line, so sliding the pointer along
    // the dragged edge also changes the size.
    const double d = dist(m, opposite);
    // Written as a negated comparison so that a NaN distance is refused too. The side test also
    // keeps the symmetric size 2d - w from going negative: at w = 100 it holds d at 50 or more.
    if (!(d >= MinimumEdgeDistance) || !sideOk)
        return false;

    const double x = m_rect.x();
    const double y = m_rect.y();
    const double w = m_rect.width();
    const double h = m_rect.height();
    QRectF next = m_rect;
    const bool horizontal = (mode == DragLeft || mode == DragRight);
    if (m_behaviour.edgeRule == EdgeRule::Symmetric) {
        // Both edges move by the same amount: width' = 2d - w about the centre.
        if (horizontal) {
            // With x = 0, w = 100 and d = 120, the left edge goes to -20 and the right edge to
            // 120, giving width 140.
            const double left = x + ((x + w - d) - x);
            next = QRectF(left, y, (x + d) - left, h);
        } else {
            const double top = y + ((y + h - d) - y);
            next = QRectF(x, top, w, (y + d) - top);
        }
    } else {
        switch (mode) {
        case DragLeft: {
            // The right edge keeps its coordinate: with x = 0, w = 100 and d = 130, left becomes
            // -30 and the width 130.
            const double left = x + w - d;
            next = QRectF(left, y, (x + w) - left, h);
            break;
        }
        case DragTop: {
            const double top = y + h - d;
            next = QRectF(x, top, w, (y + h) - top);
            break;
        }
        case DragRight:
            next = QRectF(x, y, d, h);
            break;
        default:
            next = QRectF(x, y, w, d);
            break;
        }
    }
    if (!isFinite(next))
        return false;

    // Rebuild about the old centre so the new outline lands where it is seen, then move the
    // rectangle onto its own centre without changing that outline.
    RotatableRect trial = *this;
    trial.setRect(next, false);
    // Opposite corners of the turned outline average to its centre. Example: 100 x 100 at the
    // origin, turned 90 degrees, with its right edge dragged to d = 140. The upright centre (70,
    // 50) turns about (50, 50) to (50, 70), so the rectangle is stored from (-20, 20). Without
    // this shift, the next recentring would make the outline jump.
    const QPointF c = midpoint(trial.m_outline.at(0), trial.m_outline.at(2));
    const QRectF centred(c.x() - next.width() * 0.5, c.y() - next.height() * 0.5, next.width(),
                         next.height());
    // All work is done on the copy, so a refusal here leaves this object unchanged.
    if (!trial.setRect(centred, true))
        return false;
    *this = trial;
    return true;
}

bool RotatableRect::rotateTo(const QPointF &m)
{
    if (!isFinite(m))
        return false;
    const double dx = m.x() - m_centre.x();
    const double dy = m.y() - m_centre.y();
    // atan2(dx, dy): zero straight below the centre, so 180 - t is zero straight above it.
    const int t = int(std::atan2(dx, dy) * 180 / Pi);
    // The cast drops the fraction, so the angle is a whole number from 0 to 360. A pointer
    // straight to the right gives t = 90 and angle 90; straight to the left gives t = -90 and
    // angle 270.
    m_angle = 180 - t;
    setRect(m_rect, true);
    return true;
}

// Leaves the outline in place if the centre already matches; otherwise a turned outline shifts.
void RotatableRect::recentre()
{
    setRect(m_rect, true);
}

void RotatableRect::translate(const QPointF &offset)
{
    // Both sums are checked before either is stored, so rectangle and centre move together or not
    // at all.
    if (!isFinite(offset) || !isFinite(m_rect.translated(offset)) || !isFinite(m_centre + offset))
        return;
    m_rect.translate(offset);
    m_centre += offset;
    rebuild();
}

std::optional<RotatableRect::DragStep> RotatableRect::dragStep(DragMode mode, const QPointF &m,
                                                               const QPointF &pressPos) const
{
    // The step starts from a copy, so a refused step has no effect and the caller decides when to
    // adopt the result.
    DragStep step {*this, QPointF()};
    switch (mode) {
    case DragLeft:
    case DragTop:
    case DragRight:
    case DragBottom:
        if (!step.geometry.edgeDrag(mode, m))
            return std::nullopt;
        return step;
    case DragMove:
        // The press position is not advanced: the grabbed point stays under the pointer.
        step.moveBy = m - pressPos;
        if (!isFinite(step.moveBy))
            return std::nullopt;
        step.geometry.recentre();
        return step;
    case DragRotate:
        if (!step.geometry.rotateTo(m))
            return std::nullopt;
        return step;
    case DragNone:
        break;
    }
    return std::nullopt;
}

QPointF RotatableRect::gripMarkCentre() const
{
    if (m_outline.size() < 2)
        return QPointF();
    const QPointF p0 = m_outline.at(0);
    const QPointF p1 = m_outline.at(1);
    const QPointF mid = midpoint(p0, p1);
    const double dy = p1.y() - p0.y();
    // A top edge tilted by less than one unit counts as level.
    if (std::trunc(dy) == 0)
        return QPointF(mid.x(), p0.x() < p1.x() ? mid.y() - GripDistance : mid.y() + GripDistance);
    // Slope of the line perpendicular to the top edge. The level case has returned already, so dy
    // is at least 1 in size and the division is sound.
    const double s = (p0.x() - p1.x()) / dy;
    // The cosine gives the x share of a step of GripDistance along that perpendicular, and the
    // direction of the edge picks the outer side. For P0 (100, 0) and P1 (100, 100), s is 0 and
    // the grip centre is (120, 50).
    const double gx = p0.y() < p1.y() ? mid.x() + GripDistance * std::cos(std::atan(s))
                                      : mid.x() - GripDistance * std::cos(std::atan(s));
    return QPointF(gx, mid.y() + s * (gx - mid.x()));
}

// With y pointing down, a positive angle turns clockwise on screen: (10, 0) about the origin by 90
// degrees becomes (0, 10).
QPointF RotatableRect::rotatePoint(const QPointF &p, const QPointF &centre, double angleDegrees)
{
    const double a = angleDegrees * Pi / 180;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double px = p.x() - centre.x();
    const double py = p.y() - centre.y();
    return QPointF(centre.x() + c * px - s * py, centre.y() + s * px + c * py);
}

// The corner order is fixed: top left, top right, bottom right, bottom left as seen before the
// turn, then the first again to close the shape. edgeDrag and gripMarkCentre pick corners by these
// positions, so reordering them would break both.
QPolygonF RotatableRect::rotatedPolygon(const QRectF &r, const QPointF &centre, double angleDegrees)
{
    const double x = r.x();
    const double y = r.y();
    const double w = r.width();
    const double h = r.height();
    QPolygonF polygon;
    polygon.reserve(5);
    for (const QPointF &p :
         {QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h), QPointF(x, y)})
        polygon << rotatePoint(p, centre, angleDegrees);
    return polygon;
}
