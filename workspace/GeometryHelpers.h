#pragma once

#include <QPointF>
#include <QRectF>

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
