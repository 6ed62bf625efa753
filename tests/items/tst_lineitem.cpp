// The line item: construction, angle and centre, the line as the workspace lays it, zones and
// drags through scene events, its signals, painting, and refusal of non-finite input.

#include "items/LineItem.h"
#include "items/PointItem.h"
#include "items/RotatableRect.h"
#include "items/SelectCircleItem.h"
#include "tests/items/PaintRecorder.h"
#include "tests/support/TestSupport.h"
#include "workspace/basics/GeometryHelpers.h"

#include <QGraphicsScene>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
using Path = QVector<QPointF>;

// Both differences must be strictly below eps. A NaN coordinate makes the comparison false, so a
// broken point never counts as near.
bool near(const QPointF &a, const QPointF &b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps;
}

QString str(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 10).arg(p.y(), 0, 'g', 10);
}

// As point picking lays a line from B to A (scene coordinates).
LineItem *layLine(const QPointF &b, const QPointF &a)
{
    // For B (0, 0) and A (100, 0) the length is 100 and the middle (50, 0), so the item goes to
    // (50, -50) and its 1 x 100 rectangle has its centre at (50.5, 0) in the scene. The
    // rectangle's top end then turns to A and its bottom end to B.
    const double length = lineLength(b.x(), b.y(), a.x(), a.y());
    const double angle = lineAngle(b.x(), b.y(), a.x(), a.y());
    const QPointF m = QPolygonF(QVector<QPointF> {b, a}).boundingRect().center();
    // The caller owns the item until it adds it to a scene.
    auto *line = new LineItem;
    line->setEditable(false);
    // The angle must come before setRect, which builds the outline from it. Passing true there
    // moves the rotation centre to the rectangle's own centre, replacing the one given here.
    line->setAngle(90 - angle, m);
    line->setPos(m.x(), m.y() - length / 2);
    line->setRect(QRectF(0, 0, 1, length), true);
    return line;
}

} // namespace

// Tests share no state: each builds its own line, and where events are needed its own scene, which
// deletes the items added to it. A function with a _data partner runs once for each row there.
class tst_LineItem : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void setAngleCentre_data();
    void setAngleCentre();
    void laidBetweenPoints_data();
    void laidBetweenPoints();
    void pressZones_data();
    void pressZones();
    void edgeDrags_data();
    void edgeDrags();
    void rotateByGrip();
    void pressesOnlyNearTheStroke_data();
    void pressesOnlyNearTheStroke();
    void handlesAndPointsAboveTheLine();
    void sceneFindsLineAfterDrag_data();
    void sceneFindsLineAfterDrag();
    void doubleClickComesFirst();
    void rightPressAndRelease_data();
    void rightPressAndRelease();
    void moveOnlyWhenEditable_data();
    void moveOnlyWhenEditable();
    void paint();
    void nonFiniteInputIgnored();
};

void tst_LineItem::construction()
{
    LineItem line;
    QVERIFY(!line.isEditable());
    QCOMPARE(line.flags(), QGraphicsItem::ItemIsSelectable);
    QVERIFY(line.acceptHoverEvents());
    QVERIFY(line.hasCursor());
    QCOMPARE(line.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(line.angle(), 0.0);
    QCOMPARE(line.rect(), QRectF(0, 0, 0, 0));
    QCOMPARE(line.rotationCentre(), QPointF(0, 0));
    // Even an empty rectangle gives five outline points, so code may index the corners without a
    // size check. Corners 0 to 3 are top left, top right, bottom right and bottom left of the
    // unturned rectangle.
    QCOMPARE(line.outline(), QPolygonF(QVector<QPointF>(5, QPointF(0, 0))));
    QCOMPARE(line.boundingRect(), QRectF(0, 0, 0, 0));
    QCOMPARE(line.dragMode(), 0);
    QCOMPARE(line.itemType(), 0);
    line.setEditable(true);
    QCOMPARE(line.flags(),
             QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsFocusable);
    // Locking does not bring back the constructed state: the focusable flag, absent at first,
    // stays once setEditable has been called.
    line.setEditable(false);
    QCOMPARE(line.flags(), QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable);
}

void tst_LineItem::setAngleCentre_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<QPointF>("expected");
    // Only the pair (-999, -999) stands for the rectangle's centre, here (20 + 10, 40 + 5) = (30,
    // 45). The next two rows make sure that a single -999 is taken literally.
    QTest::newRow("(-999, -999): the rectangle's centre") << QPointF(-999, -999) << QPointF(30, 45);
    QTest::newRow("(-999, 0) is an ordinary centre") << QPointF(-999, 0) << QPointF(-999, 0);
    QTest::newRow("(0, -999) too") << QPointF(0, -999) << QPointF(0, -999);
    QTest::newRow("any other point") << QPointF(10, 20) << QPointF(10, 20);
}

// setAngle stores angle and centre only; the outline follows at the next setRect.
void tst_LineItem::setAngleCentre()
{
    QFETCH(QPointF, centre);
    QFETCH(QPointF, expected);
    LineItem line;
    line.setRect(QRectF(20, 40, 20, 10), false);
    const QPolygonF before = line.outline();
    line.setAngle(90, centre);
    QCOMPARE(line.angle(), 90.0);
    QCOMPARE(line.rotationCentre(), expected);
    QCOMPARE(line.outline(), before);
    // Passing false keeps the centre set by setAngle, while true would move it to the rectangle's
    // centre.
    line.setRect(QRectF(20, 40, 20, 10), false);
    // P0 (20, 40) turned by 90 about the centre.
    const QPointF p0 = line.outline().first();
    // With y pointing down, a turn by 90 takes an offset (dx, dy) to (-dy, dx). About (30, 45) the
    // corner's offset is (-10, -5), which becomes (5, -10), so the corner lands on (35, 35).
    const QPointF want(expected.x() - (40 - expected.y()), expected.y() + (20 - expected.x()));
    QVERIFY2(near(p0, want, 1e-9), qPrintable(str(p0)));
}

void tst_LineItem::laidBetweenPoints_data()
{
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QPointF>("a");
    QTest::newRow("left to right") << QPointF(0, 0) << QPointF(100, 0);
    QTest::newRow("right to left") << QPointF(50, 20) << QPointF(-150, 20);
    QTest::newRow("downwards") << QPointF(3, -40) << QPointF(3, 60);
    QTest::newRow("vertical 100.2 up") << QPointF(0, 0) << QPointF(0, -100.2);
    QTest::newRow("diagonal between handles") << QPointF(-700.5, -300.25) << QPointF(-120, -380);
    QTest::newRow("steep") << QPointF(10, 10) << QPointF(11, 210);
}

// The long side runs from one end point to the other: the short edges' midpoints sit on B and A
// (shifted by half the width, 0.5, along x, as the line is placed from its rectangle's corner).
void tst_LineItem::laidBetweenPoints()
{
    QFETCH(QPointF, b);
    QFETCH(QPointF, a);
    QGraphicsScene scene;
    LineItem *line = layLine(b, a);
    scene.addItem(line);
    const QPolygonF o = line->outline();
    QCOMPARE(o.size(), 5);
    // Corners 0 and 1 bound the top short edge, which must lie at A; corners 2 and 3 bound the
    // bottom one, which must lie at B.
    const QPointF top = line->mapToScene((o.at(0) + o.at(1)) / 2);
    const QPointF bottom = line->mapToScene((o.at(2) + o.at(3)) / 2);
    const QPointF shift(0.5, 0);
    // The tolerance grows with the length because a small error in the angle moves the ends in
    // proportion to it. For a line of 100 it is about 0.01.
    const double eps = 1e-4 * (1 + QLineF(a, b).length());
    QVERIFY2(near(top, a + shift, eps), qPrintable(str(top)));
    QVERIFY2(near(bottom, b + shift, eps), qPrintable(str(bottom)));
    // Turning must not stretch the line, so its width stays 1 at any angle.
    QVERIFY(std::abs(QLineF(o.at(0), o.at(1)).length() - 1) < 1e-9);
    // The scene finds the line half way along.
    QVERIFY(scene.items(line->mapToScene(line->rotationCentre())).contains(line));
}

void tst_LineItem::pressZones_data()
{
    QTest::addColumn<QPointF>("at"); // item coordinates of the unturned 1 x 100 line at (0, 0)
    QTest::addColumn<int>("mode");
    // The modes seen in these tests are 0 for none, 1 for the left strip, 1 to 4 for edge drags, 6
    // for the inner area and 7 for the rotation grip.
    QTest::newRow("top end: left strip") << QPointF(0.5, 4) << 1;
    // The inner area is 16 narrower than the line, so 1 - 16 = -15. A press at x 0.5 must still
    // count as inside this inverted area.
    QTest::newRow("middle: inner area of width -15") << QPointF(0.5, 50) << 6;
    QTest::newRow("bottom end: no zone reaches x 0.5") << QPointF(0.5, 96) << 0;
}

void tst_LineItem::pressZones()
{
    QFETCH(QPointF, at);
    QFETCH(int, mode);
    QGraphicsScene scene;
    auto *line = new LineItem;
    line->setRect(QRectF(0, 0, 1, 100), true);
    scene.addItem(line);
    QSignalSpy moved(line, &LineItem::signal_OnItemMoved);
    TestSupport::sendSceneMouse(&scene, QEvent::GraphicsSceneMousePress, at, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(line->dragMode(), mode);
    // The line grabs the mouse in the third row too, where the press hits no zone and the mode
    // stays 0.
    QCOMPARE(scene.mouseGrabberItem(), line);
    // Not editable: a drag in the inner area does nothing.
    TestSupport::sendSceneMouse(&scene, QEvent::GraphicsSceneMouseMove, at + QPointF(0, 30), Qt::NoButton,
                                Qt::LeftButton, Qt::NoModifier, at);
    // Edge strips resize even a line that is not editable, so the rectangle is compared only for
    // presses outside the left strip. The position must hold in every row.
    if (mode != 1)
        QCOMPARE(line->rect(), QRectF(0, 0, 1, 100));
    QCOMPARE(line->pos(), QPointF(0, 0));
    QCOMPARE(moved.count(), 0);
}

void tst_LineItem::edgeDrags_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<Path>("path"); // item = scene coordinates
    QTest::addColumn<QRectF>("expected");
    QTest::addColumn<QVector<int>>("fixedCorners"); // outline corners that must not move
    const QRectF thin(0, 0, 1, 100);
    // A dragged edge is set by the straight distance from the middle of the opposite edge to the
    // pointer, not by the horizontal or vertical part alone. Here that is from (1, 50) to (-20,
    // 4), so the width is hypot(21, 46), about 50.57.
    const double d1 = std::hypot(21.0, 46.0);
    QTest::newRow("thin line: left strip widens from the right edge")
            << thin << Path {{0.5, 4}, {-20, 4}} << QRectF(1 - d1, 0, d1, 100) << QVector<int> {1, 2};
    // The last two points lie 11 and 15 from the right edge's middle at (1, 50). Both are under
    // 16, so the shape from the second point stays.
    QTest::newRow("thin line: within 16 of the right edge keeps the last shape")
            << thin << Path {{0.5, 4}, {-20, 4}, {-10, 50}, {-14, 50}} << QRectF(1 - d1, 0, d1, 100)
            << QVector<int> {1, 2};
    const QRectF wide(0, 0, 40, 100);
    // From the top edge's middle (20, 0) to the pointer (10, 150), about 150.33, which becomes the
    // height.
    const double d2 = std::hypot(10.0, 150.0);
    QTest::newRow("bottom strip sets the length from the top edge")
            << wide << Path {{10, 96}, {10, 150}} << QRectF(0, 0, 40, d2) << QVector<int> {0, 1};
    // The last point is 10 below the top edge's middle, too near to set a new length.
    QTest::newRow("bottom strip: nearer than 16 to the top keeps the last shape")
            << wide << Path {{10, 96}, {10, 150}, {20, 10}} << QRectF(0, 0, 40, d2) << QVector<int> {0, 1};
    QTest::newRow("right strip") << wide << Path {{36, 50}, {70, 50}} << QRectF(0, 0, 70, 100)
                                 << QVector<int> {0, 3};
    // The distance from the bottom edge's middle (20, 100) to (20, -30) is 130. The bottom edge
    // stays at 100, so the top moves to y -30.
    QTest::newRow("top strip") << wide << Path {{20, 4}, {20, -30}} << QRectF(0, -30, 40, 130)
                               << QVector<int> {2, 3};
    // The pointer ends 5 from the left edge's middle, and the width must stay 40 instead of
    // shrinking to 5.
    QTest::newRow("right strip pulled past the left corner's side: nothing")
            << wide << Path {{36, 50}, {5, 50}} << wide << QVector<int> {0, 1, 2, 3};
}

void tst_LineItem::edgeDrags()
{
    QFETCH(QRectF, rect);
    QFETCH(Path, path);
    QFETCH(QRectF, expected);
    QFETCH(QVector<int>, fixedCorners);
    QGraphicsScene scene;
    auto *line = new LineItem;
    // The line is neither turned nor moved, so item and scene coordinates agree and the expected
    // values can be read straight from the path.
    line->setRect(rect, true);
    scene.addItem(line);
    const QPolygonF before = line->outline();
    TestSupport::scenePathDrag(&scene, path);
    const QRectF got = line->rect();
    QVERIFY2(std::abs(got.x() - expected.x()) < 1e-9 && std::abs(got.y() - expected.y()) < 1e-9
                     && std::abs(got.width() - expected.width()) < 1e-9
                     && std::abs(got.height() - expected.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(got.x())
                                .arg(got.y())
                                .arg(got.width())
                                .arg(got.height())));
    // The edge opposite the dragged one must stay in place; a resize that moved both would pass a
    // check on size alone.
    for (int i : fixedCorners)
        QVERIFY2(near(line->outline().at(i), before.at(i)), qPrintable(QString::number(i)));
    // The centre has to follow the new rectangle, or a later turn would swing the line about its
    // old middle.
    QVERIFY(near(line->rotationCentre(), got.center()));
    // Edge and rotate drags leave their mode for the next press to replace.
    QVERIFY(line->dragMode() >= 1 && line->dragMode() <= 4);
}

void tst_LineItem::rotateByGrip()
{
    QGraphicsScene scene;
    auto *line = new LineItem;
    line->setRect(QRectF(0, 0, 200, 100), true);
    // Setting the angle leaves the outline unturned, so the same rectangle is set again to apply
    // it before the grip is looked up.
    line->setAngle(45, QPointF(LineItem::CurrentCentre, LineItem::CurrentCentre));
    line->setRect(QRectF(0, 0, 200, 100), true);
    scene.addItem(line);
    const QPointF grip = line->geometry().zonePolygon(RotatableRect::Zone::Grip).boundingRect().center();
    // The grip sits 70 from the centre (100, 50), that is 20 beyond the top edge at half height
    // 50. Turned by 45 it lies at about (149.5, 0.5).
    QVERIFY2(near(grip, QPointF(100 + 70 * std::sqrt(0.5), 50 - 70 * std::sqrt(0.5))), qPrintable(str(grip)));
    // The scene looks for items by their bounding rectangle, so a grip outside it could not be
    // pressed.
    QVERIFY(line->boundingRect().contains(grip));
    // The drag ends level with the centre and to its right. The grip points straight up at angle
    // 0, so this direction means 90.
    TestSupport::scenePathDrag(&scene, {grip, {180, 50}});
    QCOMPARE(line->angle(), 90.0);
    QCOMPARE(line->rotationCentre(), QPointF(100, 50));
    // The first corner's offset (-100, -50) turns by 90 into (50, -100), which from the centre
    // (100, 50) gives (150, -50). It shows that the drag rebuilt the outline and did not just
    // store the angle.
    QVERIFY(near(line->outline().first(), QPointF(150, -50)));
    QCOMPARE(line->dragMode(), 7);
}

void tst_LineItem::pressesOnlyNearTheStroke_data()
{
    QTest::addColumn<double>("along"); // from the first end towards the second, scene units
    QTest::addColumn<double>("aside"); // perpendicular distance from the line's axis
    QTest::addColumn<bool>("reached");
    // The line is about 447 long, so 220 is near its middle. The rows place the limit of reach
    // somewhere between 2.5 and 8 beside the axis without fixing it.
    QTest::newRow("on the stroke, mid-way") << 220.0 << 0.0 << true;
    QTest::newRow("2.5 beside the stroke") << 220.0 << 2.5 << true;
    QTest::newRow("2.5 beside, the other side") << 100.0 << -2.5 << true;
    QTest::newRow("8 beside the stroke") << 220.0 << 8.0 << false;
    QTest::newRow("60 beside, inside the bounding rectangle") << 220.0 << 60.0 << false;
    QTest::newRow("-60 beside, inside the bounding rectangle") << 300.0 << -60.0 << false;
}

// A slanted line's bounding rectangle is mostly empty: only the drawn stroke and a few units
// beside it take presses, so handles and pictures beneath get the rest.
void tst_LineItem::pressesOnlyNearTheStroke()
{
    QFETCH(double, along);
    QFETCH(double, aside);
    QFETCH(bool, reached);
    QGraphicsScene scene;
    const QPointF b(-100, -200), a(100, 200);
    LineItem *line = layLine(b, a);
    scene.addItem(line);
    const QPointF u = (a - b) / QLineF(b, a).length();
    // The drawn rectangle spans 0 to 1 across; its axis lies half a unit in.
    const QPointF axisOffset
            = (line->mapToScene(line->outline().at(1)) - line->mapToScene(line->outline().at(0))) / 2;
    const QPointF p = b + axisOffset + u * along + QPointF(-u.y(), u.x()) * aside;
    // Every point must lie inside the bounding rectangle. Otherwise a miss would prove only that
    // the point was far away, not that the narrower shape refused it.
    QVERIFY(line->sceneBoundingRect().contains(p));
    QCOMPARE(scene.items(p).contains(line), reached);
    TestSupport::sendSceneMouse(&scene, QEvent::GraphicsSceneMousePress, p, Qt::LeftButton, Qt::LeftButton);
    // The line is the only item, so a refused press leaves the scene without a grabber, and the
    // comparison gives false.
    QCOMPARE(scene.mouseGrabberItem() == line, reached);
}

// The workspace lays the reference line after the handles it joins: a press inside a handle still
// reaches the handle, and P3's point stays drawn above the line.
void tst_LineItem::handlesAndPointsAboveTheLine()
{
    QGraphicsScene scene;
    const QPointF b(-100, -200), a(100, 200);
    auto *first = new SelectCircleItem;
    first->setPos(b);
    scene.addItem(first);
    auto *second = new SelectCircleItem;
    second->setPos(a);
    scene.addItem(second);
    auto *point = new PointItem;
    scene.addItem(point);
    LineItem *line = layLine(b, a);
    scene.addItem(line);
    QSignalSpy lineClicks(line, &LineItem::signal_OnLineItemDoubleClick);
    QSignalSpy handleClicks(second, &SelectCircleItem::signal_OnItemDoubleClicked);
    const QRectF rect = line->rect();
    const QPointF u = (a - b) / QLineF(b, a).length();

    // Starts 3 units from the handle's centre along the line, where handle and line overlap. The
    // handle must move by the full 30 while the line keeps its rectangle and mode 0.
    TestSupport::scenePathDrag(&scene, {b + 3 * u, b + 3 * u + QPointF(30, 0)});
    QCOMPARE(first->pos(), b + QPointF(30, 0));
    QCOMPARE(line->rect(), rect);
    QCOMPARE(line->dragMode(), 0);
    TestSupport::sceneDoubleClick(&scene, a - 4 * u);
    QCOMPARE(handleClicks.count(), 1);
    QCOMPARE(lineClicks.count(), 0);
    // Items come topmost first. The point was added before the line, so insertion order alone
    // would put it below; it must be raised by other means. With value(0) an empty list gives null
    // and a failed comparison, not a crash.
    QCOMPARE(scene.items(QPointF(0, 0)).value(0), point);
}

void tst_LineItem::sceneFindsLineAfterDrag_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<Path>("path");
    QTest::addColumn<QPointF>("nowThere");
    // The new height is the distance from (20, 0) to (10, 400), about 400.1, so (20, 390) is now
    // near the bottom end but still inside.
    QTest::newRow("bottom strip pulled far")
            << QRectF(0, 0, 40, 100) << Path {{10, 96}, {10, 400}} << QPointF(20, 390);
    // The line moves by (300, 300) and covers x 300 to 340 and y 300 to 400, with (320, 350) at
    // its centre.
    QTest::newRow("editable, moved") << QRectF(0, 0, 40, 100) << Path {{20, 50}, {320, 350}}
                                     << QPointF(320, 350);
}

void tst_LineItem::sceneFindsLineAfterDrag()
{
    QFETCH(QRectF, rect);
    QFETCH(Path, path);
    QFETCH(QPointF, nowThere);
    // A fixed scene rectangle and a deep tree split the scene into small regions. An item that
    // changes its bounds without telling the scene first would stay filed under its old region,
    // and a lookup at the new place would miss it.
    QGraphicsScene scene(-1000, -1000, 2000, 2000);
    scene.setBspTreeDepth(10);
    auto *line = new LineItem;
    line->setEditable(true);
    line->setRect(rect, true);
    scene.addItem(line);
    QCoreApplication::processEvents();
    QVERIFY(scene.items(QPointF(20, 50)).contains(line));
    // Shows that the target is empty before the drag, so the last check cannot pass by chance.
    QVERIFY(!scene.items(nowThere).contains(line));
    TestSupport::scenePathDrag(&scene, path);
    QCoreApplication::processEvents();
    QVERIFY(scene.items(nowThere).contains(line));
}

// The double click is reported before the press handling runs for it (seen here with the right
// button, whose press in an edge strip has a signal of its own).
void tst_LineItem::doubleClickComesFirst()
{
    QGraphicsScene scene;
    auto *line = new LineItem;
    line->setRect(QRectF(0, 0, 40, 100), true);
    line->setPos(30, 40);
    scene.addItem(line);
    QStringList log;
    QPointF reported;
    // A failed QCOMPARE in a lambda marks the test as failed but returns only from the lambda, so
    // the test itself runs on.
    connect(line, &LineItem::signal_OnLineItemDoubleClick, this, [&](LineItem *item, QPointF p) {
        QCOMPARE(item, line);
        reported = p;
        log << QStringLiteral("double");
    });
    connect(line, &LineItem::signal_OnItemRightButtonSelected, this, [&](void *item) {
        QCOMPARE(item, static_cast<void *>(line));
        log << QStringLiteral("right");
    });
    connect(line, &LineItem::signal_OnItemSelected, this, [&](void *) { log << QStringLiteral("selected"); });
    TestSupport::sceneDoubleClick(&scene, QPointF(34, 90), Qt::RightButton);
    // The first click gives "right" on press and "selected" on release. The second press gives
    // "double" and then "right", and its release gives "selected".
    QCOMPARE(log, QStringList({"right", "selected", "double", "right", "selected"}));
    // The signal carries item coordinates: (34, 90) less the position (30, 40) is (4, 50), a point
    // in the left strip.
    QCOMPARE(reported, QPointF(4, 50));
}

void tst_LineItem::rightPressAndRelease_data()
{
    QTest::addColumn<QPointF>("at"); // item coordinates of a 40 x 100 line
    QTest::addColumn<bool>("inStrip");
    QTest::newRow("left strip") << QPointF(4, 50) << true;
    QTest::newRow("right strip") << QPointF(36, 50) << true;
    QTest::newRow("top strip") << QPointF(20, 4) << true;
    QTest::newRow("bottom strip") << QPointF(20, 96) << true;
    QTest::newRow("inner area") << QPointF(20, 50) << false;
    // The corner belongs to neither the right nor the bottom strip, although it is near both
    // edges, and so sends no signal.
    QTest::newRow("bottom-right corner square") << QPointF(37, 97) << false;
}

void tst_LineItem::rightPressAndRelease()
{
    QFETCH(QPointF, at);
    QFETCH(bool, inStrip);
    QGraphicsScene scene;
    auto *line = new LineItem;
    line->setRect(QRectF(0, 0, 40, 100), true);
    scene.addItem(line);
    QSignalSpy right(line, &LineItem::signal_OnItemRightButtonSelected);
    QSignalSpy selected(line, &LineItem::signal_OnItemSelected);
    TestSupport::sendSceneMouse(&scene, QEvent::GraphicsSceneMousePress, at, Qt::RightButton,
                                Qt::RightButton);
    QCOMPARE(right.count(), inStrip ? 1 : 0);
    // A right press starts no drag, even in a strip where the left button would resize.
    QCOMPARE(line->dragMode(), 0);
    TestSupport::sendSceneMouse(&scene, QEvent::GraphicsSceneMouseRelease, at, Qt::RightButton, Qt::NoButton,
                                Qt::NoModifier, at);
    // The selected signal is counted only after the release and follows the same zone rule as the
    // press.
    QCOMPARE(selected.count(), inStrip ? 1 : 0);
    if (inStrip)
        QCOMPARE(selected.first().first().value<void *>(), static_cast<void *>(line));
}

void tst_LineItem::moveOnlyWhenEditable_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("editable") << true;
    QTest::newRow("locked") << false;
}

void tst_LineItem::moveOnlyWhenEditable()
{
    QFETCH(bool, editable);
    QGraphicsScene scene;
    auto *line = new LineItem;
    line->setEditable(editable);
    line->setRect(QRectF(0, 0, 40, 100), true);
    line->setPos(10, 10);
    scene.addItem(line);
    QSignalSpy moved(line, &LineItem::signal_OnItemMoved);
    // The drag starts at item point (20, 50), in the inner area, and moves by (10, -5), (15, -3)
    // and (5, -4), in total (30, -12).
    TestSupport::scenePathDrag(&scene, {{30, 60}, {40, 55}, {55, 52}, {60, 48}});
    QCOMPARE(line->dragMode(), 0); // a move is cleared by its release
    if (!editable) {
        QCOMPARE(line->pos(), QPointF(10, 10));
        QCOMPARE(moved.count(), 0);
        return;
    }
    // The grabbed point stays under the pointer; the steps add up to the whole displacement.
    QCOMPARE(line->pos(), QPointF(40, -2));
    // One signal for each of the three moves, each carrying only its own step. A receiver that
    // shifts other items along must add the steps up, since no signal holds the total.
    QCOMPARE(moved.count(), 3);
    QPointF sum;
    for (const QList<QVariant> &args : moved) {
        QCOMPARE(args.at(0).value<void *>(), static_cast<void *>(line));
        sum += args.at(1).toPointF();
    }
    QCOMPARE(sum, QPointF(30, -12));
    QCOMPARE(moved.first().at(1).toPointF(), QPointF(10, -5));
}

void tst_LineItem::paint()
{
    LineItem line;
    // Set before the rectangle so that the outline being painted is already turned by 30.
    line.setAngle(30, QPointF(LineItem::CurrentCentre, LineItem::CurrentCentre));
    line.setRect(QRectF(0, 0, 1, 80), true);
    PaintRecorder rec;
    recordPaint(&line, rec);
    // A single operation is expected, and this check also guards the call to first() below against
    // an empty list.
    QCOMPARE(rec.all().size(), 1);
    const PaintOp op = rec.all().first();
    QCOMPARE(op.kind, PaintOp::Polygon);
    // The outline already holds the turned corners in item coordinates, so it must reach the
    // painter as it is; turning the painter as well would apply the angle twice.
    QCOMPARE(op.polygon, line.outline());
    QCOMPARE(op.pen.color(), QColor(Qt::red));
    QCOMPARE(op.pen.widthF(), 1.0);
    QCOMPARE(op.pen.style(), Qt::SolidLine);
    QCOMPARE(op.brush.style(), Qt::NoBrush);
}

// Equal end points give no direction (NaN); the line keeps a finite geometry.
void tst_LineItem::nonFiniteInputIgnored()
{
    QGraphicsScene scene;
    LineItem *line = layLine(QPointF(5, 7), QPointF(5, 7));
    scene.addItem(line);
    // The NaN angle from layLine was refused, so the line keeps its initial angle of 0, and its
    // rectangle has length 0.
    QCOMPARE(line->angle(), 0.0);
    for (const QPointF &p : line->outline())
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
    // Gives a known valid state that each of the four bad calls below must leave untouched.
    line->setRect(QRectF(0, 0, 1, 50), true);
    line->setAngle(NaN, QPointF(0, 0));
    // The angle is valid here and only the centre is not. The whole call must be dropped, or the
    // angle would read 20 below.
    line->setAngle(20, QPointF(NaN, 1));
    line->setRect(QRectF(0, NaN, 1, 50), true);
    line->setRect(QRectF(0, 0, std::numeric_limits<double>::infinity(), 50), false);
    QCOMPARE(line->angle(), 0.0);
    QCOMPARE(line->rect(), QRectF(0, 0, 1, 50));
    // The centre of the last valid rectangle, (1 / 2, 50 / 2). It shows that neither the bad
    // centre nor the bad rectangles left a partial change behind.
    QCOMPARE(line->rotationCentre(), QPointF(0.5, 25));
    QVERIFY(std::isfinite(line->sceneBoundingRect().width()));
}

TARNWICK_TEST_MAIN(tst_LineItem)
#include "tst_lineitem.moc"
