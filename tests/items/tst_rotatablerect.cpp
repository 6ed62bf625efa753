// The rotatable rectangle alone: zones and their order, the two edge-drag rules, the grip mark,
// and refusal of non-finite input. The picture's worked examples run through the picture item.

#include "items/RotatableRect.h"
#include "tests/support/TestSupport.h"

#include <cmath>
#include <limits>

namespace {

// Qt Test cases that build small rotatable rectangles and compare their answers with values worked
// out by hand. Most cases get their rectangle from make(), which sets size, angle and geometry in
// a fixed order, and then ask it for press modes, zones, outline corners or the grip centre.
// Table-driven slots take their input from the matching _data slot, one row at a time. Refusal
// cases copy the rectangle first and use sameState() to compare the copy with what is left after
// the refused call.
constexpr double Pi = 3.141592653589793;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Chooses between the two behaviour sets in make(), and is the first column of the tables that run
// the same geometry under both.
enum Kind { Picture, Line };

// Sets the rectangle before the angle, because the turn is made about the rotation centre read
// back from the rectangle just set. The results of setRect() and setAngle() are dropped, so pass
// finite values only: a refused step would go unnoticed here.
RotatableRect make(Kind kind, const QRectF &rect, double angle = 0)
{
    RotatableRect r(kind == Picture ? RotatableRect::pictureBehaviour() : RotatableRect::lineBehaviour());
    r.setRect(rect, true);
    r.setAngle(angle, r.rotationCentre());
    r.rebuild();
    return r;
}

// Absolute tolerance per axis, so it also works for coordinates at or near zero, where a relative
// one would be too strict. A NaN in either point makes the comparisons false, so it can never pass
// as near.
bool near(const QPointF &a, const QPointF &b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps;
}

QString str(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 12).arg(p.y(), 0, 'g', 12);
}

// Everything a caller can observe, to show that a refused step changed nothing.
bool sameState(const RotatableRect &a, const RotatableRect &b)
{
    using Z = RotatableRect::Zone;
    // The angle is compared exactly, and a NaN angle differs even from itself, so a rectangle that
    // took in NaN is reported as changed.
    if (a.rect() != b.rect() || a.angle() != b.angle() || a.rotationCentre() != b.rotationCentre()
        || a.outline() != b.outline() || a.boundingRect() != b.boundingRect())
        return false;
    // Each zone is compared both as a polygon and as a rectangle, so a change to just one of the
    // two forms is caught as well.
    for (Z z : {Z::Grip, Z::Inner, Z::Left, Z::Top, Z::Right, Z::Bottom}) {
        if (a.zonePolygon(z) != b.zonePolygon(z) || a.zoneRect(z) != b.zoneRect(z))
            return false;
    }
    return true;
}

} // namespace

// These declarations let the types be used as test table columns. They must stand at global scope
// and before the first addColumn() or QFETCH that uses the type, hence their place after the
// unnamed namespace closes.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(RotatableRect::DragMode)

class tst_RotatableRect : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these private slots as test cases and pairs each with its table by the _data
    // suffix, so a test and its table must be renamed together.
    void emptyBeforeFirstRect();
    void zones_data();
    void zones();
    void edgeDrag_data();
    void edgeDrag();
    void edgeDragRefused_data();
    void edgeDragRefused();
    void refusesNonFinite();
    void gripMark_data();
    void gripMark();
};

void tst_RotatableRect::emptyBeforeFirstRect()
{
    RotatableRect picture(RotatableRect::pictureBehaviour());
    QVERIFY(picture.outline().isEmpty());
    QCOMPARE(picture.boundingRect(), QRectF(-20, -20, 40, 40));
    // All three points lie inside the 40 x 40 bounding rectangle, yet none may start a drag while
    // there is no outline.
    for (const QPointF &p : {QPointF(0, 0), QPointF(5, 5), QPointF(-10, -10)})
        QCOMPARE(picture.pressMode(p), RotatableRect::DragNone);
    QVERIFY(!picture.edgeDrag(RotatableRect::DragLeft, QPointF(-50, 0)));

    RotatableRect line(RotatableRect::lineBehaviour());
    // A zero-sized rectangle still counts as set: it yields a closed outline of five points, the
    // first corner repeated, where the untouched picture above has none.
    line.setRect(QRectF(0, 0, 0, 0), true);
    QCOMPARE(line.outline().size(), 5);
    QCOMPARE(line.boundingRect(), QRectF(0, 0, 0, 0));
}

void tst_RotatableRect::zones_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("point"); // item coordinates
    QTest::addColumn<RotatableRect::DragMode>("pressMode");
    QTest::addColumn<int>("hoverZone"); // RotatableRect::Zone in the picture's hover order

    using M = RotatableRect;
    using Z = RotatableRect::Zone;
    const QRectF pic(0, 0, 200, 100);
    // Corner squares: top-left to the left strip, top-right to the top strip, bottom-left to the
    // bottom strip, bottom-right to none.
    QTest::newRow("picture top-left corner")
            << Picture << pic << 0.0 << QPointF(4, 4) << M::DragLeft << int(Z::Left);
    QTest::newRow("picture top-right corner")
            << Picture << pic << 0.0 << QPointF(196, 4) << M::DragTop << int(Z::Top);
    QTest::newRow("picture bottom-left corner")
            << Picture << pic << 0.0 << QPointF(4, 96) << M::DragBottom << int(Z::Bottom);
    QTest::newRow("picture right strip")
            << Picture << pic << 0.0 << QPointF(196, 50) << M::DragRight << int(Z::Right);
    // With width -200 the top edge runs from x = 200 back to x = 0, so its outward side flips and
    // the grip lies below the edge, at y = 20 instead of -20.
    QTest::newRow("picture grip below a negative width") << Picture << QRectF(200, 0, -200, 100) << 0.0
                                                         << QPointF(100, 20) << M::DragRotate << int(Z::Grip);
    // This is the right strip's point (196, 50), 96 from the centre (100, 50), turned by 30
    // degrees to about (183.14, 98).
    QTest::newRow("picture turned 30: strip follows")
            << Picture << pic << 30.0 << QPointF(100 + 96 * std::cos(Pi / 6), 50 + 96 * std::sin(Pi / 6))
            << M::DragRight << int(Z::Right);

    // The workspace's 1 x R line (R = 100): zones with negative widths still hold points.
    const QRectF line(0, 0, 1, 100);
    QTest::newRow("line middle: inner area of width -15")
            << Line << line << 0.0 << QPointF(0.5, 50) << M::DragMove << int(Z::Inner);
    QTest::newRow("line inner area left of the rectangle")
            << Line << line << 0.0 << QPointF(-6.5, 50) << M::DragMove << int(Z::Inner);
    QTest::newRow("line top: left strip")
            << Line << line << 0.0 << QPointF(4, 4) << M::DragLeft << int(Z::Left);
    QTest::newRow("line bottom: bottom strip of width -7")
            << Line << line << 0.0 << QPointF(-3, 96) << M::DragBottom << int(Z::Bottom);
    QTest::newRow("line bottom right of it: nothing")
            << Line << line << 0.0 << QPointF(0.5, 96) << M::DragNone << int(Z::None);
    // Same point, two orders: the picture tests the strips before the inner area on a press.
    QTest::newRow("picture order on the thin rectangle")
            << Picture << line << 0.0 << QPointF(4, 50) << M::DragLeft << int(Z::Inner);
    // The hover column stays Inner in both rows, since zones() always asks zoneAt() with the
    // picture's hover order; only the press result depends on the behaviour.
    QTest::newRow("line order on the thin rectangle")
            << Line << line << 0.0 << QPointF(4, 50) << M::DragMove << int(Z::Inner);
}

void tst_RotatableRect::zones()
{
    QFETCH(Kind, kind);
    QFETCH(QRectF, rect);
    QFETCH(double, angle);
    QFETCH(QPointF, point);
    QFETCH(RotatableRect::DragMode, pressMode);
    QFETCH(int, hoverZone);
    const RotatableRect r = make(kind, rect, angle);
    QCOMPARE(r.pressMode(point), pressMode);
    QCOMPARE(int(r.zoneAt(point, RotatableRect::pictureHoverOrder())), hoverZone);
}

void tst_RotatableRect::edgeDrag_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("angle");
    QTest::addColumn<RotatableRect::DragMode>("mode");
    QTest::addColumn<double>("pull"); // pointer distance outside the dragged edge's midpoint

    for (Kind kind : {Picture, Line}) {
        for (double angle : {0.0, 30.0, 90.0, 200.0}) {
            for (RotatableRect::DragMode mode : {RotatableRect::DragLeft, RotatableRect::DragTop,
                                                 RotatableRect::DragRight, RotatableRect::DragBottom}) {
                for (double pull : {30.0, -40.0}) {
                    QTest::addRow("%s, %g deg, mode %d, %s", kind == Picture ? "picture" : "line", angle,
                                  int(mode), pull > 0 ? "outwards" : "inwards")
                            << kind << angle << mode << pull;
                }
            }
        }
    }
}

// The picture grows about its centre (both edges move); the line keeps the opposite edge where it
// is on screen. Either way the rotation centre ends at the new rectangle's centre.
void tst_RotatableRect::edgeDrag()
{
    QFETCH(Kind, kind);
    QFETCH(double, angle);
    QFETCH(RotatableRect::DragMode, mode);
    QFETCH(double, pull);

    RotatableRect r = make(kind, QRectF(0, 0, 200, 100), angle);
    const QPolygonF before = r.outline();
    const QPointF centreBefore = r.rotationCentre();
    const bool horizontal = mode == RotatableRect::DragLeft || mode == RotatableRect::DragRight;
    const double extent = horizontal ? 200 : 100;

    // Dragged edge (a, b) and the opposite one (c, e), as outline corner indices.
    int a = 0, b = 3, c = 1, e = 2; // left edge P0 P3, opposite right edge P1 P2
    // The pairs are ordered so that a and c are joined by a side, as are b and e. The midpoints
    // then face each other squarely across the rectangle.
    if (mode == RotatableRect::DragRight) {
        a = 1, b = 2, c = 0, e = 3;
    } else if (mode == RotatableRect::DragTop) {
        a = 0, b = 1, c = 3, e = 2;
    } else if (mode == RotatableRect::DragBottom) {
        a = 3, b = 2, c = 0, e = 1;
    }
    const QPointF dragged = (before.at(a) + before.at(b)) / 2;
    const QPointF opposite = (before.at(c) + before.at(e)) / 2;
    // Dividing by the extent gives a unit vector, because the two midpoints are exactly that far
    // apart at any angle. For the left edge at 0 degrees it is (-1, 0), so a pull of 30 puts the
    // pointer at (-30, 50).
    const QPointF outward = (dragged - opposite) / extent;
    const QPointF m = dragged + outward * pull;
    QVERIFY(r.edgeDrag(mode, m));

    const double d = extent + pull;
    const QRectF after = r.rect();
    const double newExtent = horizontal ? after.width() : after.height();
    const double otherExtent = horizontal ? after.height() : after.width();
    QCOMPARE(otherExtent, horizontal ? 100.0 : 200.0);
    QCOMPARE(r.angle(), angle);
    QVERIFY(near(r.rotationCentre(), after.center()));
    // Ties the turned outline to the rotation centre: corners 0 and 2 are diagonal, so their
    // midpoint is the centre of the shape on screen.
    QVERIFY(near((r.outline().at(0) + r.outline().at(2)) / 2, r.rotationCentre()));
    const QPolygonF now = r.outline();
    if (kind == Picture) {
        // Left edge, pull 30: d is 230 and the width becomes 2 * 230 - 200 = 260, running from -30
        // to 230 about the unmoved centre x = 100.
        QVERIFY2(std::abs(newExtent - (2 * d - extent)) < 1e-9, qPrintable(QString::number(newExtent)));
        QVERIFY2(near(r.rotationCentre(), centreBefore), qPrintable(str(r.rotationCentre())));
        // The dragged edge sits at distance d from where the opposite edge was.
        QVERIFY(std::abs(QLineF(opposite, (now.at(a) + now.at(b)) / 2).length() - d) < 1e-9);
    } else {
        QVERIFY2(std::abs(newExtent - d) < 1e-9, qPrintable(QString::number(newExtent)));
        // The rotation centre moves with the new size, so the unturned rectangle has to shift for
        // the far edge to stay put. Right edge at 90 degrees, pull 30: the centre goes from (100,
        // 50) to (100, 65) and the rectangle becomes (-15, 15, 230, 100).
        QVERIFY2(near(now.at(c), before.at(c)) && near(now.at(e), before.at(e)),
                 qPrintable(str(now.at(c)) + str(before.at(c))));
        QVERIFY(near((now.at(a) + now.at(b)) / 2, m));
    }
}

void tst_RotatableRect::edgeDragRefused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<RotatableRect::DragMode>("mode");
    QTest::addColumn<QPointF>("pointer");
    const QRectF pic(0, 0, 200, 100);
    // The pointer is 50 from the right edge's middle, so growing about the centre would give a
    // width of 2 * 50 - 200 = -100.
    QTest::newRow("left drag nearer the top-right corner")
            << Picture << pic << RotatableRect::DragLeft << QPointF(150, 50);
    // Only 20 below the top edge, which would make the height 2 * 20 - 100 = -60.
    QTest::newRow("bottom drag above the centre line")
            << Picture << pic << RotatableRect::DragBottom << QPointF(100, 20);
    QTest::newRow("line: closer than 16 to the right edge's middle")
            << Line << QRectF(0, 0, 1, 100) << RotatableRect::DragLeft << QPointF(-5, 50);
    QTest::newRow("line: bottom drag 15 below the top")
            << Line << QRectF(0, 0, 1, 100) << RotatableRect::DragBottom << QPointF(0.5, 15);
    QTest::newRow("NaN pointer") << Line << pic << RotatableRect::DragRight << QPointF(NaN, 50);
    QTest::newRow("infinite pointer") << Picture << pic << RotatableRect::DragRight << QPointF(Inf, 50);
    // The pointer itself is finite, but doubling its distance passes the largest double, so
    // checking the input alone would not catch this row.
    QTest::newRow("pointer so far out the rectangle overflows")
            << Picture << pic << RotatableRect::DragRight << QPointF(1.7e308, 50);
    // The point would be a valid right-edge drag, so the mode alone causes the refusal.
    QTest::newRow("not an edge mode") << Line << pic << RotatableRect::DragMove << QPointF(300, 50);
}

void tst_RotatableRect::edgeDragRefused()
{
    QFETCH(Kind, kind);
    QFETCH(QRectF, rect);
    QFETCH(RotatableRect::DragMode, mode);
    QFETCH(QPointF, pointer);
    RotatableRect r = make(kind, rect);
    const RotatableRect before = r;
    QVERIFY(!r.edgeDrag(mode, pointer));
    QVERIFY(sameState(r, before));
}

void tst_RotatableRect::refusesNonFinite()
{
    // Starts at 30 degrees so that a refused call which reset the angle to zero would show up in
    // sameState().
    RotatableRect r = make(Line, QRectF(0, 0, 200, 100), 30);
    const RotatableRect before = r;
    QVERIFY(!r.setRect(QRectF(NaN, 0, 10, 10), true));
    QVERIFY(!r.setRect(QRectF(0, 0, Inf, 10), false));
    QVERIFY(!r.setAngle(NaN, QPointF(0, 0)));
    QVERIFY(!r.setAngle(45, QPointF(0, Inf)));
    QVERIFY(!r.rotateTo(QPointF(NaN, NaN)));
    QVERIFY(sameState(r, before));
    QCOMPARE(r.zoneAt(QPointF(NaN, 50), RotatableRect::pictureHoverOrder()), RotatableRect::Zone::None);
    QCOMPARE(r.pressMode(QPointF(NaN, NaN)), RotatableRect::DragNone);
    // The pointer on the rotation centre has no direction: atan2(0, 0) turns it upright.
    QVERIFY(r.rotateTo(r.rotationCentre()));
    QCOMPARE(r.angle(), 180.0);
    for (const QPointF &p : r.outline())
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
}

void tst_RotatableRect::gripMark_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("expected");
    // 200 x 100 about (100, 50): the grip sits 70 from the centre along the turned "up".
    auto alongNormal = [](double deg) {
        const double a = deg * Pi / 180;
        return QPointF(100 + 70 * std::sin(a), 50 - 70 * std::cos(a));
    };
    QTest::newRow("level") << 0.0 << QPointF(100, -20);
    QTest::newRow("90") << 90.0 << QPointF(170, 50);
    QTest::newRow("180: top edge level, reversed") << 180.0 << QPointF(100, 120);
    QTest::newRow("270") << 270.0 << QPointF(30, 50);
    QTest::newRow("30") << 30.0 << alongNormal(30);
    QTest::newRow("339") << 339.0 << alongNormal(339);
    // 0.2 degrees tilts the 200-wide top edge by 0.7: treated as level, straight up from its middle.
    const double a = 0.2 * Pi / 180;
    QTest::newRow("0.2: less than one unit, taken as level")
            << 0.2 << QPointF(100 + 50 * std::sin(a), 50 - 50 * std::cos(a) - 20);
}

void tst_RotatableRect::gripMark()
{
    QFETCH(double, angle);
    QFETCH(QPointF, expected);
    const RotatableRect r = make(Picture, QRectF(0, 0, 200, 100), angle);
    QVERIFY2(near(r.gripMarkCentre(), expected, 1e-9), qPrintable(str(r.gripMarkCentre())));
    // The mark is drawn over the grip zone (exactly, unless the edge was taken as level).
    const QPointF zoneCentre = r.zonePolygon(RotatableRect::Zone::Grip).boundingRect().center();
    // At 0.2 degrees the zone still follows the tilt while the mark goes straight up, which puts
    // them about 0.07 apart in x, hence the wider tolerance. The exact comparison works because
    // the table holds the same literal.
    QVERIFY(near(zoneCentre, r.gripMarkCentre(), angle == 0.2 ? 0.5 : 1e-9));
}

TARNWICK_TEST_MAIN(tst_RotatableRect)
#include "tst_rotatablerect.moc"
