#include "items/LineItem.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/session/Measurement.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUndoStack>

#include <cmath>

using namespace WorkspaceTest;

// Point picking and the ratio, driven by double clicks on the view's viewport (integer scene
// points at zoom 1) or, where exact fractional positions matter, by scene events.
class tst_OpertaionFramePicking : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_images; // three 3000 x 2000 JPEGs: pictures of 600 x 400

    // Three pictures; for picks near the scene origin, picture 2 is moved to cover the band
    // above y = 0 and picture 3 the band below y = 20 (between them lies bare grid).
    struct Fixture : Workspace
    {
        explicit Fixture(const QStringList &images, bool aroundOrigin = true)
        {
            ok = openPaths(images);
            if (ok && aroundOrigin)
                placeAroundOrigin(view);
        }
        QList<SelectCircleItem *> handles() const { return itemsOf<SelectCircleItem>(scene); }
        QList<PointItem *> points() const { return itemsOf<PointItem>(scene); }
        QList<LineItem *> lines() const { return itemsOf<LineItem>(scene); }
        void pick(const QPointF &scenePos) { viewportDoubleClick(view, scenePos); }
        // Two handles and the reference line, the line laid by a double click on the first handle.
        void referenceLine(const QPointF &first, const QPointF &second)
        {
            pick(first);
            pick(second);
            pick(first);
        }
        // Drags handle by its interior so that it ends at target (scene). A laid reference line
        // covers its bounding box, which takes in the side of each handle that faces the other
        // one, so the handle is taken 4 units out on its far side, away from `other`.
        void dragHandle(SelectCircleItem *handle, const QPointF &other, const QPointF &target)
        {
            const QPointF from = handle->pos();
            QLineF away(other, from);
            QPointF grabOffset(-4, 0);
            if (away.length() > 0)
                grabOffset = QPointF(away.dx(), away.dy()) * (4 / away.length());
            const QPoint grab = view->mapFromScene(from + grabOffset);
            const QPoint release = grab + (exactPixel(view, target) - exactPixel(view, from));
            viewportDrag(view, grab, release, Qt::NoModifier);
        }
        bool ok = false;
    };

    static bool allFinite(QGraphicsScene *scene)
    {
        const QList<QGraphicsItem *> items = scene->items();
        for (const QGraphicsItem *item : items) {
            const QRectF r = item->boundingRect();
            if (!std::isfinite(item->pos().x()) || !std::isfinite(item->pos().y()) || !std::isfinite(r.x())
                || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
                return false;
        }
        return true;
    }

    // The midpoints of a laid line's two short edges, in scene coordinates: where it is drawn to.
    static QPair<QPointF, QPointF> lineEnds(const LineItem *line)
    {
        const QPolygonF o = line->outline();
        return {line->pos() + (o.at(0) + o.at(1)) / 2, line->pos() + (o.at(2) + o.at(3)) / 2};
    }

    // A line laid between b and a is drawn from b to a, half a unit to the right (the 1-wide
    // rectangle starts at the midpoint's x).
    static bool drawnBetween(const LineItem *line, const QPointF &b, const QPointF &a)
    {
        const auto ends = lineEnds(line);
        const QPointF shift(0.5, 0);
        auto near = [](const QPointF &p, const QPointF &q) { return QLineF(p, q).length() < 1e-3; };
        return (near(ends.first, b + shift) && near(ends.second, a + shift))
                || (near(ends.first, a + shift) && near(ends.second, b + shift));
    }

    // P3 and |P1P3| / |P1P2| computed apart from the workspace: P3 = P1 + t (P2 - P1) on the line
    // through the handles, so the ratio is |t|.
    static bool expectedCrossing(const QPointF &h1, const QPointF &h2, const QPointF &p1, const QPointF &p2,
                                 QPointF *p3, double *ratio)
    {
        const QPointF r = p2 - p1;
        const QPointF s = h2 - h1;
        const double cross = r.x() * s.y() - r.y() * s.x();
        if (cross == 0)
            return false;
        const QPointF q = h1 - p1;
        const double t = (q.x() * s.y() - q.y() * s.x()) / cross;
        *p3 = p1 + t * r;
        *ratio = std::abs(t);
        return true;
    }

    static double reportedRatio(const QString &text)
    {
        const QString prefix = QStringLiteral("P1P3占P1P2的百分比为");
        if (!text.startsWith(prefix))
            return std::nan("");
        bool ok = false;
        const double value = text.mid(prefix.size()).toDouble(&ok);
        return ok ? value : std::nan("");
    }

private slots:
    void initTestCase();
    void pickRefusedWithoutThreeImages_data();
    void pickRefusedWithoutThreeImages();
    void firstPickLocks_data();
    void firstPickLocks();
    void handleTipInWorkspaceUnits();
    void handleTipCountsHandlesAndLaysTheLine();
    void samePictureReplacesTheHandle();
    void overlappingPicturesGiveOnePick();
    void pickLandsOnTheDrawnPicture_data();
    void pickLandsOnTheDrawnPicture();
    void measurement();
    void pickThroughTheReferenceLine();
    void unusableSegment_data();
    void unusableSegment();
    void refusedP2IsNoDeadEnd_data();
    void refusedP2IsNoDeadEnd();
    void coincidentHandlesLayNoLine();
    void draggedHandleCarriesTheLine();
    void handleDraggedAfterTheRatio();
    void randomMeasurement_data();
    void randomMeasurement();
};

void tst_OpertaionFramePicking::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writePictures(m_dir, &m_images));
}

void tst_OpertaionFramePicking::pickRefusedWithoutThreeImages_data()
{
    QTest::addColumn<int>("loaded");
    QTest::newRow("one image") << 1;
    QTest::newRow("two images") << 2;
}

void tst_OpertaionFramePicking::pickRefusedWithoutThreeImages()
{
    QFETCH(int, loaded);
    Fixture f(m_images.mid(0, loaded), false);
    QVERIFY(f.ok);
    f.tips.clear();
    f.pick(QPointF(-500, -300));
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.lastTipCode(), 0);
    QCOMPARE(f.lastTipText(), QStringLiteral("请加载3张医学影像后再进行该操作！"));
    QCOMPARE(f.handles().size(), 0);
    QCOMPARE(f.lockRequests.count(), 0);
    QVERIFY(!f.lockBox.isChecked());
    QVERIFY(f.pictures().first()->isEditable());
}

void tst_OpertaionFramePicking::firstPickLocks_data()
{
    QTest::addColumn<bool>("clearedByHand");
    QTest::newRow("lock box never touched") << false;
    QTest::newRow("lock box ticked and cleared by hand") << true;
}

void tst_OpertaionFramePicking::firstPickLocks()
{
    QFETCH(bool, clearedByHand);
    Fixture f(m_images, false);
    QVERIFY(f.ok);
    if (clearedByHand) {
        f.lockBox.setChecked(true);
        f.lockBox.setChecked(false);
    }
    f.tips.clear();
    const QPointF spot(-500, -300);
    f.pick(spot);

    QCOMPARE(f.lockRequests.count(), clearedByHand ? 0 : 1);
    QCOMPARE(f.lockBox.isChecked(), !clearedByHand);
    for (PictureGraphicItem *p : f.pictures())
        QCOMPARE(p->isEditable(), clearedByHand);
    if (clearedByHand) {
        QCOMPARE(f.tips.count(), 0);
    } else {
        // The lock tip is the only one: placing a handle says nothing.
        QCOMPARE(f.tips.count(), 1);
        QCOMPARE(f.lastTipText(), QStringLiteral("所有医学影像图层被锁定！"));
    }
    QCOMPARE(f.handles().size(), 1);
    QCOMPARE(f.handles().first()->pos(), spot);
    QCOMPARE(f.handles().first()->size(), QSizeF(20, 20));
    // The picture did not move under the double click.
    QCOMPARE(f.pictures().first()->pos(), QPointF(-762, -439));
}

void tst_OpertaionFramePicking::handleTipInWorkspaceUnits()
{
    Fixture f(m_images, false);
    QVERIFY(f.ok);
    // Picture 1 moved left, so that the grid point (1, 2) lies on it.
    f.pictures().first()->setPos(-1062, -439);
    settle();
    const QPointF grid12(-994.0913, -329.1112);
    sceneDoubleClick(f.scene, grid12);
    QCOMPARE(f.handles().size(), 1);
    QVERIFY(QLineF(f.handles().first()->pos(), grid12).length() < 1e-9);

    f.tips.clear();
    sceneDoubleClick(f.scene, f.handles().first()->pos());
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.lastTipCode(), 1);
    QCOMPARE(f.lastTipText(), QStringLiteral("已经选取第1个点,坐标为(1, 2)"));
    QCOMPARE(f.lines().size(), 0);
}

void tst_OpertaionFramePicking::handleTipCountsHandlesAndLaysTheLine()
{
    Fixture f(m_images, false);
    QVERIFY(f.ok);
    // Exact grid points, so scene events: (14, 4) on picture 1 and (28, 4) on picture 2.
    const QPointF firstMark(-1029.0913, -399.1112);
    const QPointF first = firstMark + QPointF(14 * 35, 4 * 35);
    const QPointF second = firstMark + QPointF(28 * 35, 4 * 35);
    sceneDoubleClick(f.scene, first);
    sceneDoubleClick(f.scene, f.handles().first()->pos());
    QCOMPARE(f.handles().size(), 1);
    QCOMPARE(f.lastTipText(), QStringLiteral("已经选取第1个点,坐标为(14, 4)"));
    QCOMPARE(f.lines().size(), 0);

    sceneDoubleClick(f.scene, second);
    QCOMPARE(f.handles().size(), 2);
    f.tips.clear();
    sceneDoubleClick(f.scene, f.handles().first()->pos());
    // %1 counts the handles placed; the position is the clicked handle's own.
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.lastTipText(), QStringLiteral("已经选取第2个点,坐标为(14, 4)"));
    QCOMPARE(f.lines().size(), 1);
    QVERIFY(drawnBetween(f.lines().first(), f.handles().at(0)->pos(), f.handles().at(1)->pos()));
    QVERIFY(!f.lines().first()->isEditable());

    // The reference line now covers the handles' centres; the rest of a handle still takes it.
    sceneDoubleClick(f.scene, f.handles().at(1)->pos() + QPointF(0, 5));
    QCOMPARE(f.lastTipText(), QStringLiteral("已经选取第2个点,坐标为(28, 4)"));
    QCOMPARE(f.lines().size(), 1);
}

void tst_OpertaionFramePicking::samePictureReplacesTheHandle()
{
    Fixture f(m_images, false);
    QVERIFY(f.ok);
    f.view->centerOn(-300, -250);
    f.pick(QPointF(-600, -300));
    QPointer<SelectCircleItem> replaced = f.handles().first();
    f.pick(QPointF(-400, -200));
    // Exactly the counted handle is on screen; the replaced one leaves the scene at once and is
    // deleted once the event that replaced it has returned.
    QCOMPARE(f.handles().size(), 1);
    QCOMPARE(f.handles().first()->pos(), QPointF(-400, -200));
    QTRY_VERIFY(replaced.isNull());

    const QPointF second(-40, -250);
    f.pick(second);
    QCOMPARE(f.handles().size(), 2);
    // In the two-handle state a pick, here where the replaced handle was, changes nothing.
    f.pick(QPointF(-600, -300));
    QCOMPARE(f.handles().size(), 2);
    QCOMPARE(f.points().size(), 0);

    f.pick(QPointF(-400, -200));
    QCOMPARE(f.lines().size(), 1);
    QVERIFY(drawnBetween(f.lines().first(), QPointF(-400, -200), second));
}

void tst_OpertaionFramePicking::overlappingPicturesGiveOnePick()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    // Picture 3 moved up over picture 2's bottom band: (0, -10) lies on both; the double click
    // passes the locked topmost picture on to the one beneath, but it is one pick, on picture 3.
    f.pictures().at(2)->setPos(-300, -20);
    settle();
    f.pick(QPointF(0, -10));
    QCOMPARE(f.handles().size(), 1);
    QCOMPARE(f.handles().first()->pos(), QPointF(0, -10));
    f.pick(QPointF(-100, -10));
    QCOMPARE(f.handles().size(), 1);
    QCOMPARE(f.handles().first()->pos(), QPointF(-100, -10));
    QCOMPARE(f.frame.measurement().landmarks().keys(), QList<int> {2});
    f.pick(QPointF(0, -100));
    QCOMPARE(f.handles().size(), 2);
}

void tst_OpertaionFramePicking::pickLandsOnTheDrawnPicture_data()
{
    QTest::addColumn<bool>("turnThird"); // picture 3 turned by 45 degrees about its centre
    QTest::addColumn<QPointF>("at"); // scene
    QTest::addColumn<int>("picture"); // load index the landmark is filed against; -1 none placed
    QTest::newRow("grid in the margin beside picture 2") << false << QPointF(310, -200) << -1;
    QTest::newRow("grid inside a turned picture's bounds") << true << QPointF(-340, 100) << -1;
    QTest::newRow("picture 2 inside picture 3's turned bounds") << true << QPointF(-250, -50) << 1;
    QTest::newRow("on the turned picture") << true << QPointF(0, 200) << 2;
}

// A picture takes presses over its bounding rectangle grown by 20, which for a turned picture
// reaches far past it; a pick belongs to the topmost picture drawn under the point, or to none.
void tst_OpertaionFramePicking::pickLandsOnTheDrawnPicture()
{
    QFETCH(bool, turnThird);
    QFETCH(QPointF, at);
    QFETCH(int, picture);
    Fixture f(m_images);
    QVERIFY(f.ok);
    PictureGraphicItem *third = f.pictures().at(2);
    if (turnThird) {
        third->setAngle(45, third->rect().center());
        third->setRect(third->rect(), false);
        settle();
    }
    // The double click reaches the third picture wherever its grown rectangle is.
    if (turnThird)
        QVERIFY(third->boundingRect().contains(third->mapFromScene(at)));
    f.pick(at);
    const QMap<int, Measurement::Landmark> &landmarks = f.frame.measurement().landmarks();
    if (picture < 0) {
        QCOMPARE(f.handles().size(), 0);
        QVERIFY(landmarks.isEmpty());
        QCOMPARE(f.lockRequests.count(), 0);
        return;
    }
    QCOMPARE(f.handles().size(), 1);
    QCOMPARE(landmarks.keys(), QList<int> {picture});
    QCOMPARE(landmarks.first().pos, at);
}

void tst_OpertaionFramePicking::measurement()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    const QPointF h1(40, -50), h2(40, 50);
    f.referenceLine(h1, h2);
    QCOMPARE(f.handles().size(), 2);
    QCOMPARE(f.lines().size(), 1);
    QVERIFY(drawnBetween(f.lines().first(), h1, h2));

    f.tips.clear();
    f.pick(QPointF(0, 0));
    QCOMPARE(f.points().size(), 1);
    QCOMPARE(f.tips.count(), 0);
    f.pick(QPointF(100, 0));

    const QList<PointItem *> points = f.points();
    QCOMPARE(points.size(), 3);
    QCOMPARE(points.at(0)->pos(), QPointF(0, 0));
    QCOMPARE(points.at(1)->pos(), QPointF(100, 0));
    QCOMPARE(points.at(2)->pos(), QPointF(40, 0));
    QCOMPARE(points.at(0)->text(), QStringLiteral("P1"));
    QCOMPARE(points.at(1)->text(), QStringLiteral("P2"));
    QCOMPARE(points.at(2)->text(), QStringLiteral("P3"));
    QCOMPARE(f.lines().size(), 2);
    QVERIFY(drawnBetween(f.lines().at(1), QPointF(0, 0), QPointF(100, 0)));

    const QString text = QStringLiteral("P1P3占P1P2的百分比为0.400000");
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.lastTipCode(), 1);
    QCOMPARE(f.lastTipText(), text);
    QCOMPARE(f.largeTips.count(), 1);
    QCOMPARE(f.largeTips.first().first().toString(), text);

    // Done: further picks, on a picture or on the segment, add nothing.
    f.pick(QPointF(-200, -200));
    f.pick(QPointF(50, 0));
    QCOMPARE(f.points().size(), 3);
    QCOMPARE(f.lines().size(), 2);
    QCOMPARE(f.handles().size(), 2);
    QCOMPARE(f.largeTips.count(), 1);
}

void tst_OpertaionFramePicking::pickThroughTheReferenceLine()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    const QPointF h1(-40, -50), h2(40, 50);
    f.referenceLine(h1, h2);
    QCOMPARE(f.lines().size(), 1);
    QSignalSpy lineClicks(f.lines().first(), &LineItem::signal_OnLineItemDoubleClick);

    // (0, 0) lies on the drawn line; the pick lands there, on the picture beneath.
    f.pick(QPointF(0, 0));
    QCOMPARE(lineClicks.count(), 1);
    QCOMPARE(f.points().size(), 1);
    QCOMPARE(f.points().first()->pos(), QPointF(0, 0));
    f.pick(QPointF(60, 0));
    QCOMPARE(f.points().size(), 3);
    QCOMPARE(f.points().at(2)->pos(), QPointF(0, 0));
    QCOMPARE(f.lastTipText(), QStringLiteral("P1P3占P1P2的百分比为0.000000"));
}

void tst_OpertaionFramePicking::unusableSegment_data()
{
    QTest::addColumn<QPointF>("h1");
    QTest::addColumn<QPointF>("h2");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("lines");

    QTest::newRow("P1P2 parallel to the reference line")
            << QPointF(40, -50) << QPointF(40, 50) << QPointF(0, -30) << QPointF(0, 30) << "平行" << 2;
    QTest::newRow("P1P2 along the reference line")
            << QPointF(40, -50) << QPointF(40, 50) << QPointF(40, -30) << QPointF(40, 30) << "平行" << 2;
    QTest::newRow("P1 and P2 on one spot")
            << QPointF(40, -50) << QPointF(40, 50) << QPointF(0, -30) << QPointF(0, -30) << "同一位置" << 1;
}

void tst_OpertaionFramePicking::unusableSegment()
{
    QFETCH(QPointF, h1);
    QFETCH(QPointF, h2);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(QString, reason);
    QFETCH(int, lines);
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.referenceLine(h1, h2);
    QCOMPARE(f.lines().size(), 1);
    f.tips.clear();
    f.pick(p1);
    f.pick(p2);

    // No crossing, no ratio: a refusal in the status line, no P3, no large tip, nothing non-finite.
    QCOMPARE(f.points().size(), 2);
    QCOMPARE(f.points().at(1)->pos(), p2);
    QCOMPARE(f.lines().size(), lines);
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.lastTipCode(), 0);
    QVERIFY2(f.lastTipText().contains(reason), qPrintable(f.lastTipText()));
    QCOMPARE(f.largeTips.count(), 0);
    QVERIFY(allFinite(f.scene));

    // The measurement has ended as if done.
    f.pick(QPointF(-100, -200));
    f.pick(QPointF(100, 200));
    QCOMPARE(f.points().size(), 2);
    QCOMPARE(f.tips.count(), 1);
    QCOMPARE(f.largeTips.count(), 0);
}

void tst_OpertaionFramePicking::refusedP2IsNoDeadEnd_data()
{
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<bool>("dragHandle"); // else P2 is dragged
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("refusal");
    // Handles (40, -50) and (40, 50), P1 (0, -30).
    QTest::newRow("parallel, handle 2 dragged so that the lines cross")
            << QPointF(0, 30) << true << QPointF(-40, 50) << "0.500000"
            << "参考线与P1P2所在直线平行或重合，两线没有唯一交点，未计算比例！";
    QTest::newRow("P1 on P2, P2 dragged away") << QPointF(0, -30) << false << QPointF(100, -30) << "0.400000"
                                               << "P1与P2位于同一位置，无法确定P1P2所在直线，未计算比例！";
}

// After a refused P2, a drag that makes the geometry valid gives P3 and the ratio as a normal P2
// does; dragged back, the refusal returns and P3 hides.
void tst_OpertaionFramePicking::refusedP2IsNoDeadEnd()
{
    QFETCH(QPointF, p2);
    QFETCH(bool, dragHandle);
    QFETCH(QPointF, to);
    QFETCH(QString, ratio);
    QFETCH(QString, refusal);
    Fixture f(m_images);
    QVERIFY(f.ok);
    const QPointF h1(40, -50), h2(40, 50), p1(0, -30);
    f.referenceLine(h1, h2);
    f.pick(p1);
    f.pick(p2);
    QCOMPARE(f.lastTipCode(), 0);
    QCOMPARE(f.lastTipText(), refusal);
    QCOMPARE(f.points().size(), 2);

    auto drag = [&](const QPointF &target) {
        if (dragHandle) {
            f.dragHandle(f.handles().at(1), h1, target);
        } else {
            PointItem *point = f.points().at(1);
            viewportDrag(f.view, exactPixel(f.view, point->pos()), exactPixel(f.view, target),
                         Qt::NoModifier);
        }
    };
    drag(to);
    QCOMPARE(f.lastTipCode(), 1);
    QCOMPARE(f.lastTipText(), QStringLiteral("P1P3占P1P2的百分比为") + ratio);
    QCOMPARE(f.points().size(), 3);
    PointItem *p3 = f.points().at(2);
    QVERIFY(p3->isVisible());
    QPointF expected;
    double r = 0;
    QVERIFY(expectedCrossing(f.handles().at(0)->pos(), f.handles().at(1)->pos(), f.points().at(0)->pos(),
                             f.points().at(1)->pos(), &expected, &r));
    QVERIFY(QLineF(p3->pos(), expected).length() < 1e-9);
    QCOMPARE(f.lines().size(), 2);
    QVERIFY(drawnBetween(f.lines().at(1), f.points().at(0)->pos(), f.points().at(1)->pos()));
    // A correction updates the status line; the modal tip is for the pick of P2 only.
    QCOMPARE(f.largeTips.count(), 0);

    // Undone, the drag takes the measurement back to the refusal; redone, to the ratio.
    f.frame.undoStack()->undo();
    QCOMPARE(f.lastTipCode(), 0);
    QCOMPARE(f.lastTipText(), refusal);
    QVERIFY(!p3->isVisible());
    f.frame.undoStack()->redo();
    QCOMPARE(f.lastTipText(), QStringLiteral("P1P3占P1P2的百分比为") + ratio);
    QVERIFY(p3->isVisible());

    drag(dragHandle ? h2 : p2);
    QCOMPARE(f.lastTipCode(), 0);
    QCOMPARE(f.lastTipText(), refusal);
    QVERIFY(!p3->isVisible());
    QVERIFY(allFinite(f.scene));
}

void tst_OpertaionFramePicking::coincidentHandlesLayNoLine()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    const QPointF h1(40, -50), h2(40, 50);
    f.pick(h1);
    f.pick(h2);
    // The second handle dragged by its interior onto the first.
    viewportDrag(f.view, exactPixel(f.view, h2), exactPixel(f.view, h1), Qt::NoModifier);
    QCOMPARE(f.handles().at(1)->pos(), h1);

    f.tips.clear();
    f.pick(h1);
    QCOMPARE(f.lines().size(), 0);
    QCOMPARE(f.lastTipCode(), 0);
    QVERIFY2(f.lastTipText().contains(QStringLiteral("移动")), qPrintable(f.lastTipText()));
    QVERIFY(allFinite(f.scene));
    // P-picks need the reference line, so picks stay ignored for now.
    f.pick(QPointF(-100, -200));
    QCOMPARE(f.points().size(), 0);

    // Once the handles differ, a double click on either lays the line.
    const QPointF moved(70, 60);
    viewportDrag(f.view, exactPixel(f.view, h1), exactPixel(f.view, moved), Qt::NoModifier);
    QCOMPARE(f.handles().at(1)->pos(), moved);
    QCOMPARE(f.handles().at(0)->pos(), h1);
    f.pick(moved);
    QCOMPARE(f.lines().size(), 1);
    QVERIFY(drawnBetween(f.lines().first(), h1, moved));
}

void tst_OpertaionFramePicking::draggedHandleCarriesTheLine()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    const QPointF h1(40, -50), h2(40, 50);
    f.referenceLine(h1, h2);
    LineItem *reference = f.lines().first();

    const QPointF moved(90, 80);
    f.dragHandle(f.handles().at(1), h1, moved);
    QCOMPARE(f.handles().at(1)->pos(), moved);
    QVERIFY(reference->isVisible());
    QVERIFY(drawnBetween(reference, h1, moved));

    // Dragged onto the other handle the line has no direction and is hidden; it comes back.
    f.dragHandle(f.handles().at(1), h1, h1);
    QCOMPARE(f.handles().at(1)->pos(), h1);
    QVERIFY(!reference->isVisible());
    QVERIFY(allFinite(f.scene));
    f.dragHandle(f.handles().at(1), h1, moved);
    QVERIFY(reference->isVisible());
    QVERIFY(drawnBetween(reference, h1, moved));

    // The ratio uses the handles where they are drawn.
    f.pick(QPointF(-100, 0));
    f.pick(QPointF(200, 0));
    QPointF p3;
    double ratio = 0;
    QVERIFY(expectedCrossing(h1, moved, QPointF(-100, 0), QPointF(200, 0), &p3, &ratio));
    QCOMPARE(f.points().size(), 3);
    QVERIFY(QLineF(f.points().at(2)->pos(), p3).length() < 1e-9);
    QCOMPARE(f.lastTipText(), QStringLiteral("P1P3占P1P2的百分比为") + QString::number(ratio, 'f', 6));
}

void tst_OpertaionFramePicking::handleDraggedAfterTheRatio()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    const QPointF h1(40, -50), h2(40, 50);
    f.referenceLine(h1, h2);
    f.pick(QPointF(0, 0));
    f.pick(QPointF(100, 0));
    QCOMPARE(f.points().size(), 3);
    QCOMPARE(f.largeTips.count(), 1);
    PointItem *p3Item = f.points().at(2);

    // The ratio shown follows the line drawn; the large tip is not raised again.
    const QPointF moved(80, 50);
    f.dragHandle(f.handles().at(1), h1, moved);
    QPointF p3;
    double ratio = 0;
    QVERIFY(expectedCrossing(h1, moved, QPointF(0, 0), QPointF(100, 0), &p3, &ratio));
    QVERIFY(QLineF(p3Item->pos(), p3).length() < 1e-9);
    QVERIFY(p3Item->isVisible());
    QCOMPARE(f.lastTipCode(), 1);
    QCOMPARE(f.lastTipText(), QStringLiteral("P1P3占P1P2的百分比为") + QString::number(ratio, 'f', 6));
    QCOMPARE(f.largeTips.count(), 1);

    // Dragged parallel to P1P2 there is no crossing: no P3 shown, a refusal in the status line.
    f.dragHandle(f.handles().at(1), h1, QPointF(140, -50));
    QVERIFY(!p3Item->isVisible());
    QCOMPARE(f.lastTipCode(), 0);
    QVERIFY(allFinite(f.scene));
    f.dragHandle(f.handles().at(1), h1, h2);
    QVERIFY(p3Item->isVisible());
    QVERIFY(QLineF(p3Item->pos(), QPointF(40, 0)).length() < 1e-9);
    QCOMPARE(f.lastTipText(), QStringLiteral("P1P3占P1P2的百分比为0.400000"));
}

void tst_OpertaionFramePicking::randomMeasurement_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 7u, 42u, 1234u, 99991u, 20240305u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void tst_OpertaionFramePicking::randomMeasurement()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    // Pictures at their opening places: 1 at (-762, -439), 2 at (-82, -439), 3 at (618, -439),
    // each 600 x 400. Positions keep 30 units off the edges so no neighbour's margin is hit.
    auto on = [&rng](double left, double top) {
        return QPointF(left + 30 + rng.generateDouble() * 540, top + 30 + rng.generateDouble() * 340);
    };
    Fixture f(m_images, false);
    QVERIFY(f.ok);
    const QPointF h1 = on(-762, -439);
    QPointF h2 = on(-82, -439);
    sceneDoubleClick(f.scene, h1);
    sceneDoubleClick(f.scene, h2);
    sceneDoubleClick(f.scene, h2);
    QCOMPARE(f.lines().size(), 1);

    // The second landmark is then moved a little by dragging its handle.
    const QPointF shift((rng.generateDouble() - 0.5) * 40, (rng.generateDouble() - 0.5) * 40);
    const QLineF away(h1, h2);
    const QPointF grab = h2 + QPointF(away.dx(), away.dy()) * (4 / away.length());
    sceneDrag(f.scene, grab, grab + shift);
    QVERIFY2(QLineF(f.handles().at(1)->pos(), h2 + shift).length() < 1e-9,
             qPrintable(QStringLiteral("h1 (%1, %2) h2 (%3, %4) grab (%5, %6) now (%7, %8)")
                                .arg(h1.x())
                                .arg(h1.y())
                                .arg(h2.x())
                                .arg(h2.y())
                                .arg(grab.x())
                                .arg(grab.y())
                                .arg(f.handles().at(1)->pos().x())
                                .arg(f.handles().at(1)->pos().y())));
    h2 = f.handles().at(1)->pos();
    QVERIFY(drawnBetween(f.lines().first(), f.handles().at(0)->pos(), h2));

    const QPointF p1 = on(618, -439);
    const QPointF p2 = on(618, -439);
    sceneDoubleClick(f.scene, p1);
    sceneDoubleClick(f.scene, p2);

    QPointF p3;
    double ratio = 0;
    QVERIFY(expectedCrossing(f.handles().at(0)->pos(), h2, f.points().at(0)->pos(), f.points().at(1)->pos(),
                             &p3, &ratio));
    QCOMPARE(f.points().size(), 3);
    const QPointF reportedP3 = f.points().at(2)->pos();
    QVERIFY2(QLineF(reportedP3, p3).length() <= 1e-6 * (1 + QLineF(QPointF(), p3).length()),
             qPrintable(QStringLiteral("(%1, %2) vs (%3, %4)")
                                .arg(reportedP3.x())
                                .arg(reportedP3.y())
                                .arg(p3.x())
                                .arg(p3.y())));
    const double reported = reportedRatio(f.lastTipText());
    QVERIFY2(std::abs(reported - ratio) <= 5e-7 + 1e-12 * ratio,
             qPrintable(QStringLiteral("%1 vs %2").arg(f.lastTipText()).arg(ratio, 0, 'f', 9)));
    QCOMPARE(f.largeTips.count(), 1);
    QCOMPARE(f.largeTips.first().first().toString(), f.lastTipText());
}

TARNWICK_TEST_MAIN(tst_OpertaionFramePicking)
#include "tst_opertaionframe_picking.moc"
