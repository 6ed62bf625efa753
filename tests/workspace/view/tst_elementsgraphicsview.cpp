/*
 * Sends synthetic mouse, key and wheel events to an ElementsGraphicsView and checks the signals,
 * zoom state and scroll position that result. Apart from the construction test, each test builds a
 * fresh Fixture, so pan state, zoom level and signal counts do not carry over between tests or
 * data rows. The functions ending in _data fill a table, and Qt Test runs the slot of the same
 * name once per row. The mouse tests read the signal spies, while the wheel tests read the view
 * itself.
 */
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/view/ElementsGraphicsView.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QScrollBar>

using namespace WorkspaceTest;

// The view alone, over a scene larger than its viewport so that it can scroll.
class tst_ElementsGraphicsView : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        Fixture()
            : view(nullptr)
            , pressed(&view, &ElementsGraphicsView::singal_OnMousePressed)
            , moved(&view, &ElementsGraphicsView::singal_OnMouseMoved)
            , released(&view, &ElementsGraphicsView::singal_OnMouseReleased)
            , cursor(&view, &ElementsGraphicsView::singal_OnCurMousePos)
        {
            // An explicit rectangle is needed because the scene holds no items: its own bounds
            // would be empty and leave nothing to scroll.
            scene.setSceneRect(-1000, -1000, 2000, 2000);
            view.setScene(&scene);
            view.resize(400, 300);
            view.show();
        }
        // Member order matters: the spies attach to the view while they are constructed, so the
        // view must be declared before them. The scene comes first so that it outlives the view,
        // which does not own it.
        QGraphicsScene scene;
        ElementsGraphicsView view;
        QSignalSpy pressed;
        QSignalSpy moved;
        QSignalSpy released;
        QSignalSpy cursor;
    };

private slots:
    void construction();
    void dragSignals_data();
    void dragSignals();
    void keyWithoutCtrlStopsMoves();
    void cursorReportedOnEveryMove();
    void zoom_data();
    void zoom();
    void zoomFollowsTheLargerComponent_data();
    void zoomFollowsTheLargerComponent();
    void wheelWithoutCtrlScrolls();
};

void tst_ElementsGraphicsView::construction()
{
    // The parent is declared first so that the view is destroyed before it. The other way round,
    // the parent would delete a child that lives on the stack.
    QWidget parent;
    ElementsGraphicsView view(&parent);
    QCOMPARE(view.parentWidget(), &parent);
    QCOMPARE(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(view.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QVERIFY(view.renderHints().testFlag(QPainter::Antialiasing));
    QCOMPARE(view.viewportUpdateMode(), QGraphicsView::SmartViewportUpdate);
    QCOMPARE(view.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    QCOMPARE(view.dragMode(), QGraphicsView::NoDrag);
    // An untouched view pairs level 1 with an identity transform. Once zoomed, level 1 means a
    // factor of 1.0202 instead, as the "in then out" row of zoom_data expects.
    QCOMPARE(view.zoomLevel(), 1.0);
    QVERIFY(view.transform().isIdentity());
}

void tst_ElementsGraphicsView::dragSignals_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("pressedCount");
    QTest::addColumn<int>("movedCount");

    QTest::newRow("ctrl + left starts a pan") << int(Qt::LeftButton) << int(Qt::ControlModifier) << 1 << 4;
    QTest::newRow("plain left does not") << int(Qt::LeftButton) << int(Qt::NoModifier) << 0 << 0;
    // The modifiers must be exactly Ctrl: an added Shift prevents the pan, although it does not
    // prevent a wheel zoom.
    QTest::newRow("ctrl + shift + left does not")
            << int(Qt::LeftButton) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0 << 0;
    QTest::newRow("ctrl + right does not") << int(Qt::RightButton) << int(Qt::ControlModifier) << 0 << 0;
}

void tst_ElementsGraphicsView::dragSignals()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    Fixture f;
    const auto b = Qt::MouseButton(button);
    const auto m = Qt::KeyboardModifiers(modifiers);

    viewportMouse(&f.view, QEvent::MouseButtonPress, QPoint(100, 100), b, b, m);
    // Four moves in steps of (10, 5) from (100, 100) end at (140, 120), the point where the button
    // is then released.
    for (int i = 1; i <= 4; ++i)
        viewportMouse(&f.view, QEvent::MouseMove, QPoint(100 + 10 * i, 100 + 5 * i), Qt::NoButton, b, m);
    viewportMouse(&f.view, QEvent::MouseButtonRelease, QPoint(140, 120), b, Qt::NoButton, m);
    // After the release, moves no longer count as a pan.
    viewportMouse(&f.view, QEvent::MouseMove, QPoint(150, 130), Qt::NoButton, Qt::NoButton, m);

    QTEST(int(f.pressed.count()), "pressedCount");
    QTEST(int(f.moved.count()), "movedCount");
    // The release is reported in every row, even when the press started no pan.
    QCOMPARE(f.released.count(), 1);
    QCOMPARE(f.released.first().first().toPointF(), QPointF(140, 120));
    // Four moves before the release and one after it: the cursor signal does not depend on a pan.
    QCOMPARE(f.cursor.count(), 5);
    if (f.pressed.count() == 1) {
        QCOMPARE(f.pressed.first().first().toPointF(), QPointF(100, 100));
        // The last pan position is (140, 120), not the (150, 130) of the move made after the
        // release.
        QCOMPARE(f.moved.last().first().toPointF(), QPointF(140, 120));
    }
}

void tst_ElementsGraphicsView::keyWithoutCtrlStopsMoves()
{
    Fixture f;
    viewportMouse(&f.view, QEvent::MouseButtonPress, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton,
                  Qt::ControlModifier);
    viewportMouse(&f.view, QEvent::MouseMove, QPoint(60, 50), Qt::NoButton, Qt::LeftButton,
                  Qt::ControlModifier);
    QCOMPARE(f.moved.count(), 1);
    // A key pressed without Ctrl ends the pan. The next move still carries the left button and
    // Ctrl, yet only the cursor count rises, from 1 to 2.
    QTest::keyClick(&f.view, Qt::Key_A);
    viewportMouse(&f.view, QEvent::MouseMove, QPoint(70, 50), Qt::NoButton, Qt::LeftButton,
                  Qt::ControlModifier);
    QCOMPARE(f.moved.count(), 1);
    QCOMPARE(f.cursor.count(), 2);
}

void tst_ElementsGraphicsView::cursorReportedOnEveryMove()
{
    Fixture f;
    const QList<QPoint> path {{0, 0}, {17, 3}, {399, 299}, {200, 150}};
    for (const QPoint &p : path)
        viewportMouse(&f.view, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    // Checked before the loop below, which reads the spy by the index of each path point.
    QCOMPARE(f.cursor.count(), path.size());
    for (int i = 0; i < path.size(); ++i)
        QCOMPARE(f.cursor.at(i).first().toPointF(), QPointF(path.at(i)));
    QCOMPARE(f.moved.count(), 0);
}

void tst_ElementsGraphicsView::zoom_data()
{
    QTest::addColumn<int>("notchesIn");
    QTest::addColumn<int>("notchesOut");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("factor");

    const int ctrl = int(Qt::ControlModifier);
    // A notch changes the level by 2, starting from 1, and the factor is 2.718 to the power level
    // / 50. One notch in gives level 3 and 2.718^0.06 = 1.0618.
    QTest::newRow("one in jumps to level 3") << 1 << 0 << ctrl << 3.0 << 1.0618;
    QTest::newRow("one out jumps to level -1") << 0 << 1 << ctrl << -1.0 << 0.9802;
    // 1 + 25 * 2 = 51 is the highest level reached; the next notch leaves level and factor as they
    // are. Going out, 1 - 17 * 2 = -33 is the lowest.
    QTest::newRow("25 in reach the upper limit") << 25 << 0 << ctrl << 51.0 << 2.7729;
    QTest::newRow("26th in is refused") << 26 << 0 << ctrl << 51.0 << 2.7729;
    QTest::newRow("17 out reach the lower limit") << 0 << 17 << ctrl << -33.0 << 0.5169;
    QTest::newRow("18th out is refused") << 0 << 18 << ctrl << -33.0 << 0.5169;
    QTest::newRow("in then out is not the start") << 1 << 1 << ctrl << 1.0 << 1.0202;
    QTest::newRow("ctrl + shift zooms too")
            << 1 << 0 << int(Qt::ControlModifier | Qt::ShiftModifier) << 3.0 << 1.0618;
    QTest::newRow("no ctrl never zooms") << 5 << 3 << int(Qt::NoModifier) << 1.0 << 1.0;
    QTest::newRow("shift alone never zooms") << 5 << 0 << int(Qt::ShiftModifier) << 1.0 << 1.0;
}

void tst_ElementsGraphicsView::zoom()
{
    QFETCH(int, notchesIn);
    QFETCH(int, notchesOut);
    QFETCH(int, modifiers);
    QFETCH(double, level);
    QFETCH(double, factor);
    Fixture f;
    for (int i = 0; i < notchesIn; ++i)
        viewportWheel(&f.view, QPoint(200, 150), 120, Qt::KeyboardModifiers(modifiers));
    for (int i = 0; i < notchesOut; ++i)
        viewportWheel(&f.view, QPoint(200, 150), -120, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(f.view.zoomLevel(), level);
    const QTransform t = f.view.transform();
    // The table gives factors to four decimals, so the tolerance is half a unit of the last one.
    QVERIFY2(qAbs(t.m11() - factor) < 5e-5, qPrintable(QString::number(t.m11(), 'f', 6)));
    QCOMPARE(t.m22(), t.m11());
    QCOMPARE(t.m12(), 0.0);
    QCOMPARE(t.m21(), 0.0);
    // The rows that never zoom skip this comparison; the others, including "in then out", must
    // report the scale actually applied.
    if (factor != 1.0)
        QCOMPARE(f.view.zoomFactor(), t.m11());
}

void tst_ElementsGraphicsView::zoomFollowsTheLargerComponent_data()
{
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<double>("level"); // after one Ctrl + wheel event
    QTest::newRow("up") << QPoint(0, 120) << 3.0;
    QTest::newRow("down") << QPoint(0, -120) << -1.0;
    QTest::newRow("tilt right zooms in") << QPoint(120, 0) << 3.0;
    QTest::newRow("tilt left zooms out") << QPoint(-120, 0) << -1.0;
    // 90 outweighs -20, so the sideways part decides and its positive sign zooms in. The size of
    // the delta does not matter: 90 moves the level by 2 just as 120 does.
    QTest::newRow("swipe mostly sideways, a little down") << QPoint(90, -20) << 3.0;
    QTest::newRow("swipe mostly up, a little left") << QPoint(-20, 90) << 3.0;
    QTest::newRow("equal components: the vertical one") << QPoint(60, -60) << -1.0;
    // Only a positive delta zooms in, so zero falls on the zoom-out side.
    QTest::newRow("no movement zooms out") << QPoint(0, 0) << -1.0;
}

// A tilt wheel or a sideways swipe has no vertical component: the zoom direction comes from the
// larger component, as the wheel's single delta did.
void tst_ElementsGraphicsView::zoomFollowsTheLargerComponent()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(double, level);
    Fixture f;
    QWidget *viewport = f.view.viewport();
    const QPoint pos(200, 150);
    // Built by hand because these rows need both components of the angle delta. The pixel delta
    // stays null, leaving the angle delta as the only movement.
    QWheelEvent event(QPointF(pos), QPointF(viewport->mapToGlobal(pos)), QPoint(), angleDelta, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
    QCOMPARE(f.view.zoomLevel(), level);
    QVERIFY(event.isAccepted());
}

void tst_ElementsGraphicsView::wheelWithoutCtrlScrolls()
{
    Fixture f;
    QScrollBar *bar = f.view.verticalScrollBar();
    // The test compares with the starting value, so it does not depend on where the bar begins.
    const int before = bar->value();
    viewportWheel(&f.view, QPoint(200, 150), -120, Qt::NoModifier);
    QVERIFY(bar->value() > before);
    QVERIFY(f.view.transform().isIdentity());
}

// The test class is defined in this source file, so moc's output has to be included after it.
TARNWICK_TEST_MAIN(tst_ElementsGraphicsView)
#include "tst_elementsgraphicsview.moc"
