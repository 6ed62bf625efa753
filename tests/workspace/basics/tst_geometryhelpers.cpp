// Segment length, direction and the crossing of two lines (workspace/basics/GeometryHelpers).

#include "tests/support/TestSupport.h"
#include "workspace/basics/GeometryHelpers.h"

#include <cmath>
#include <limits>

// Qt Test runs a slot once for each row of the slot with the same name and _data, and QFETCH reads
// the row's values by column name. Several slots are named like the helper they test, so inside
// them the helper is called with a leading ::, or the name would find the slot.
class tst_GeometryHelpers : public QObject
{
    Q_OBJECT

private slots:
    void length_data();
    void length();
    void angle_data();
    void angle();
    void equalPoints();
    void crossing_data();
    void crossing();
    void crossingMeasures_data();
    void crossingMeasures();
    void sceneToGrid_data();
    void sceneToGrid();
    void wheelStep_data();
    void wheelStep();
    void laidLine_data();
    void laidLine();
};

// Expected values are floats, because the helper returns single precision and the rows are there
// to pin its rounding.
void tst_GeometryHelpers::length_data()
{
    QTest::addColumn<QLineF>("segment");
    QTest::addColumn<float>("expected");
    QTest::newRow("3-4-5") << QLineF(0, 0, 3, 4) << 5.0f;
    QTest::newRow("diagonal: sqrt(2) in single precision") << QLineF(0, 0, 1, 1) << float(std::sqrt(2.0));
    QTest::newRow("reversed, off the origin") << QLineF(13, -2, 10, 2) << 5.0f;
    // The nearest float to one third lies just above it, at about 0.33333334, while cutting off
    // the digits would give about 0.33333331.
    QTest::newRow("one third: rounded, not truncated") << QLineF(0, 0, 1.0 / 3, 0) << float(1.0 / 3);
}

void tst_GeometryHelpers::length()
{
    QFETCH(QLineF, segment);
    QFETCH(float, expected);
    const float got = lineLength(segment.x1(), segment.y1(), segment.x2(), segment.y2());
    // QCOMPARE allows floats a relative difference of about 1e-5. The comparison as doubles
    // further down allows about 1e-12, so that one settles which float came out.
    QCOMPARE(got, expected);
    // The caller that keeps the result in a double keeps the single-precision value.
    const double kept = got;
    QCOMPARE(kept, double(expected));
    if (segment == QLineF(0, 0, 1, 1)) {
        // The float's exact value written out. It differs from the double root of 2 from the
        // eighth decimal on, so a helper changed to return double precision fails here.
        QCOMPARE(kept, 1.41421353816986083984375);
        QVERIFY(kept != 1.4142135623730951);
    }
}

// Angles are in degrees and grow anticlockwise as seen on the screen. As y points down in the
// scene, up is a negative y, and (3, -4) gives the angle whose sine is 4/5, 53.13. The range
// excludes 0 and includes 360, which is why pointing right is 360.
void tst_GeometryHelpers::angle_data()
{
    QTest::addColumn<QPointF>("to"); // from (0, 0), scene coordinates (y down)
    QTest::addColumn<double>("expected");
    QTest::newRow("right: 360, not 0") << QPointF(10, 0) << 360.0;
    QTest::newRow("up") << QPointF(0, -10) << 90.0;
    QTest::newRow("left") << QPointF(-10, 0) << 180.0;
    QTest::newRow("down") << QPointF(0, 10) << 270.0;
    QTest::newRow("up right") << QPointF(10, -10) << 45.0;
    QTest::newRow("up left") << QPointF(-10, -10) << 135.0;
    QTest::newRow("down left") << QPointF(-10, 10) << 225.0;
    QTest::newRow("down right") << QPointF(10, 10) << 315.0;
    QTest::newRow("3, -4") << QPointF(3, -4) << 53.130102354155978;
    // Single precision cannot hold 100.2, so |dy / r| exceeds 1 by a rounding step: clamped.
    QTest::newRow("vertical 100.2 up") << QPointF(0, -100.2) << 90.0;
    QTest::newRow("vertical 100.2 down") << QPointF(0, 100.2) << 270.0;
}

void tst_GeometryHelpers::angle()
{
    QFETCH(QPointF, to);
    QFETCH(double, expected);
    const double a = lineAngle(0, 0, to.x(), to.y());
    // Asked first, so a NaN from an arc function given more than 1 is reported as such and not as
    // a mere wrong angle.
    QVERIFY2(std::isfinite(a), qPrintable(QString::number(a)));
    QVERIFY2(std::abs(a - expected) < 1e-5, qPrintable(QStringLiteral("%1 vs %2").arg(a).arg(expected)));
    // Checks the half-open range on every row, also where the expected value alone would tolerate
    // a result just above 360.
    QVERIFY(a > 0 && a <= 360);
    // Direction only: the same direction from elsewhere and at another length gives the same, up
    // to what the single-precision length costs near the vertical (about 0.01 degree).
    const double moved = lineAngle(-7, 12, -7 + 3 * to.x(), 12 + 3 * to.y());
    QVERIFY2(std::abs(moved - expected) < 0.02, qPrintable(QString::number(moved, 'g', 12)));
}

// Equal points: length 0 and NaN direction (0 / 0); the line item refuses a NaN angle (tested with
// the line item), so this value never reaches the scene.
void tst_GeometryHelpers::equalPoints()
{
    QCOMPARE(lineLength(4, 5, 4, 5), 0.0f);
    // NaN equals nothing, itself included, so it has to be asked for with isnan.
    QVERIFY(std::isnan(lineAngle(4, 5, 4, 5)));
}

// The two lines are taken as endless, a to b and c to d. Besides ordinary crossings the rows hold
// the cases that must give no point: directions that are parallel, a line whose two points
// coincide, and numbers too large to multiply.
void tst_GeometryHelpers::crossing_data()
{
    // a: last handle, b: first handle, c: P2, d: P1.
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QPointF>("c");
    QTest::addColumn<QPointF>("d");
    QTest::addColumn<bool>("crosses");
    QTest::addColumn<QPointF>("expected"); // null: only checked to lie on both lines
    QTest::newRow("handles (4, +-5), P1P2 along x")
            << QPointF(4, 5) << QPointF(4, -5) << QPointF(10, 0) << QPointF(0, 0) << true << QPointF(4, 0);
    QTest::newRow("same with the handles swapped")
            << QPointF(4, -5) << QPointF(4, 5) << QPointF(10, 0) << QPointF(0, 0) << true << QPointF(4, 0);
    // The handles' line is y = x + 1 and meets y = 0 at x = -1, outside both pairs of points. The
    // result must not be limited to the segments.
    QTest::newRow("crossing beyond both segments")
            << QPointF(1, 2) << QPointF(2, 3) << QPointF(10, 0) << QPointF(9, 0) << true << QPointF(-1, 0);
    // No round result to write down, so the expected point is left null and the check that it lies
    // on both lines decides.
    QTest::newRow("skew lines off the origin")
            << QPointF(-1029, -399) << QPointF(-700, -100) << QPointF(-600, -400) << QPointF(-900, -200)
            << true << QPointF();
    QTest::newRow("parallel") << QPointF(0, 1) << QPointF(10, 1) << QPointF(10, 0) << QPointF(0, 0) << false
                              << QPointF();
    QTest::newRow("same line") << QPointF(2, 0) << QPointF(5, 0) << QPointF(10, 0) << QPointF(0, 0) << false
                               << QPointF();
    // A line without direction makes the cross product of the two directions zero, just as
    // parallel lines do, so there is nothing to divide by.
    QTest::newRow("handles on one spot")
            << QPointF(3, 3) << QPointF(3, 3) << QPointF(10, 0) << QPointF(0, 0) << false << QPointF();
    QTest::newRow("P1 on P2") << QPointF(4, 5) << QPointF(4, -5) << QPointF(1, 1) << QPointF(1, 1) << false
                              << QPointF();
    // The directions are (2e300, 0) and (1e300, -1e300) up to sign. Their product passes the
    // largest double, about 1.8e308, and becomes infinite, so the helper must return nothing
    // rather than a point with infinite or NaN coordinates.
    QTest::newRow("overflow: not finite") << QPointF(1e300, 1e300) << QPointF(-1e300, 1e300)
                                          << QPointF(1e300, 0) << QPointF(0, 1e300) << false << QPointF();
}

void tst_GeometryHelpers::crossing()
{
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(QPointF, c);
    QFETCH(QPointF, d);
    QFETCH(bool, crosses);
    QFETCH(QPointF, expected);
    const std::optional<QPointF> p = lineCrossing(a, b, c, d);
    QCOMPARE(p.has_value(), crosses);
    if (!crosses)
        return;
    QVERIFY(std::isfinite(p->x()) && std::isfinite(p->y()));
    // A null point is (0, 0), so a row whose lines cross at the origin would skip this comparison
    // and be checked by the lines alone. Rows should therefore cross elsewhere.
    if (!expected.isNull()) {
        QVERIFY2(std::abs(p->x() - expected.x()) < 1e-9 && std::abs(p->y() - expected.y()) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2)").arg(p->x()).arg(p->y())));
    }
    // Whatever the expected point, the result lies on both lines (relative cross products).
    auto onLine = [](QPointF u, QPointF v, QPointF q) {
        const double cross = (v.x() - u.x()) * (q.y() - u.y()) - (v.y() - u.y()) * (q.x() - u.x());
        const double scale = QLineF(u, v).length() * (QLineF(u, q).length() + 1);
        return std::abs(cross) <= 1e-9 * scale;
    };
    QVERIFY(onLine(a, b, *p));
    QVERIFY(onLine(d, c, *p));
}

// t is the place of the crossing along P1 to P2: 0 at P1, 1 at P2, below 0 before and above 1
// beyond. Handles at x = 4 across a line from 0 to 10 give 0.4, at x = -5 they give -0.5. The
// angle is the acute one between the two lines.
void tst_GeometryHelpers::crossingMeasures_data()
{
    QTest::addColumn<QPointF>("h1");
    QTest::addColumn<QPointF>("h2");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<double>("t"); // NaN: no single crossing
    QTest::addColumn<double>("angle"); // NaN: a line without direction
    // The columns hold plain doubles, so NaN marks a value that must be absent.
    const double none = std::nan("");
    QTest::newRow("handles (4, +-5), P1P2 along x: t 0.4 at 90 degrees")
            << QPointF(4, -5) << QPointF(4, 5) << QPointF(0, 0) << QPointF(10, 0) << 0.4 << 90.0;
    QTest::newRow("the handles' order does not matter")
            << QPointF(4, 5) << QPointF(4, -5) << QPointF(0, 0) << QPointF(10, 0) << 0.4 << 90.0;
    QTest::newRow("P3 before P1: t negative")
            << QPointF(-5, -5) << QPointF(-5, 5) << QPointF(0, 0) << QPointF(10, 0) << -0.5 << 90.0;
    QTest::newRow("P3 beyond P2: t above 1")
            << QPointF(15, -5) << QPointF(15, 5) << QPointF(0, 0) << QPointF(10, 0) << 1.5 << 90.0;
    QTest::newRow("P3 on P2: t exactly 1")
            << QPointF(10, -5) << QPointF(10, 5) << QPointF(0, 0) << QPointF(10, 0) << 1.0 << 90.0;
    // The handles' line is y = 5 - x and meets y = 0 at x = 5, halfway. Read in the other
    // direction it makes 135 degrees with P1P2, which must come out as 45.
    QTest::newRow("45 degrees, obtuse side folded to acute")
            << QPointF(0, 5) << QPointF(10, -5) << QPointF(0, 0) << QPointF(10, 0) << 0.5 << 45.0;
    // The handles sit 10 either side of the origin and about 0.875 below and above the line, so
    // they cross it at the origin, the middle of -20 to 20.
    QTest::newRow("shallow: 5 degrees")
            << QPointF(-10, -10 * std::tan(5 * M_PI / 180)) << QPointF(10, 10 * std::tan(5 * M_PI / 180))
            << QPointF(-20, 0) << QPointF(20, 0) << 0.5 << 5.0;
    // The same four points as the skew row of crossing_data. The directions are (329, 299) and
    // (300, -200), their cross product is 155500, and t is 26900 / 155500, about 0.173.
    QTest::newRow("skew, off the origin")
            << QPointF(-1029, -399) << QPointF(-700, -100) << QPointF(-900, -200) << QPointF(-600, -400)
            << 0.1729903536977492 << 75.95508717527585;
    // Parallel lines have no t, yet both have a direction, so the angle is still defined and is 0.
    // With coinciding points, as in the last two rows, the angle is missing too.
    QTest::newRow("parallel") << QPointF(0, 1) << QPointF(10, 1) << QPointF(0, 0) << QPointF(10, 0) << none
                              << 0.0;
    QTest::newRow("same line") << QPointF(2, 0) << QPointF(5, 0) << QPointF(0, 0) << QPointF(10, 0) << none
                               << 0.0;
    QTest::newRow("handles on one spot")
            << QPointF(3, 3) << QPointF(3, 3) << QPointF(0, 0) << QPointF(10, 0) << none << none;
    QTest::newRow("P1 on P2") << QPointF(4, -5) << QPointF(4, 5) << QPointF(1, 1) << QPointF(1, 1) << none
                              << none;
}

// t and the angle against the table; the sensitivity against central differences of t, so the
// analytic gradient is checked by something that does not share its algebra.
void tst_GeometryHelpers::crossingMeasures()
{
    QFETCH(QPointF, h1);
    QFETCH(QPointF, h2);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(double, t);
    QFETCH(double, angle);

    const std::optional<double> got = crossingParameter(h1, h2, p1, p2);
    const std::optional<std::array<double, 4>> sensitivity = crossingSensitivity(h1, h2, p1, p2);
    const double a = crossingAngle(h1, h2, p1, p2);
    // A NaN expectation needs its own branch, as any comparison with NaN is false and the
    // tolerance check could not succeed.
    if (std::isnan(angle))
        QVERIFY2(std::isnan(a), qPrintable(QString::number(a)));
    else
        QVERIFY2(std::abs(a - angle) < 1e-9, qPrintable(QString::number(a, 'g', 17)));
    QCOMPARE(got.has_value(), !std::isnan(t));
    // Parameter and sensitivity must be present or absent together, so a caller who has one can
    // count on the other.
    QCOMPARE(sensitivity.has_value(), !std::isnan(t));
    if (std::isnan(t))
        return;
    QVERIFY2(std::abs(*got - t) < 1e-12, qPrintable(QString::number(*got, 'g', 17)));
    // P3 from t is the crossing of the Part's formula.
    const QPointF p3 = p1 + *got * (p2 - p1);
    // The arguments go in the order last handle, first handle, P2, P1, which crossing_data lists
    // as a to d. In the first row P3 is (0, 0) + 0.4 * (10, 0) = (4, 0). The tolerance below grows
    // with the distance from the origin, where doubles get coarser.
    const QPointF formula = *lineCrossing(h2, h1, p2, p1);
    QVERIFY(QLineF(p3, formula).length() < 1e-9 * (1 + QLineF(QPointF(), p3).length()));

    // The order h1, h2, p1, p2 is that of the sensitivity's four entries; the loop compares them
    // by index.
    std::array<QPointF, 4> points {h1, h2, p1, p2};
    // Small enough that the curvature of t hardly shows in a central difference, and large enough
    // that subtracting two nearly equal values of t keeps sufficient digits.
    const double step = 1e-4;
    for (int i = 0; i < 4; ++i) {
        // Moves one of the four points and works t out again. The dereference relies on the lines
        // still crossing after so small a shift, which holds as the shallowest row that gets here
        // has 5 degrees between them.
        auto tWith = [&](QPointF shift) {
            std::array<QPointF, 4> moved = points;
            moved[i] += shift;
            return *crossingParameter(moved[0], moved[1], moved[2], moved[3]);
        };
        const double dx = (tWith(QPointF(step, 0)) - tWith(QPointF(-step, 0))) / (2 * step);
        const double dy = (tWith(QPointF(0, step)) - tWith(QPointF(0, -step))) / (2 * step);
        // The sensitivity of a point is the length of t's gradient over its x and y, the change of
        // t per unit moved in the worst direction. In the first row these are 0.05 for each
        // handle, 0.06 for P1 and 0.04 for P2.
        const double numeric = std::hypot(dx, dy);
        // The added 1 makes the limit absolute for small sensitivities and relative for large
        // ones.
        QVERIFY2(
                std::abs(sensitivity->at(i) - numeric) <= 1e-6 * (1 + numeric),
                qPrintable(QStringLiteral("point %1: %2 vs %3").arg(i).arg(sensitivity->at(i)).arg(numeric)));
    }
}

// The conversion takes off the item's position and the mark's place in it, then divides by the
// spacing. The first mark lies at -1250 + 52.9087 = -1197.0913 and -700 + 59.8888 = -640.1112, the
// point that must become (0, 0).
void tst_GeometryHelpers::sceneToGrid_data()
{
    QTest::addColumn<QPointF>("scene");
    QTest::addColumn<QPointF>("expected");
    // The workspace's background: its item at (-1250, -700), the first mark at (52.9087, 59.8888)
    // of its pixels, 35 scene units per grid unit.
    QTest::newRow("on the first mark") << QPointF(-1197.0913, -640.1112) << QPointF(0, 0);
    QTest::newRow("one interval right") << QPointF(-1162.0913, -640.1112) << QPointF(1, 0);
    QTest::newRow("above the mark: negative y") << QPointF(-1197.0913, -675.1112) << QPointF(0, -1);
    // About (34.2026, 18.2889): grid coordinates keep their fraction and are not snapped to a
    // mark.
    QTest::newRow("scene origin") << QPointF(0, 0) << QPointF(1197.0913 / 35, 640.1112 / 35);
}

void tst_GeometryHelpers::sceneToGrid()
{
    QFETCH(QPointF, scene);
    QFETCH(QPointF, expected);
    // These constants are the ones the expected values in the rows were worked out from, so they
    // must change together.
    const QPointF got = ::sceneToGrid(scene, QPointF(-1250, -700), QPointF(52.9087, 59.8888), 35);
    QVERIFY2(std::abs(got.x() - expected.x()) < 1e-12 && std::abs(got.y() - expected.y()) < 1e-12,
             qPrintable(QStringLiteral("(%1, %2)").arg(got.x(), 0, 'g', 17).arg(got.y(), 0, 'g', 17)));
}

// Steps multiply the size. Up, up, down gives 1.1 * 1.1 * 0.9 = 1.089, so one step up and one down
// do not lead back to the start but to 0.99 of it.
void tst_GeometryHelpers::wheelStep_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<double>("scale");
    QTest::newRow("one up: 10 % larger") << QList<int> {1} << 1.1;
    QTest::newRow("one down: 10 % smaller") << QList<int> {-1} << 0.9;
    QTest::newRow("a delta of 0 counts as down") << QList<int> {0} << 0.9;
    QTest::newRow("up, up, down") << QList<int> {1, 1, -1} << 1.1 * 1.1 * 0.9;
}

void tst_GeometryHelpers::wheelStep()
{
    QFETCH(QList<int>, steps);
    QFETCH(double, scale);
    const QSizeF start(600, 400);
    QPointF pos(-762, -439); // scene
    QSizeF size = start;
    // Position and size are fed back in for the next step, so an error in keeping the centre would
    // add up over the row.
    for (int step : steps) {
        const WheelStep next = ::wheelStep(pos, size, step);
        pos = next.pos;
        size = next.size;
    }
    QVERIFY(std::abs(size.width() - 600 * scale) < 1e-9);
    QVERIFY(std::abs(size.height() - 400 * scale) < 1e-9);
    // The centre stays where it was.
    const QPointF centre = pos + QPointF(size.width() / 2, size.height() / 2);
    // The start's centre is (-462, -239). One step up makes 660 by 440, so the corner must move
    // from (-762, -439) to (-792, -459) for the centre to stay.
    QVERIFY(std::abs(centre.x() - (-762 + 300)) < 1e-9);
    QVERIFY(std::abs(centre.y() - (-439 + 200)) < 1e-9);
}

// The points are listed in the order in which the helper takes them, b before a. The rows cover a
// level, an upright and two slanting lines, as the angle is the part most easily got wrong.
void tst_GeometryHelpers::laidLine_data()
{
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QPointF>("a");
    QTest::newRow("to the right") << QPointF(0, 0) << QPointF(10, 0);
    QTest::newRow("straight down") << QPointF(4, -5) << QPointF(4, 5);
    QTest::newRow("up left, off the origin") << QPointF(-994.0913, -329.1112) << QPointF(-1200.5, -700.25);
    QTest::newRow("a long diagonal") << QPointF(-700, 300) << QPointF(900, -400);
}

void tst_GeometryHelpers::laidLine()
{
    QFETCH(QPointF, b);
    QFETCH(QPointF, a);
    const std::optional<LaidLine> line = ::laidLine(b, a);
    QVERIFY(line);
    const double length = lineLength(b.x(), b.y(), a.x(), a.y());
    // The line is a rectangle one unit wide and as long as the line, upright before it is turned.
    // Its length comes from lineLength, so it has that helper's single precision.
    QCOMPARE(line->rect, QRectF(0, 0, 1, length));
    QCOMPARE(line->centre, QPointF(0.5, length / 2));
    // The rectangle's long middle line, turned about the centre as the line item turns it, runs
    // from a to b, half a unit to the right (the centre sits half the width off the midpoint).
    const double r = line->angle * 3.141592653589793 / 180;
    // Turns a point about the centre and then moves it by the item's position, as a graphics item
    // does with its rotation origin. With y pointing down a positive angle turns clockwise on the
    // screen.
    auto toScene = [&](const QPointF &p) {
        const QPointF v = p - line->centre;
        return line->pos + line->centre
                + QPointF(std::cos(r) * v.x() - std::sin(r) * v.y(),
                          std::sin(r) * v.x() + std::cos(r) * v.y());
    };
    // An error in the angle moves the ends in proportion to their distance from the centre, so the
    // tolerance grows with the length but does not go below 1e-4.
    const double tolerance = 1e-4 * std::max(1.0, length);
    // Straight down, from b (4, -5) to a (4, 5), the length is 10 and the centre (0.5, 5).
    // Position (4, -5) with a half turn puts the rectangle's top at (4.5, 5), and taking off the
    // half unit gives a. The offset stays along the scene's x whatever the angle, so it is
    // subtracted after turning.
    const QPointF top = toScene(QPointF(0.5, 0)) - QPointF(0.5, 0);
    const QPointF bottom = toScene(QPointF(0.5, length)) - QPointF(0.5, 0);
    QVERIFY2(QLineF(top, a).length() < tolerance,
             qPrintable(QStringLiteral("%1, %2").arg(top.x()).arg(top.y())));
    QVERIFY2(QLineF(bottom, b).length() < tolerance,
             qPrintable(QStringLiteral("%1, %2").arg(bottom.x()).arg(bottom.y())));

    // No length or no direction: no line.
    QVERIFY(!::laidLine(b, b));
    // A NaN coordinate has to be refused here, before it can reach the rectangle or the angle.
    QVERIFY(!::laidLine(b, QPointF(std::nan(""), 0)));
}

TARNWICK_TEST_MAIN(tst_GeometryHelpers)
#include "tst_geometryhelpers.moc"
