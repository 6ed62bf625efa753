// Undo, redo, re-measure and Esc in the real main window, driven by key presses and mouse events
// on the view's viewport. The scene is compared as a whole, in exact doubles, before and after.

#include "items/LineItem.h"
#include "items/PointItem.h"
#include "items/RotatableRect.h"
#include "items/SelectCircleItem.h"
#include "shell/FramelessWindow.h"
#include "shell/MainGuide.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/session/Measurement.h"
#include "workspace/session/WorkspaceStep.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QUndoStack>

using namespace WorkspaceTest;

namespace {

QString number(double v)
{
    return QString::number(v, 'g', 17);
}

QString describe(const QPointF &p)
{
    return number(p.x()) + QLatin1Char(',') + number(p.y());
}

QString describe(const QRectF &r)
{
    return describe(r.topLeft()) + QLatin1Char(',') + number(r.width()) + QLatin1Char(',')
            + number(r.height());
}

// Every item of the measurement and the pictures, exact, in a stable order: what the user sees
// and what a save writes. Items re-made by a redo compare equal when they show the same.
QStringList describeScene(QGraphicsScene *scene)
{
    QStringList seen;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items) {
        const QString common
                = QStringLiteral(" pos %1 visible %2").arg(describe(item->pos())).arg(item->isVisible());
        if (auto *p = dynamic_cast<PictureGraphicItem *>(item))
            seen << QStringLiteral("picture %1 rect %2 angle %3 centre %4")
                                    .arg(p->zValue())
                                    .arg(describe(p->rect()), number(p->angle()),
                                         describe(p->rotationCentre()))
                            + common;
        else if (auto *l = dynamic_cast<LineItem *>(item))
            seen << QStringLiteral("line rect %1 angle %2 centre %3")
                                    .arg(describe(l->rect()), number(l->angle()),
                                         describe(l->rotationCentre()))
                            + common;
        else if (auto *h = dynamic_cast<SelectCircleItem *>(item))
            seen << QStringLiteral("handle size %1,%2")
                                    .arg(number(h->size().width()), number(h->size().height()))
                            + common;
        else if (auto *pt = dynamic_cast<PointItem *>(item))
            seen << QStringLiteral("point %1").arg(pt->text()) + common;
    }
    seen.sort();
    return seen;
}

} // namespace

class tst_OpertaionFrameUndo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_images;

    // The main window with three pictures: picture 1 at its opening place (x -762 .. -162),
    // picture 2 covering the band above y = 0 and picture 3 the band below it, as in the picking
    // tests, so that landmarks and points can be picked around the scene origin.
    struct Window : MainWindowFixture
    {
        explicit Window(const QStringList &images)
            : MainWindowFixture(images, true)
        {
        }
        QList<SelectCircleItem *> handles() const { return itemsOf<SelectCircleItem>(scene); }
        QList<PointItem *> points() const { return itemsOf<PointItem>(scene); }
        QList<LineItem *> lines() const { return itemsOf<LineItem>(scene); }
        void drag(const QPointF &from, const QPointF &to)
        {
            viewportDrag(view, view->mapFromScene(from), view->mapFromScene(to), Qt::NoModifier);
        }
        // Keys go to whatever has the focus, as they do for the user.
        void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
        {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            QTest::keyClick(target, key, modifiers);
            settle();
        }
        void undo() { key(Qt::Key_Z, Qt::ControlModifier); }
        void redo() { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
        QPointF gripOf(PictureGraphicItem *picture) const
        {
            return picture->mapToScene(
                    picture->geometry().zonePolygon(RotatableRect::Zone::Grip).boundingRect().center());
        }
        QStringList seen() const { return describeScene(scene); }
        // The modal tip after P2 takes the keys; it is closed as the user closes it.
        void closeTipWindow()
        {
            QTRY_VERIFY(window.tipWindow()->isVisible());
            window.tipWindow()->close();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
    };

    enum Step {
        PictureMove,
        PictureEdge,
        PictureRotation,
        Wheel,
        Landmark1,
        Landmark2,
        ReferenceLine,
        P1,
        P2,
        HandleDrag,
        HandleResize,
        PointDrag,
        Remeasure,
    };

    // The steps from first to last, each the way the user makes it.
    static void perform(Window &w, Step from, Step to);

private slots:
    void initTestCase();
    void undoAndRedoEachStep_data();
    void undoAndRedoEachStep();
    void undoAfterTheRatioLeavesP1();
    void undoPastTheFirstLandmark();
    void stepBeforeALoadStaysUndoable();
    void wheelStepsMergeWithinHalfASecond();
    void escapeRestoresExactGeometry_data();
    void escapeRestoresExactGeometry();
    void workspaceMenu();
    void nothingToUndoIsSaid();
    void keyboardStaysInTheWorkspace();
};

void tst_OpertaionFrameUndo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writePictures(m_dir, &m_images));
}

void tst_OpertaionFrameUndo::perform(Window &w, Step from, Step to)
{
    PictureGraphicItem *first = w.pictures().at(0);
    for (int s = from; s <= to; ++s) {
        switch (Step(s)) {
        case PictureMove:
            w.drag(QPointF(-600, -200), QPointF(-620, -180));
            break;
        case PictureEdge: // the left strip, 4 units in from the left edge
            w.drag(first->mapToScene(first->rect().left() + 4, 150),
                   first->mapToScene(first->rect().left() - 16, 150));
            break;
        case PictureRotation:
            w.drag(w.gripOf(first), w.gripOf(first) + QPointF(120, 60));
            break;
        case Wheel:
            viewportWheel(w.view, w.view->mapFromScene(first->mapToScene(first->rect().center())), 120,
                          Qt::NoModifier);
            break;
        case Landmark1:
            w.pick(QPointF(40, -50));
            break;
        case Landmark2:
            w.pick(QPointF(40, 50));
            break;
        case ReferenceLine:
            w.pick(QPointF(40, -50));
            break;
        case P1:
            w.pick(QPointF(0, 0));
            break;
        case P2:
            w.pick(QPointF(100, 0));
            w.closeTipWindow();
            break;
        case HandleDrag: // by its far side, away from the line
            w.drag(QPointF(40, 54), QPointF(80, 54));
            break;
        case HandleResize: // the rim of handle 1, outwards
            w.drag(QPointF(40, -60), QPointF(40, -80));
            break;
        case PointDrag:
            w.drag(QPointF(100, 0), QPointF(120, 10));
            break;
        case Remeasure:
            w.key(Qt::Key_R, Qt::ControlModifier);
            break;
        }
    }
}

void tst_OpertaionFrameUndo::undoAndRedoEachStep_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("state"); // the measurement's state after the step
    const QList<QPair<const char *, Step>> rows {
            {"picture moved", PictureMove},
            {"picture edge dragged", PictureEdge},
            {"picture rotated", PictureRotation},
            {"picture wheel step", Wheel},
            {"first landmark", Landmark1},
            {"second landmark", Landmark2},
            {"reference line laid", ReferenceLine},
            {"P1", P1},
            {"P2 and the ratio", P2},
            {"handle dragged after the ratio", HandleDrag},
            {"handle rim resized", HandleResize},
            {"P2 dragged", PointDrag},
            {"re-measure", Remeasure},
    };
    using S = Measurement::State;
    const QList<S> states {S::NoLandmark,   S::NoLandmark, S::NoLandmark, S::NoLandmark, S::OneLandmark,
                           S::TwoLandmarks, S::LineLaid,   S::P1Placed,   S::Done,       S::Done,
                           S::Done,         S::Done,       S::NoLandmark};
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(rows.at(i).first) << int(rows.at(i).second) << int(states.at(i));
}

// Each kind of step is one undo step: Ctrl+Z gives back the scene exactly as before it, and both
// redo keys give back exactly the scene after it, with the same status text.
void tst_OpertaionFrameUndo::undoAndRedoEachStep()
{
    QFETCH(int, step);
    QFETCH(int, state);
    Window w(m_images);
    QVERIFY(w.ok);
    if (step > PictureMove)
        perform(w, PictureMove, Step(step - 1));
    const QStringList before = w.seen();
    const QString statusBefore = w.status->text();
    const int depth = w.frame->undoStack()->count();
    perform(w, Step(step), Step(step));
    const QStringList after = w.seen();
    const QString statusAfter = w.status->text();
    QVERIFY2(after != before, "the step changed nothing");
    QCOMPARE(int(w.frame->measurement().state()), state);
    QCOMPARE(w.frame->undoStack()->count(), depth + 1);

    w.undo();
    QCOMPARE(w.seen(), before);
    w.redo();
    QCOMPARE(w.seen(), after);
    if (state == int(Measurement::State::Done))
        QCOMPARE(w.status->text(), statusAfter);
    w.undo();
    QCOMPARE(w.seen(), before);
    if (QString(QTest::currentDataTag()) == QLatin1String("handle dragged after the ratio"))
        QCOMPARE(w.status->text(), statusBefore);
    w.key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w.seen(), after);
    QCOMPARE(int(w.frame->measurement().state()), state);
    // Nothing further to redo: the keys change nothing.
    w.redo();
    QCOMPARE(w.seen(), after);
}

void tst_OpertaionFrameUndo::undoAfterTheRatioLeavesP1()
{
    Window w(m_images);
    QVERIFY(w.ok);
    perform(w, Landmark1, P2);
    QCOMPARE(w.status->text(), QStringLiteral("P1P3占P1P2的百分比为0.400000"));
    w.undo();
    QCOMPARE(w.points().size(), 1);
    QCOMPARE(w.points().first()->text(), QStringLiteral("P1"));
    QCOMPARE(w.points().first()->pos(), QPointF(0, 0));
    QCOMPARE(w.lines().size(), 1);
    QCOMPARE(w.frame->measurement().state(), Measurement::State::P1Placed);
    QVERIFY(!w.status->text().contains(QStringLiteral("P1P3")));
    // The next double click places P2 again.
    w.pick(QPointF(80, 0));
    QCOMPARE(w.points().size(), 3);
    QCOMPARE(w.points().at(2)->pos(), QPointF(40, 0));
    QCOMPARE(w.status->text(), QStringLiteral("P1P3占P1P2的百分比为0.500000"));
}

void tst_OpertaionFrameUndo::undoPastTheFirstLandmark()
{
    Window w(m_images);
    QVERIFY(w.ok);
    perform(w, PictureMove, PictureRotation);
    const QStringList arranged = w.seen();
    perform(w, Landmark1, PointDrag);
    // With the focus on the menu bar's lock box, as after a click on it.
    auto *lockBox = w.window.findChild<QCheckBox *>(QStringLiteral("m_qcLockItem_MenuBar"));
    QVERIFY(lockBox);
    lockBox->setFocus();
    QCOMPARE(QApplication::focusWidget(), lockBox);
    for (int i = Landmark1; i <= PointDrag; ++i)
        w.undo();
    QCOMPARE(w.handles().size(), 0);
    QCOMPARE(w.points().size(), 0);
    QCOMPARE(w.lines().size(), 0);
    QCOMPARE(w.seen(), arranged);
    QCOMPARE(w.frame->measurement(), Measurement());
    // The lock box is no step: the pictures stay locked.
    QVERIFY(lockBox->isChecked());
}

// Loading is no step: a step made with two pictures is undone after the third came, and the
// third stays where it was placed.
void tst_OpertaionFrameUndo::stepBeforeALoadStaysUndoable()
{
    Window w(m_images.mid(0, 2));
    QVERIFY(w.ok);
    const QPointF start = w.pictures().at(0)->pos();
    w.drag(QPointF(-600, -200), QPointF(-620, -180));
    QCOMPARE(w.pictures().at(0)->pos(), start + QPointF(-20, 20));
    QVERIFY(openByPath(w.frame, m_images.at(2)));
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QCOMPARE(w.pictures().size(), 3);
    const QPointF third = w.pictures().at(2)->pos();
    w.undo();
    QCOMPARE(w.pictures().at(0)->pos(), start);
    QCOMPARE(w.pictures().at(2)->pos(), third);
    QCOMPARE(w.pictures().size(), 3);
}

void tst_OpertaionFrameUndo::wheelStepsMergeWithinHalfASecond()
{
    qint64 now = 1000;
    WorkspaceStep::setClockForTesting([&now]() { return now; });
    Window w(m_images);
    QVERIFY(w.ok);
    const QStringList before = w.seen();
    PictureGraphicItem *first = w.pictures().at(0);
    const QPoint at = w.view->mapFromScene(first->mapToScene(first->rect().center()));
    viewportWheel(w.view, at, 120, Qt::NoModifier);
    now += 400;
    viewportWheel(w.view, at, 120, Qt::NoModifier);
    now += 500; // within 0.5 s of the latest turn
    viewportWheel(w.view, at, -120, Qt::NoModifier);
    QCOMPARE(w.frame->undoStack()->count(), 1);
    const QStringList turned = w.seen();
    now += 501;
    viewportWheel(w.view, at, 120, Qt::NoModifier);
    QCOMPARE(w.frame->undoStack()->count(), 2);
    // Another picture's wheel step is a step of its own, however soon.
    viewportWheel(w.view, w.view->mapFromScene(QPointF(0, 300)), 120, Qt::NoModifier);
    QCOMPARE(w.frame->undoStack()->count(), 3);
    w.undo();
    w.undo();
    QCOMPARE(w.seen(), turned);
    w.undo();
    QCOMPARE(w.seen(), before);
    WorkspaceStep::setClockForTesting(nullptr);
}

void tst_OpertaionFrameUndo::escapeRestoresExactGeometry_data()
{
    QTest::addColumn<int>("setUpTo"); // steps made first; -1 none
    QTest::addColumn<QPointF>("from");
    // from (-1, -1): the reference line's left strip, 4 units from its end, dragged 30 out sideways.
    QTest::addColumn<QPointF>("to");
    // Ctrl+Z during a drag does what Esc does, and no more: the step before stays.
    QTest::addColumn<QKeySequence>("key");
    const QKeySequence esc(Qt::Key_Escape);
    const QKeySequence undo(Qt::CTRL | Qt::Key_Z);
    QTest::newRow("picture move") << -1 << QPointF(-600, -200) << QPointF(-560, -170) << esc;
    QTest::newRow("picture edge") << -1 << QPointF(-758, -200) << QPointF(-790, -200) << esc;
    QTest::newRow("picture rotation") << -1 << QPointF(-462, -459) << QPointF(-300, -430) << esc;
    QTest::newRow("handle move") << int(ReferenceLine) << QPointF(40, 54) << QPointF(90, 80) << esc;
    QTest::newRow("handle rim") << int(ReferenceLine) << QPointF(40, -60) << QPointF(40, -90) << esc;
    QTest::newRow("reference line edge") << int(ReferenceLine) << QPointF(-1, -1) << QPointF() << esc;
    QTest::newRow("P2 after the ratio") << int(P2) << QPointF(100, 0) << QPointF(130, 30) << esc;
    QTest::newRow("handle while the ratio follows") << int(P2) << QPointF(40, 54) << QPointF(90, 54) << esc;
    QTest::newRow("Ctrl+Z: picture move, history empty")
            << -1 << QPointF(-600, -200) << QPointF(-560, -170) << undo;
    QTest::newRow("Ctrl+Z: P2 after the ratio") << int(P2) << QPointF(100, 0) << QPointF(130, 30) << undo;
    QTest::newRow("Ctrl+Z: handle while the ratio follows")
            << int(P2) << QPointF(40, 54) << QPointF(90, 54) << undo;
}

// Esc (or Ctrl+Z) during a drag puts everything back as it was at the press, ends the drag (the moves and
// the release that follow do nothing) and leaves no undo step.
void tst_OpertaionFrameUndo::escapeRestoresExactGeometry()
{
    QFETCH(int, setUpTo);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QKeySequence, key);
    Window w(m_images);
    QVERIFY(w.ok);
    if (setUpTo >= 0)
        perform(w, Landmark1, Step(setUpTo));
    const QStringList before = w.seen();
    const QString status = w.status->text();
    const int depth = w.frame->undoStack()->count();

    if (from == QPointF(-1, -1)) {
        // The strips are given before the line's rotation.
        const LineItem *line = w.lines().first();
        auto at = [line](double x, double y) {
            return line->mapToScene(
                    RotatableRect::rotatePoint(QPointF(x, y), line->rotationCentre(), line->angle()));
        };
        from = at(0.5, 4);
        to = at(-30, 4);
    }
    // Scene events: exact positions, also inside the 1-wide line, which no whole pixel is.
    using TestSupport::sendSceneMouse;
    sendSceneMouse(w.scene, QEvent::GraphicsSceneMousePress, from, Qt::LeftButton, Qt::LeftButton);
    settle();
    for (int i = 1; i <= 4; ++i) {
        sendSceneMouse(w.scene, QEvent::GraphicsSceneMouseMove, from + (to - from) * (i / 4.0), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier, from);
        settle();
    }
    QVERIFY2(w.seen() != before, "the drag moved nothing");
    w.key(Qt::Key(key[0] & ~Qt::KeyboardModifierMask),
          Qt::KeyboardModifiers(key[0] & Qt::KeyboardModifierMask));
    QCOMPARE(w.seen(), before);
    QCOMPARE(w.status->text(), status);
    const QPointF further = to + QPointF(15, 15);
    sendSceneMouse(w.scene, QEvent::GraphicsSceneMouseMove, further, Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier, from);
    sendSceneMouse(w.scene, QEvent::GraphicsSceneMouseRelease, further, Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier, from);
    settle();
    QCOMPARE(w.seen(), before);
    QCOMPARE(w.frame->undoStack()->count(), depth);
    QCOMPARE(w.frame->undoStack()->index(), depth);
}

void tst_OpertaionFrameUndo::workspaceMenu()
{
    Window w(m_images);
    QVERIFY(w.ok);
    perform(w, Landmark1, Landmark2);
    const QStringList twoLandmarks = w.seen();
    // A right click on empty workspace (off the pictures) brings the workspace's menu.
    const QPoint empty = w.view->mapFromScene(QPointF(400, -300));
    QContextMenuEvent click(QContextMenuEvent::Mouse, empty, w.view->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(w.view->viewport(), &click);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    const QList<QAction *> actions = menu->actions();
    // The history's three, then 修改 and 打开测量记录… after a separator, then the loupe's switch
    // after another, then who reads and the statistics, then the PACS's three, then the main
    // window's 语言 / Language after a last one.
    QCOMPARE(actions.size(), 17);
    QVERIFY(actions.at(3)->isSeparator());
    QCOMPARE(actions.at(4)->text(), QStringLiteral("修改"));
    QVERIFY(!actions.at(4)->isEnabled()); // nothing reopened to revise
    QCOMPARE(actions.at(5)->text(), QStringLiteral("打开测量记录…"));
    QCOMPARE(actions.at(5)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    QVERIFY(actions.at(5)->isEnabled());
    QVERIFY(actions.at(6)->isSeparator());
    QCOMPARE(actions.at(7)->text(), QStringLiteral("放大镜"));
    QVERIFY(actions.at(8)->isSeparator());
    QVERIFY(actions.at(9)->text().startsWith(QStringLiteral("阅片者：")));
    QCOMPARE(actions.at(10)->text(), QStringLiteral("统计…"));
    QVERIFY(actions.at(11)->isSeparator());
    QCOMPARE(actions.at(12)->text(), QStringLiteral("从PACS打开…"));
    QCOMPARE(actions.at(13)->text(), QStringLiteral("PACS 设置…"));
    QCOMPARE(actions.at(14)->text(), QStringLiteral("重新发送"));
    QVERIFY(actions.at(15)->isSeparator());
    QCOMPARE(actions.at(16)->text(), QStringLiteral("语言 / Language"));
    QVERIFY(actions.at(16)->menu());
    QCOMPARE(actions.at(0)->text(), QStringLiteral("撤销"));
    QCOMPARE(actions.at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("重做"));
    QCOMPARE(actions.at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    QCOMPARE(actions.at(2)->text(), QStringLiteral("重新测量"));
    QVERIFY(!actions.at(2)->shortcut().isEmpty());
    QVERIFY(actions.at(0)->isEnabled());
    QVERIFY(!actions.at(1)->isEnabled());

    // 重新测量 clears the picks and keeps the pictures; it is undone like any step.
    const QRect entry = menu->actionGeometry(actions.at(2));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, entry.center());
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(w.handles().size(), 0);
    QCOMPARE(w.pictures().size(), 3);
    QCOMPARE(w.frame->measurement().state(), Measurement::State::NoLandmark);
    w.undo();
    QCOMPARE(w.seen(), twoLandmarks);
    QVERIFY(actions.at(1)->isEnabled());

    // On a handle, which takes no context menu of its own, the same menu comes.
    const QPoint onHandle = w.view->mapFromScene(w.handles().first()->pos() + QPointF(3, 3));
    QContextMenuEvent onItem(QContextMenuEvent::Mouse, onHandle, w.view->viewport()->mapToGlobal(onHandle));
    QApplication::sendEvent(w.view->viewport(), &onItem);
    QTRY_COMPARE(QApplication::activePopupWidget(), menu);
    menu->hide();

    // On a picture its own menu opens, with the workspace's entries after its own; they work.
    QStringList seen;
    TestSupport::WidgetAnswer<QMenu> answer(
            [&seen](QMenu *m) { TestSupport::chooseAction(m, QStringLiteral("重新测量"), &seen); });
    const QPoint onPicture = w.view->mapFromScene(QPointF(-200, -200));
    QContextMenuEvent onPictureClick(QContextMenuEvent::Mouse, onPicture,
                                     w.view->viewport()->mapToGlobal(onPicture));
    QApplication::sendEvent(w.view->viewport(), &onPictureClick);
    settle();
    QVERIFY(answer.seen());
    seen.replaceInStrings(QStringLiteral(" (off)"), QString());
    QCOMPARE(seen.size(), 12);
    QCOMPARE(seen.mid(0, 10),
             QStringList({"亮度/对比度…", "反相", "恢复原始显示", "", "撤销", "重做", "重新测量", "修改",
                          "打开测量记录…", "放大镜"}));
    QVERIFY(seen.at(10).startsWith(QStringLiteral("阅片者："))); // with the reader's name
    QCOMPARE(seen.at(11), QStringLiteral("统计…"));
    QCOMPARE(w.handles().size(), 0);
}

// Ctrl+Z with an empty history says so in the status line; once there is a step, it undoes it.
void tst_OpertaionFrameUndo::nothingToUndoIsSaid()
{
    Window w(m_images);
    QVERIFY(w.ok);
    w.undo();
    QCOMPARE(w.status->text(), QStringLiteral("没有可撤销的操作！"));
    QCOMPARE(w.status->property("IsCorrect").toBool(), false);
    perform(w, PictureMove, PictureMove);
    w.undo();
    QCOMPARE(w.status->text(), QStringLiteral("已撤销：调整影像"));
    QCOMPARE(w.frame->undoStack()->index(), 0);
    w.undo();
    QCOMPARE(w.status->text(), QStringLiteral("没有可撤销的操作！"));
}

// The keys are the workspace's: it has the focus from the start, keeps it when the menu bar's
// buttons and boxes are clicked, and Tab with nothing to select stays in it, so that a Space
// never reaches 打开.
void tst_OpertaionFrameUndo::keyboardStaysInTheWorkspace()
{
    Window w(m_images);
    QVERIFY(w.ok);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.view));
    FileDialogAnswer answer([](QFileDialog *dialog) { dialog->reject(); });
    for (const char *name :
         {"m_btnSave_MenuBar", "m_qcLockItem_MenuBar", "m_qcShowPos_MenuBar", "m_btnMax_MainGuide"}) {
        auto *button = w.window.findChild<QAbstractButton *>(QLatin1String(name));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.view));
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Space}) {
            w.key(key);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.view));
        }
    }
    QVERIFY(!answer.seen());
    // With a handle to choose, Tab chooses it and the arrows move it.
    w.pick(QPointF(40, -50));
    w.key(Qt::Key_Tab);
    w.key(Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.view));
    QVERIFY(w.handles().first()->pos() != QPointF(40, -50));
}

TARNWICK_TEST_MAIN(tst_OpertaionFrameUndo)
#include "tst_opertaionframe_undo.moc"
