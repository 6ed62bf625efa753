#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

// Segment measures in scene coordinates (y down), shared by point picking and the handle.

// True when every coordinate is a finite number: geometry from a drag or a crossing is checked
// with these before it reaches an item or the scene.
bool isFinite(double v);
bool isFinite(const QPointF &p);
bool isFinite(const QRectF &r);

// Euclidean distance, computed in double and returned rounded to single precision.
float lineLength(double x1, double y1, double x2, double y2);

// Direction from the first to the second point in degrees, counter-clockwise as seen on screen,
// in (0, 360]. The asin quotient is clamped to [-1, 1] so a vertical segment whose length single
// precision cannot hold still gives 90 or 270. Two equal points give NaN (0 / 0), as the measure
// is undefined; the line item refuses a non-finite angle, so no NaN reaches the scene.
double lineAngle(double x1, double y1, double x2, double y2);

// Crossing of the infinite line through a and b with the infinite line through c and d (for the
// ratio: a the last handle, b the first handle, c = P2, d = P1). Nothing when the lines are
// parallel or a pair coincides (zero denominator), or the result is not finite.
std::optional<QPointF> lineCrossing(QPointF a, QPointF b, QPointF c, QPointF d);

// True when the segment from a to b has a length and a direction, so a line can be laid along it.
bool segmentHasDirection(QPointF a, QPointF b);

// Where the line through h1 and h2 crosses the line through p1 and p2, as the signed position t
// along p1 -> p2: the crossing is p1 + t (p2 - p1), 0 at p1, 1 at p2, negative before p1. The
// ratio |P1P3| / |P1P2| is |t|. Nothing when the lines have no single crossing.
std::optional<double> crossingParameter(QPointF h1, QPointF h2, QPointF p1, QPointF p2);

// The acute angle between the two lines in degrees, in [0, 90]; NaN when either has no direction.
double crossingAngle(QPointF h1, QPointF h2, QPointF p1, QPointF p2);

// How far t moves per scene unit that each point moves, in the worst direction: the lengths of
// t's gradients with respect to h1, h2, p1 and p2, in that order. Empty without a single crossing.
std::optional<std::array<double, 4>> crossingSensitivity(QPointF h1, QPointF h2, QPointF p1, QPointF p2);

// The workspace coordinate of a scene point: grid units from the grid's first mark, which lies at
// originMark (background image pixels) of the background item at backgroundPos (scene), pitch
// scene units per grid unit, y down.
QPointF sceneToGrid(QPointF scenePos, QPointF backgroundPos, QPointF originMark, double pitch);

// One wheel step on a picture: 10 % larger (step > 0) or smaller about its centre. pos is the
// item's position (scene), size its rectangle's size; the rectangle stays at the item origin.
struct WheelStep
{
    QPointF pos;
    QSizeF size;
};
WheelStep wheelStep(QPointF pos, QSizeF size, int step);

// A line item laid along the segment from b to a (scene): a rectangle 1 wide and as long as the
// segment (item coordinates), turned about its own centre by angle degrees so that its long side
// lies along b -> a, at pos. Nothing when the segment has no length or direction.
struct LaidLine
{
    QPointF pos;
    QRectF rect;
    double angle = 0;
    QPointF centre;
};
std::optional<LaidLine> laidLine(QPointF b, QPointF a);
