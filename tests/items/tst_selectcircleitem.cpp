// The selection handle: rim test, resizing with its floor, moving and its signals, double click,
// hover cursors, painting, and a drag and double click through a real view.

#include "items/SelectCircleItem.h"
#include "tests/items/PaintRecorder.h"
#include "tests/support/TestSupport.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSignalSpy>

#include <cmath>

namespace {

using Path = QVector<QPointF>;

// A handle of radius 30 centred on the scene point (100, 100).
struct Fixture
{
    // The scene takes ownership in addItem(), so nothing here deletes the handle, and the pointer
    // stays good for as long as the fixture lives.
    Fixture()
    {
        handle = new SelectCircleItem;
        handle->setSize(60, 60);
        handle->setPos(100, 100);
        scene.addItem(handle);
    }
    QGraphicsScene scene;
    SelectCircleItem *handle;
};

} // namespace

// Drag mode reads 0 when idle, 1 after a rim press that resizes and 2 after a press that moves. A
// slot ending in _data fills the table for the slot of the same name, which Qt Test then runs once
// per row.
class tst_SelectCircleItem : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void rimPress_data();
    void rimPress();
    void resize();
    void move();
    void rightButton();
    void doubleClick();
    void movesAlone();
    void hoverCursor_data();
    void hoverCursor();
    void paint();
    void throughView();
};

void tst_SelectCircleItem::construction()
{
    SelectCircleItem handle;
    QCOMPARE(handle.size(), QSizeF(20, 20));
    QCOMPARE(handle.radius(), 10.0);
    // The new handle's radius of 10 lies below this floor, and so does the 15 that setSize(60, 30)
    // gives further down: the floor binds resizing with the mouse, not sizes set from code.
    QCOMPARE(handle.minimumRadius(), 20.0);
    QCOMPARE(handle.boundingRect(), QRectF(-10, -10, 20, 20));
    QCOMPARE(handle.dragMode(), 0);
    QVERIFY(handle.acceptHoverEvents());
    using G = QGraphicsItem;
    // Without ItemSendsGeometryChanges Qt would not tell the item about changes of its position
    // through itemChange().
    QCOMPARE(handle.flags(),
             G::ItemIsMovable | G::ItemIsFocusable | G::ItemIsSelectable | G::ItemSendsGeometryChanges);
    QCOMPARE(handle.itemType(), 0);
    // The radius is half the smaller side.
    handle.setSize(60, 30);
    QCOMPARE(handle.radius(), 15.0);
}

void tst_SelectCircleItem::rimPress_data()
{
    QTest::addColumn<QPointF>("at"); // item coordinates of the radius-30 handle
    QTest::addColumn<int>("mode");
    // The points are picked for whole-number distances from the centre: (15, 20) is 25 away, (-21,
    // 28) is 35, (10, 24) is 26 and (16, -30) is 34. With radius 30 and a tolerance of 5 the rim
    // is therefore the open band between 25 and 35; its two ends already count as a move.
    QTest::newRow("r - 5 exactly: a move") << QPointF(15, 20) << 2;
    QTest::newRow("r + 5 exactly: a move") << QPointF(-21, 28) << 2;
    QTest::newRow("r - 4: the rim") << QPointF(10, 24) << 1;
    QTest::newRow("r + 4: the rim") << QPointF(16, -30) << 1;
    QTest::newRow("just inside the rim") << QPointF(0, 29) << 1;
    QTest::newRow("centre") << QPointF(0, 0) << 2;
    QTest::newRow("corner of the square, r + 12") << QPointF(-29, -29) << 2;
}

void tst_SelectCircleItem::rimPress()
{
    QFETCH(QPointF, at);
    QFETCH(int, mode);
    Fixture f;
    QSignalSpy pressed(f.handle, &SelectCircleItem::signal_OnItemPressed);
    QCOMPARE(f.handle->isOnEdge(at, 5), mode == 1);
    // The handle is neither rotated nor scaled, so adding its position is enough to turn item
    // coordinates into scene coordinates.
    TestSupport::sendSceneMouse(&f.scene, QEvent::GraphicsSceneMousePress, at + f.handle->pos(),
                                Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(f.handle->dragMode(), mode);
    // Both kinds of press must be accepted, even at points outside the circle, or the scene would
    // send the following moves elsewhere.
    QCOMPARE(f.scene.mouseGrabberItem(), f.handle);
    // A move start is reported; a rim press is not.
    QCOMPARE(pressed.count(), mode == 2 ? 1 : 0);
    // The guard keeps first() from being called on the empty list that a rim press leaves. The
    // address is taken from the SelectCircleItem pointer, since another base part of the same
    // object may sit elsewhere.
    if (mode == 2)
        QCOMPARE(pressed.first().first().value<void *>(), static_cast<void *>(f.handle));
}

// A new handle (radius 10) jumps past the floor of 20 with its first accepted step; an inward drag
// stops at the last size above it. The centre stays put throughout.
void tst_SelectCircleItem::resize()
{
    // A fixed scene rectangle and tree depth keep the item index from being laid out anew during
    // the test, so the lookup at the end depends on what the handle itself reports.
    QGraphicsScene scene(-500, -500, 1000, 1000);
    scene.setBspTreeDepth(10);
    auto *handle = new SelectCircleItem;
    handle->setPos(100, 100);
    scene.addItem(handle);
    // The scene indexes new items lazily; running the event loop files the handle under its first,
    // small bounds before it grows.
    QCoreApplication::processEvents();
    QSignalSpy moved(handle, &SelectCircleItem::signal_OnItemMoved);
    QSignalSpy selected(handle, &SelectCircleItem::signal_OnItemSelected);
    const QPointF c(100, 100);
    using TestSupport::sendSceneMouse;
    // At distance 8 the press is 2 short of the radius of 10, well within the tolerance, so it
    // starts a resize.
    sendSceneMouse(&scene, QEvent::GraphicsSceneMousePress, c + QPointF(8, 0), Qt::LeftButton,
                   Qt::LeftButton);
    QCOMPARE(handle->dragMode(), 1);
    struct Step
    {
        QPointF to;
        double radius;
    };
    // The radius follows the pointer's distance from the centre, but only when that exceeds 20.
    // Distances 12 and 20 leave it at 10, 25 and 22 are taken, 18 and the second 20 leave it at
    // 22, and (-30, 40) is 50 away and is taken.
    for (const Step &s : {Step {{12, 0}, 10}, Step {{20, 0}, 10}, Step {{25, 0}, 25}, Step {{22, 0}, 22},
                          Step {{18, 0}, 22}, Step {{0, -20}, 22}, Step {{-30, 40}, 50}}) {
        sendSceneMouse(&scene, QEvent::GraphicsSceneMouseMove, c + s.to, Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier, c + QPointF(8, 0));
        QCOMPARE(handle->radius(), s.radius);
        // The bounds lie symmetrically about the item's origin, which is why the size can change
        // without touching pos().
        QCOMPARE(handle->boundingRect(), QRectF(-s.radius, -s.radius, 2 * s.radius, 2 * s.radius));
        QCOMPARE(handle->pos(), c);
    }
    sendSceneMouse(&scene, QEvent::GraphicsSceneMouseRelease, c + QPointF(-30, 40), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier, c + QPointF(8, 0));
    QCOMPARE(handle->dragMode(), 0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(selected.count(), 1);
    QCoreApplication::processEvents();
    // This point is 45 from the centre, outside the first radius of 10 and inside the last of 50.
    // The scene finds the handle there only if it announced each change of its bounds with
    // prepareGeometryChange().
    QVERIFY(scene.items(c + QPointF(45, 0)).contains(handle));
}

void tst_SelectCircleItem::move()
{
    Fixture f;
    QStringList order;
    QPointF sum;
    connect(f.handle, &SelectCircleItem::signal_OnItemMoved, this, [&](SelectCircleItem *h) {
        QCOMPARE(h, f.handle);
        order << QStringLiteral("moved");
    });
    connect(f.handle, &SelectCircleItem::signal_OnItemMove, this, [&](SelectCircleItem *h, QPointF delta) {
        QCOMPARE(h, f.handle);
        order << QStringLiteral("move");
        sum += delta;
    });
    QSignalSpy moveSpy(f.handle, &SelectCircleItem::signal_OnItemMove);
    QSignalSpy selected(f.handle, &SelectCircleItem::signal_OnItemSelected);
    // The press is 5 from the centre, far inside the rim, so it starts a move. Each of the three
    // later points yields one "moved" and then one "move", with steps (7, -4), (15, -5) and (8,
    // -3).
    TestSupport::scenePathDrag(&f.scene, {{103, 104}, {110, 100}, {125, 95}, {133, 92}});
    QCOMPARE(order, QStringList({"moved", "move", "moved", "move", "moved", "move"}));
    // The grabbed point stays under the pointer; the steps add up to the change of pos().
    QCOMPARE(f.handle->pos(), QPointF(130, 88));
    QCOMPARE(sum, QPointF(30, -12));
    QCOMPARE(moveSpy.at(0).at(1).toPointF(), QPointF(7, -4));
    QCOMPARE(moveSpy.at(1).at(1).toPointF(), QPointF(15, -5));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(f.handle->dragMode(), 0);
    // A move must leave the size alone, as a resize leaves the position alone.
    QCOMPARE(f.handle->radius(), 30.0);
}

void tst_SelectCircleItem::rightButton()
{
    Fixture f;
    QSignalSpy right(f.handle, &SelectCircleItem::signal_OnItemRightButtonSelected);
    QSignalSpy pressed(f.handle, &SelectCircleItem::signal_OnItemPressed);
    QSignalSpy moved(f.handle, &SelectCircleItem::signal_OnItemMoved);
    QSignalSpy selected(f.handle, &SelectCircleItem::signal_OnItemSelected);
    // A right press is reported by its own signal and starts no move, though the item is movable;
    // the release still reports the selection once.
    TestSupport::scenePathDrag(&f.scene, {{100, 100}, {120, 120}}, Qt::RightButton);
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.first().first().value<void *>(), static_cast<void *>(f.handle));
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(f.handle->pos(), QPointF(100, 100));
    QCOMPARE(f.handle->dragMode(), 0);
}

void tst_SelectCircleItem::doubleClick()
{
    Fixture f;
    QStringList log;
    // Starts at a value the signal must not deliver, so a handler that never ran cannot pass for a
    // centre of (0, 0).
    QPointF centre(1, 1);
    connect(f.handle, &SelectCircleItem::signal_OnItemPressed, this,
            [&](void *) { log << QStringLiteral("pressed"); });
    connect(f.handle, &SelectCircleItem::signal_OnItemSelected, this,
            [&](void *) { log << QStringLiteral("selected"); });
    connect(f.handle, &SelectCircleItem::signal_OnItemDoubleClicked, this,
            [&](SelectCircleItem *h, QPointF p) {
                QCOMPARE(h, f.handle);
                centre = p;
                log << QStringLiteral("double");
            });
    TestSupport::sceneDoubleClick(&f.scene, QPointF(108, 93));
    // The first click gives "pressed" and "selected". The double click event then goes through the
    // press handling before it reports itself, and the second release gives the last "selected".
    QCOMPARE(log, QStringList({"pressed", "selected", "pressed", "double", "selected"}));
    // The signal carries the handle's centre in item coordinates, not the clicked point, which was
    // (8, -7) from it.
    QCOMPARE(centre, QPointF(0, 0));
    QCOMPARE(f.handle->mapToScene(centre), QPointF(100, 100));
}

// The handle's own move does not take other selected items along.
void tst_SelectCircleItem::movesAlone()
{
    // Qt's default mouse move handling drags all selected movable items together. Had the handle
    // relied on it, the other one would end at (340, 310).
    Fixture f;
    auto *other = new SelectCircleItem;
    other->setPos(300, 300);
    f.scene.addItem(other);
    other->setSelected(true);
    f.handle->setSelected(true);
    TestSupport::scenePathDrag(&f.scene, {{100, 100}, {140, 110}});
    QCOMPARE(f.handle->pos(), QPointF(140, 110));
    QCOMPARE(other->pos(), QPointF(300, 300));
}

void tst_SelectCircleItem::hoverCursor_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<Qt::CursorShape>("cursor");
    // The point is 3 inside the radius of 30, so the same tolerance as for a press applies; (28,
    // 28) is nearly 40 away and beyond it.
    QTest::newRow("rim") << QPointF(27, 0) << Qt::CrossCursor;
    QTest::newRow("inside") << QPointF(5, 5) << Qt::ArrowCursor;
    QTest::newRow("square corner outside the rim") << QPointF(28, 28) << Qt::ArrowCursor;
}

void tst_SelectCircleItem::hoverCursor()
{
    QFETCH(QPointF, at);
    QFETCH(Qt::CursorShape, cursor);
    Fixture f;
    // The wait cursor is none of the expected shapes, so a match proves that the hover handling
    // set the cursor.
    f.handle->setCursor(Qt::WaitCursor);
    TestSupport::sendSceneHover(&f.scene, f.handle->pos() + at);
    QCOMPARE(f.handle->cursor().shape(), cursor);
    f.handle->setCursor(Qt::WaitCursor);
    // Hovering far from the handle makes it receive a leave event, which has to put the arrow
    // back.
    TestSupport::sendSceneHover(&f.scene, QPointF(400, 400));
    QCOMPARE(f.handle->cursor().shape(), Qt::ArrowCursor);
}

void tst_SelectCircleItem::paint()
{
    Fixture f;
    PaintRecorder rec;
    recordPaint(f.handle, rec);
    QCOMPARE(rec.all().size(), 2);
    const PaintOp circle = rec.all().at(0);
    const PaintOp dot = rec.all().at(1);
    QCOMPARE(circle.kind, PaintOp::Ellipse);
    QCOMPARE(circle.rect, QRectF(-30, -30, 60, 60));
    QCOMPARE(circle.pen.color(), QColor(Qt::red));
    QCOMPARE(circle.pen.widthF(), 1.0);
    // No fill, so that whatever lies beneath the handle stays visible.
    QCOMPARE(circle.brush.style(), Qt::NoBrush);
    QCOMPARE(dot.kind, PaintOp::Point);
    QCOMPARE(dot.point, QPointF(0, 0));
}

void tst_SelectCircleItem::throughView()
{
    // The view below is larger than the scene, so there is nothing to scroll and one viewport
    // pixel stays one scene unit during the drag.
    QGraphicsScene scene(0, 0, 400, 300);
    auto *handle = new SelectCircleItem;
    handle->setPos(100, 100);
    scene.addItem(handle);
    QGraphicsView view(&scene);
    view.resize(440, 340);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *vp = view.viewport();

    // A new handle of radius 10 leaves only distances up to 5 for a move. This point is about 2.2
    // from the centre; one nearer the circle would resize instead.
    const QPoint at = view.mapFromScene(QPointF(102, 101));
    TestSupport::sendViewportMouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // The steps are offsets from the press point, not from each other, so the handle ends 40 right
    // and 20 down.
    for (const QPoint &step : {QPoint(10, 0), QPoint(25, 10), QPoint(40, 20)})
        TestSupport::sendViewportMouse(vp, QEvent::MouseMove, at + step, Qt::NoButton, Qt::LeftButton);
    TestSupport::sendViewportMouse(vp, QEvent::MouseButtonRelease, at + QPoint(40, 20), Qt::LeftButton,
                                   Qt::NoButton);
    QCOMPARE(handle->pos(), QPointF(140, 120));

    QSignalSpy doubled(handle, &SelectCircleItem::signal_OnItemDoubleClicked);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, view.mapFromScene(QPointF(143, 118)));
    QCOMPARE(doubled.count(), 1);
    QCOMPARE(handle->mapToScene(doubled.first().at(1).toPointF()), QPointF(140, 120));
}

TARNWICK_TEST_MAIN(tst_SelectCircleItem)
#include "tst_selectcircleitem.moc"
