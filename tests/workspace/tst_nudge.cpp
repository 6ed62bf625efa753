// Placing precisely in the workspace: arrow keys nudge the selected handle or point by a screen
// pixel (a loupe pixel while the loupe is up), Tab chooses which, the measurement follows every
// nudge, a burst of nudges is one undo step, and the loupe comes up when the work calls for it.

#include "items/LineItem.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/session/Measurement.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QAction>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QMenu>
#include <QSettings>
#include <QUndoStack>

#include <cmath>

using namespace WorkspaceTest;

namespace {

// Landmarks on the first two pictures, P1 on the first, P2 on the second; the view centred on
// the scene origin at zoom 1, so every spot is a whole viewport pixel.
const QPointF Landmark1(-300, -50);
const QPointF Landmark2(300, 50);
const QPointF P1(-100, -150);
const QPointF P2(100, 150);
const QPointF OverPicture(-200, 120); // on the first picture, away from every item
const QPointF OverBackground(0, -300); // between the first two pictures

struct Fixture : Workspace
{
    explicit Fixture(const QStringList &images)
    {
        ok = openPaths(images);
        if (!ok)
            return;
        const QList<QPointF> places {{-620, -200}, {20, -200}, {-300, 250}};
        for (int i = 0; i < pictures().size(); ++i)
            pictures().at(i)->setPos(places.at(i));
        view->centerOn(0, 0);
        settle();
        loupe = view->loupe();
    }
    void pick(const QPointF &scenePos) { viewportDoubleClick(view, scenePos); }
    // The whole measurement, up to the ratio.
    void measure()
    {
        pick(Landmark1);
        pick(Landmark2);
        pick(Landmark1); // lays the reference line
        pick(P1);
        pick(P2);
    }
    void hover(const QPointF &scenePos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        viewportMouse(view, QEvent::MouseMove, view->mapFromScene(scenePos), Qt::NoButton, Qt::NoButton,
                      modifiers);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view, Qt::Key(key), modifiers);
        settle();
    }
    SelectCircleItem *handleAt(int picture) const
    {
        for (SelectCircleItem *h : itemsOf<SelectCircleItem>(scene)) {
            if (h->pos() == frame.measurement().landmarks().value(picture).pos)
                return h;
        }
        return nullptr;
    }
    QList<PointItem *> points() const { return itemsOf<PointItem>(scene); }
    // The ring drawn around the selected item, when one is shown.
    QGraphicsPathItem *marker() const
    {
        for (QGraphicsPathItem *e : itemsOf<QGraphicsPathItem>(scene)) {
            if (e->isVisible() && e->pen().color() == QColor(0, 190, 255))
                return e;
        }
        return nullptr;
    }
    Loupe *loupe = nullptr;
    bool ok = false;
};

// P3 on the line through the handles, and |t|, computed apart from the workspace.
QPointF crossing(const QPointF &h1, const QPointF &h2, const QPointF &p1, const QPointF &p2, double *ratio)
{
    const QPointF r = p2 - p1;
    const QPointF s = h2 - h1;
    const double cross = r.x() * s.y() - r.y() * s.x();
    const QPointF q = h1 - p1;
    const double t = (q.x() * s.y() - q.y() * s.x()) / cross;
    *ratio = std::abs(t);
    return p1 + t * r;
}

} // namespace

class tst_Nudge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void stepSize_data();
    void stepSize();
    void tabChoosesAndMarks();
    void measurementFollows();
    void previewFollowsTheGeometry_data();
    void previewFollowsTheGeometry();
    void burstIsOneUndoStep();
    void pointerMoveEndsBurst_data();
    void pointerMoveEndsBurst();
    void loupeFollowsUndoneNudges_data();
    void loupeFollowsUndoneNudges();
    void loupeWhenWanted();
    void menuSwitchesTheLoupe();

private:
    QTemporaryDir m_dir;
    QStringList m_images;
};

void tst_Nudge::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("settings")));
    QVERIFY(writePictures(m_dir, &m_images));
}

void tst_Nudge::init()
{
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
              QStringLiteral("tarnwick"))
            .clear();
}

void tst_Nudge::stepSize_data()
{
    QTest::addColumn<int>("notches");
    QTest::addColumn<bool>("loupe");
    QTest::addColumn<bool>("shift");
    for (int notches : {0, 10, -8}) {
        for (bool loupe : {false, true}) {
            for (bool shift : {false, true}) {
                QTest::addRow("zoom notches %d, loupe %s%s", notches, loupe ? "up" : "off",
                              shift ? ", Shift" : "")
                        << notches << loupe << shift;
            }
        }
    }
}

// The landmark just placed moves by 1 / zoom scene units a key, a quarter of that with the loupe
// up, ten times with Shift; with the loupe up it shows the landmark and names its source pixel.
void tst_Nudge::stepSize()
{
    QFETCH(int, notches);
    QFETCH(bool, loupe);
    QFETCH(bool, shift);
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.pick(Landmark1);
    SelectCircleItem *handle = f.handleAt(0);
    QVERIFY(handle);
    for (int i = 0; i < std::abs(notches); ++i)
        notches > 0 ? f.view->zoomIn(2) : f.view->zoomOut(2);
    f.loupe->setSwitchedOn(loupe);
    f.hover(OverPicture);
    QCOMPARE(f.loupe->isVisible(), loupe);

    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    const double step = (1 / f.view->zoomFactor()) * (loupe ? 0.25 : 1) * (shift ? 10 : 1);
    f.key(Qt::Key_Right, modifiers);
    QCOMPARE(handle->pos(), Landmark1 + QPointF(step, 0));
    f.key(Qt::Key_Up, modifiers);
    f.key(Qt::Key_Up, modifiers);
    f.key(Qt::Key_Left, modifiers);
    f.key(Qt::Key_Down, modifiers);
    QCOMPARE(handle->pos(), Landmark1 + QPointF(step - step, -2 * step + step));
    QCOMPARE(f.frame.measurement().landmarks().value(0).pos, handle->pos());
    QCOMPARE(f.loupe->isVisible(), loupe);
    if (loupe) {
        QCOMPARE(f.loupe->crosshairScenePos(), handle->pos());
        const QPointF source = f.pictures().at(0)->mapSceneToSource(handle->pos());
        QCOMPARE(f.loupe->caption(),
                 QStringLiteral("源图像素 %1, %2").arg(source.x(), 0, 'f', 1).arg(source.y(), 0, 'f', 1));
    }
}

// Tab goes through the handles, P1 and P2 and round; Shift+Tab back. The chosen one is ringed
// and is what the arrows move; the one last placed is chosen to begin with.
void tst_Nudge::tabChoosesAndMarks()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();
    QCOMPARE(f.frame.measurement().state(), Measurement::State::Done);
    const QPointF p2 = f.frame.measurement().p2()->pos;
    QVERIFY(f.marker());
    QCOMPARE(f.marker()->pos(), p2);

    const QList<QPointF> order {Landmark1, Landmark2, P1, P2, Landmark1};
    for (const QPointF &expected : order) {
        f.key(Qt::Key_Tab);
        QVERIFY(f.marker());
        QCOMPARE(f.marker()->pos(), expected);
    }
    f.key(Qt::Key_Backtab);
    QCOMPARE(f.marker()->pos(), P2);
    f.key(Qt::Key_Backtab);
    QCOMPARE(f.marker()->pos(), P1);
    f.key(Qt::Key_Down);
    QCOMPARE(f.frame.measurement().p1()->pos, P1 + QPointF(0, 0.25));
    QCOMPARE(f.marker()->pos(), P1 + QPointF(0, 0.25));
    // The others stay where they were.
    QCOMPARE(f.frame.measurement().p2()->pos, P2);
    QCOMPARE(f.frame.measurement().landmarks().first().pos, Landmark1);
}

// Each nudge of a landmark lays the reference line again and moves P3 and the ratio with it.
void tst_Nudge::measurementFollows()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();
    f.key(Qt::Key_Tab); // the first landmark
    f.loupe->setSwitchedOn(false); // whole screen pixels: one scene unit at zoom 1
    QSignalSpy warnings(&f.frame, &OpertaionFrame::signal_OnRatioWarningChanged);
    for (int i = 1; i <= 3; ++i) {
        f.tips.clear();
        warnings.clear();
        f.key(Qt::Key_Up, Qt::ShiftModifier);
        const QPointF h1 = Landmark1 + QPointF(0, -10 * i);
        QCOMPARE(f.frame.measurement().landmarks().first().pos, h1);
        double ratio = 0;
        const QPointF p3 = crossing(h1, Landmark2, P1, P2, &ratio);
        const std::optional<Measurement::Crossing> c = f.frame.measurement().crossing();
        QVERIFY(c);
        QVERIFY(QLineF(c->p3, p3).length() < 1e-9);
        QCOMPARE(f.points().size(), 3);
        bool p3Shown = false;
        for (PointItem *p : f.points())
            p3Shown = p3Shown || (p->text() == QLatin1String("P3") && QLineF(p->pos(), p3).length() < 1e-9);
        QVERIFY(p3Shown);
        QCOMPARE(f.lastTipCode(), 1);
        QCOMPARE(f.lastTipText(), QStringLiteral("P1P3占P1P2的百分比为") + QString::number(ratio, 'f', 6));
        QVERIFY(!warnings.isEmpty()); // the warning is worked out again with the ratio
        // The reference line runs through the moved handle: its outline's long side passes it.
        const LineItem *reference = itemsOf<LineItem>(f.scene).first();
        const QPolygonF outline = reference->outline().translated(reference->pos());
        const QLineF side(outline.at(0), outline.at(3));
        const QPointF n(-side.dy() / side.length(), side.dx() / side.length());
        const double offLine = std::abs(QPointF::dotProduct(h1 - side.p1(), n));
        QVERIFY2(offLine <= 1.0 + 1e-6, qPrintable(QString::number(offLine)));
    }
    QVERIFY(f.largeTips.count() == 1); // the large tip came with the first ratio only
}

void tst_Nudge::previewFollowsTheGeometry_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("P1 nudged") << QStringLiteral("nudge");
    QTest::newRow("landmark nudged") << QStringLiteral("tab nudge");
    QTest::newRow("handle dragged") << QStringLiteral("drag");
    QTest::newRow("nudge undone") << QStringLiteral("nudge undo");
    QTest::newRow("nudge undone and redone") << QStringLiteral("nudge undo redo");
}

// With P1 placed and the pointer resting on a picture, every change of the geometry draws the
// preview again for that spot: its ratio in the status line and its dashed segment from P1.
void tst_Nudge::previewFollowsTheGeometry()
{
    QFETCH(QString, change);
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.pick(Landmark1);
    f.pick(Landmark2);
    f.pick(Landmark1);
    f.pick(P1);
    // Where the pointer rests: over a picture, or on handle 2's far side for the drag.
    const QPointF spot = change == QLatin1String("drag") ? Landmark2 + QPointF(4, 1) : OverPicture;
    f.hover(spot);
    const QString before = f.lastTipText();
    QVERIFY(before.startsWith(QStringLiteral("预览：")));
    for (const QString &step : change.split(QLatin1Char(' '))) {
        if (step == QLatin1String("nudge")) {
            for (int i = 0; i < 4; ++i)
                f.key(Qt::Key_Up, Qt::ShiftModifier);
        } else if (step == QLatin1String("tab")) {
            f.key(Qt::Key_Tab);
        } else if (step == QLatin1String("undo")) {
            f.frame.undoStack()->undo();
        } else if (step == QLatin1String("redo")) {
            f.frame.undoStack()->redo();
        } else if (step == QLatin1String("drag")) {
            viewportDrag(f.view, exactPixel(f.view, spot), exactPixel(f.view, spot + QPointF(0, 60)),
                         Qt::NoModifier);
        }
    }
    const Measurement &m = f.frame.measurement();
    QCOMPARE(m.state(), Measurement::State::P1Placed);
    const QPointF h1 = m.landmarks().first().pos;
    const QPointF h2 = m.landmarks().last().pos;
    const QPointF p1 = m.p1()->pos;
    if (change != QLatin1String("nudge undo"))
        QVERIFY2(h1 != Landmark1 || h2 != Landmark2 || p1 != P1, "nothing moved");
    double ratio = 0;
    crossing(h1, h2, p1, spot, &ratio);
    QCOMPARE(f.lastTipText(), QStringLiteral("预览：P1P3占P1P2的百分比为") + QString::number(ratio, 'f', 6));
    const QList<QGraphicsLineItem *> segments = itemsOf<QGraphicsLineItem>(f.scene);
    QCOMPARE(segments.size(), 1);
    QVERIFY(segments.first()->isVisible());
    QCOMPARE(segments.first()->line(), QLineF(p1, spot));
}

// Nudges of one item with nothing between are one step; a click, another item or an undo starts
// a new one. Undo puts back the exact place from before the burst.
void tst_Nudge::burstIsOneUndoStep()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();
    QUndoStack *stack = f.frame.undoStack();
    QAction *undo = nullptr;
    QAction *redo = nullptr;
    for (QAction *a : f.frame.actions()) {
        if (a->text() == QStringLiteral("撤销"))
            undo = a;
        else if (a->text() == QStringLiteral("重做"))
            redo = a;
    }
    QVERIFY(undo && redo);
    const int base = stack->count();
    const Measurement before = f.frame.measurement();
    const QString ratioBefore = f.lastTipText();

    for (int i = 0; i < 5; ++i)
        f.key(i % 2 ? Qt::Key_Left : Qt::Key_Up);
    QCOMPARE(stack->count(), base + 1);
    undo->trigger();
    QCOMPARE(f.frame.measurement(), before);
    QCOMPARE(f.points().at(1)->pos(), P2);
    QCOMPARE(stack->count(), base + 1);
    redo->trigger();
    QCOMPARE(f.frame.measurement().p2()->pos, P2 + QPointF(-0.5, -0.75));

    // A click on the background between two bursts.
    f.key(Qt::Key_Right);
    QCOMPARE(stack->count(), base + 2);
    const QPoint empty = f.view->mapFromScene(OverBackground);
    viewportMouse(f.view, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    viewportMouse(f.view, QEvent::MouseButtonRelease, empty, Qt::LeftButton, Qt::NoButton);
    f.key(Qt::Key_Right);
    QCOMPARE(stack->count(), base + 3);
    // Another item, then back to this one.
    f.key(Qt::Key_Tab);
    f.key(Qt::Key_Right);
    QCOMPARE(stack->count(), base + 4);
    f.key(Qt::Key_Backtab);
    f.key(Qt::Key_Right);
    f.key(Qt::Key_Right);
    QCOMPARE(stack->count(), base + 5);
    for (int i = 0; i < 5; ++i)
        undo->trigger();
    QCOMPARE(f.frame.measurement(), before);
    QCOMPARE(f.lastTipText(), ratioBefore);
}

void tst_Nudge::pointerMoveEndsBurst_data()
{
    QTest::addColumn<QPointF>("between"); // where the pointer goes between two bursts
    QTest::addColumn<int>("steps");
    QTest::newRow("moved a pixel: two steps") << OverBackground + QPointF(1, 0) << 2;
    QTest::newRow("moved onto a picture: two steps") << OverPicture << 2;
    QTest::newRow("not moved: one step") << OverBackground << 1;
}

// A move of the pointer with no button held is input between nudges like any other; a move event
// that leaves the pointer where it was is none.
void tst_Nudge::pointerMoveEndsBurst()
{
    QFETCH(QPointF, between);
    QFETCH(int, steps);
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();
    f.hover(OverBackground);
    QUndoStack *stack = f.frame.undoStack();
    const int base = stack->count();
    f.key(Qt::Key_Right);
    f.key(Qt::Key_Right);
    f.hover(between);
    f.key(Qt::Key_Up);
    f.key(Qt::Key_Up);
    QCOMPARE(stack->count(), base + steps);
    QCOMPARE(f.frame.measurement().p2()->pos, P2 + QPointF(0.5, -0.5));
}

void tst_Nudge::loupeFollowsUndoneNudges_data()
{
    QTest::addColumn<bool>("measured"); // the whole measurement (P2 nudged), or one landmark
    QTest::addColumn<QPointF>("pointer"); // where it rests while the keys go
    QTest::addColumn<int>("undos");
    QTest::addColumn<int>("redos");
    QTest::addColumn<QString>("crosshair"); // "item", "pointer" or "hidden"
    QTest::newRow("landmark, over a picture: undo") << false << OverPicture << 1 << 0 << "item";
    QTest::newRow("P2, off the pictures: undo") << true << OverBackground << 1 << 0 << "item";
    QTest::newRow("P2, off the pictures: undo, redo") << true << OverBackground << 1 << 1 << "item";
    QTest::newRow("landmark gone, off the pictures") << false << OverBackground << 2 << 0 << "hidden";
    QTest::newRow("landmark gone, over a picture") << false << OverPicture << 2 << 0 << "pointer";
}

// Undo and redo move the item the loupe was put on by the keys: the crosshair goes with it. With
// the item gone the loupe lets go of it, back to the pointer when a pick is awaited there.
void tst_Nudge::loupeFollowsUndoneNudges()
{
    QFETCH(bool, measured);
    QFETCH(QPointF, pointer);
    QFETCH(int, undos);
    QFETCH(int, redos);
    QFETCH(QString, crosshair);
    Fixture f(m_images);
    QVERIFY(f.ok);
    if (measured)
        f.measure();
    else
        f.pick(Landmark1);
    f.hover(pointer);
    for (int i = 0; i < 3; ++i)
        f.key(Qt::Key_Right);
    QVERIFY(f.loupe->isVisible());
    QUndoStack *stack = f.frame.undoStack();
    for (int i = 0; i < undos; ++i)
        stack->undo();
    for (int i = 0; i < redos; ++i)
        stack->redo();
    settle();
    QCOMPARE(f.loupe->isVisible(), crosshair != QLatin1String("hidden"));
    if (crosshair == QLatin1String("item")) {
        const QPointF at
                = measured ? f.frame.measurement().p2()->pos : f.frame.measurement().landmarks().first().pos;
        QCOMPARE(at, (measured ? P2 : Landmark1) + QPointF(redos * 0.75, 0));
        QCOMPARE(f.loupe->crosshairScenePos(), at);
    } else if (crosshair == QLatin1String("pointer")) {
        QVERIFY(f.frame.measurement().landmarks().isEmpty());
        QCOMPARE(f.loupe->crosshairScenePos(), f.view->mapToScene(f.view->mapFromScene(pointer)));
    }
}

// Up while a pick is awaited and the pointer is over a picture, and while a handle is dragged;
// not over the background, not once the ratio is shown, not without three pictures.
void tst_Nudge::loupeWhenWanted()
{
    {
        Fixture f(m_images.mid(0, 2));
        QVERIFY(f.ok);
        f.hover(OverPicture);
        QVERIFY(!f.loupe->isVisible());
    }
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.hover(OverPicture);
    QVERIFY(f.loupe->isVisible());
    f.hover(OverBackground);
    QVERIFY(!f.loupe->isVisible());
    f.pick(Landmark1);
    f.pick(Landmark2);
    f.hover(OverPicture); // two landmarks: a double click on a handle is awaited, not a pick
    QVERIFY(!f.loupe->isVisible());
    f.pick(Landmark1);
    f.hover(OverPicture);
    QVERIFY(f.loupe->isVisible());
    f.pick(P1);
    f.hover(OverPicture);
    QVERIFY(f.loupe->isVisible()); // P2 is awaited
    f.pick(P2);
    f.hover(OverPicture);
    QVERIFY(!f.loupe->isVisible());

    // A drag of the second handle by its far side (the line's box covers the near one).
    const QPoint grab = f.view->mapFromScene(Landmark2 + QPointF(4, 0));
    viewportMouse(f.view, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!f.loupe->isVisible());
    viewportMouse(f.view, QEvent::MouseMove, grab + QPoint(5, 3), Qt::NoButton, Qt::LeftButton);
    QVERIFY(f.loupe->isVisible());
    QCOMPARE(f.loupe->crosshairScenePos(), f.view->mapToScene(grab + QPoint(5, 3)));
    QVERIFY(!f.loupe->geometry().contains(grab + QPoint(5, 3)));
    viewportMouse(f.view, QEvent::MouseButtonRelease, grab + QPoint(5, 3), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!f.loupe->isVisible());
    QCOMPARE(f.frame.measurement().landmarks().last().pos, Landmark2 + QPointF(5, 3));
}

void tst_Nudge::menuSwitchesTheLoupe()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    auto *menu = f.frame.findChild<QMenu *>();
    QVERIFY(menu);
    QAction *toggle = f.loupe->toggleAction();
    QVERIFY(menu->actions().contains(toggle));
    QCOMPARE(toggle->text(), QStringLiteral("放大镜"));
    QCOMPARE(toggle->shortcut(), QKeySequence(Qt::Key_M));
    f.hover(OverPicture);
    QVERIFY(f.loupe->isVisible());
    toggle->trigger();
    QVERIFY(!f.loupe->isVisible());
    // The switch is said, and that it is kept for the next run.
    QCOMPARE(f.lastTipText(), QStringLiteral("放大镜已关闭（按M切换，此选择在下次启动时保留）"));
    f.hover(OverPicture + QPointF(3, 0));
    QVERIFY(!f.loupe->isVisible());
    toggle->trigger();
    QVERIFY(f.loupe->isVisible());
    QCOMPARE(f.lastTipText(), QStringLiteral("放大镜已开启（按M切换，此选择在下次启动时保留）"));
}

TARNWICK_TEST_MAIN(tst_Nudge)
#include "tst_nudge.moc"
