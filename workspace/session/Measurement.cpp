/*
 * Holds a measurement as a state machine and works out its ratio. Picks carry the state forward
 * step by step to P2; from then on settle chooses between Done and Closed whenever a position
 * changes. The crossing is not stored but evaluated from the positions at each request, so it
 * cannot lag behind a correction. Positions are checked to be finite before they are kept, and a
 * refused call leaves the measurement as it was.
 */
#include "workspace/session/Measurement.h"

#include "workspace/basics/GeometryHelpers.h"

#include <algorithm>
#include <cmath>

namespace {
bool same(const QPointF &a, const QPointF &b)
{
    return a.x() == b.x() && a.y() == b.y();
}
} // namespace

bool Measurement::Landmark::operator==(const Landmark &o) const
{
    return picture == o.picture && same(pos, o.pos) && diameter == o.diameter;
}

bool Measurement::Point::operator==(const Point &o) const
{
    return picture == o.picture && same(pos, o.pos);
}

double Measurement::Crossing::ratioChangePerPixel(double sceneUnitsPerPixel) const
{
    // The ratio is |t|, so it changes by no more than t does. With a largest sensitivity of 0.004,
    // a pixel of 2 scene units gives 0.008, within SensitivityLimit; one of 3 gives 0.012 and
    // raises Sensitive.
    return *std::max_element(sensitivity.begin(), sensitivity.end()) * sceneUnitsPerPixel;
}

Measurement::Warnings Measurement::Crossing::warnings(double sceneUnitsPerPixel) const
{
    // P3 exactly on P1 or P2 (t of 0 or 1) raises neither of the first two. Flags add up: t = 1.2
    // at 8 degrees gives BeyondP2 and ShallowCrossing.
    Warnings w;
    if (t < 0)
        w |= BeforeP1;
    if (t > 1)
        w |= BeyondP2;
    if (angle < ShallowAngle)
        w |= ShallowCrossing;
    if (ratioChangePerPixel(sceneUnitsPerPixel) > SensitivityLimit)
        w |= Sensitive;
    return w;
}

std::optional<Measurement::Crossing> Measurement::evaluate(QPointF first, QPointF last, QPointF p1,
                                                           QPointF p2)
{
    // P3 and the ratio by the workspace's own formula (the last landmark first), so the number
    // shown is the one it has always shown; t, the angle and the sensitivity come beside it.
    const std::optional<QPointF> p3 = lineCrossing(last, first, p2, p1);
    const std::optional<double> t = crossingParameter(first, last, p1, p2);
    const std::optional<std::array<double, 4>> sensitivity = crossingSensitivity(first, last, p1, p2);
    if (!p3 || !t || !sensitivity)
        return std::nullopt;
    // With landmarks (5, -5) and (5, 5), P1 (0, 0) and P2 (10, 0), P3 is (5, 0) and the ratio 5 /
    // 10 = 0.5. Landmarks at x = -5 give 0.5 as well; only t, then -0.5, tells the sides apart.
    const double d13
            = std::sqrt((p1.x() - p3->x()) * (p1.x() - p3->x()) + (p1.y() - p3->y()) * (p1.y() - p3->y()));
    const double d12
            = std::sqrt((p1.x() - p2.x()) * (p1.x() - p2.x()) + (p1.y() - p2.y()) * (p1.y() - p2.y()));
    const double ratio = d13 / d12;
    const double angle = crossingAngle(first, last, p1, p2);
    // Catches a zero d12 and squares that overflow at very large coordinates.
    if (!std::isfinite(ratio) || !std::isfinite(angle))
        return std::nullopt;
    Crossing c;
    c.p3 = *p3;
    c.t = *t;
    c.ratio = ratio;
    c.angle = angle;
    c.sensitivity = *sensitivity;
    return c;
}

Measurement::State Measurement::state() const
{
    return m_state;
}

Measurement::Refusal Measurement::refusal() const
{
    return m_refusal;
}

bool Measurement::placeLandmark(int picture, QPointF pos)
{
    if ((m_state != State::NoLandmark && m_state != State::OneLandmark) || picture < 0 || !isFinite(pos))
        return false;
    m_landmarks.insert(picture, Landmark {picture, pos, HandleDiameter});
    // Picking again on the same picture replaces its landmark, so the size stays 1 and so does the
    // state. Two landmarks are therefore on two different pictures.
    m_state = m_landmarks.size() == 1 ? State::OneLandmark : State::TwoLandmarks;
    return true;
}

bool Measurement::layReferenceLine()
{
    // first and last go by picture index, not by the order of picking.
    if (m_state != State::TwoLandmarks
        || !segmentHasDirection(m_landmarks.first().pos, m_landmarks.last().pos))
        return false;
    m_state = State::LineLaid;
    return true;
}

bool Measurement::placePoint(int picture, QPointF pos)
{
    if (!isFinite(pos))
        return false;
    if (m_state == State::LineLaid) {
        m_points[0] = Point {picture, pos};
        m_state = State::P1Placed;
        return true;
    }
    if (m_state == State::P1Placed) {
        m_points[1] = Point {picture, pos};
        // Set before settle, which does nothing outside Done and Closed and may turn this into
        // Closed at once.
        m_state = State::Done;
        settle();
        return true;
    }
    return false;
}

bool Measurement::moveLandmark(int picture, QPointF pos)
{
    auto it = m_landmarks.find(picture);
    if (it == m_landmarks.end() || !isFinite(pos) || same(it->pos, pos))
        return false;
    it->pos = pos;
    // Needed even though P1 and P2 stay put: turning the reference line can make or lose the
    // crossing.
    settle();
    return true;
}

bool Measurement::setLandmarkDiameter(int picture, double diameter)
{
    auto it = m_landmarks.find(picture);
    if (it == m_landmarks.end() || !std::isfinite(diameter) || it->diameter == diameter)
        return false;
    it->diameter = diameter;
    return true;
}

bool Measurement::movePoint(int which, QPointF pos, int picture)
{
    const bool hasP1 = m_state == State::P1Placed || m_state == State::Done || m_state == State::Closed;
    const bool hasP2 = m_state == State::Done || m_state == State::Closed;
    if (which < 0 || which > 1 || (which == 0 && !hasP1) || (which == 1 && !hasP2) || !isFinite(pos))
        return false;
    const Point moved {picture, pos};
    // The picture counts too: the same spot on another picture is a change and returns true.
    if (m_points[which] == moved)
        return false;
    m_points[which] = moved;
    settle();
    return true;
}

void Measurement::clear()
{
    *this = Measurement();
}

const QMap<int, Measurement::Landmark> &Measurement::landmarks() const
{
    return m_landmarks;
}

std::optional<Measurement::Point> Measurement::p1() const
{
    if (m_state == State::P1Placed || m_state == State::Done || m_state == State::Closed)
        return m_points[0];
    return std::nullopt;
}

std::optional<Measurement::Point> Measurement::p2() const
{
    if (m_state == State::Done || m_state == State::Closed)
        return m_points[1];
    return std::nullopt;
}

std::optional<Measurement::Crossing> Measurement::crossing() const
{
    if (m_state != State::Done)
        return std::nullopt;
    return evaluate(m_landmarks.first().pos, m_landmarks.last().pos, m_points[0].pos, m_points[1].pos);
}

std::optional<Measurement::Crossing> Measurement::preview(QPointF pointer) const
{
    // The pointer stands in for P2 and nothing is stored. On P1 itself it gives no direction,
    // hence no preview.
    if (m_state != State::P1Placed || !isFinite(pointer) || !segmentHasDirection(m_points[0].pos, pointer))
        return std::nullopt;
    return evaluate(m_landmarks.first().pos, m_landmarks.last().pos, m_points[0].pos, pointer);
}

bool Measurement::operator==(const Measurement &o) const
{
    return m_state == o.m_state && m_refusal == o.m_refusal && m_landmarks == o.m_landmarks
            && m_points == o.m_points;
}

// After P2, whether the points give a ratio decides between Done and Closed, on every change.
void Measurement::settle()
{
    if (m_state != State::Done && m_state != State::Closed)
        return;
    // Tested before the crossing: P1 on P2 has no ratio either, and would otherwise be reported as
    // NoCrossing.
    if (!segmentHasDirection(m_points[0].pos, m_points[1].pos)) {
        m_state = State::Closed;
        m_refusal = Refusal::SamePoint;
    } else if (!evaluate(m_landmarks.first().pos, m_landmarks.last().pos, m_points[0].pos, m_points[1].pos)) {
        m_state = State::Closed;
        m_refusal = Refusal::NoCrossing;
    } else {
        // Also the way back from Closed, where the old refusal has to be cleared.
        m_state = State::Done;
        m_refusal = Refusal::None;
    }
}
