// A measurement without the pointer: while a pick is awaited the arrows move a crosshair in the
// workspace, Enter or Space picks there as a double click there does, Esc puts it away, and the
// Menu key opens the menu there; a whole measurement, save included, by keys on the real window.

#include "items/PictureGraphicItem.h"
#include "items/SelectCircleItem.h"
#include "shell/FramelessWindow.h"
#include "shell/MenuBarFrame.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/scene/CrosshairMark.h"
#include "workspace/session/Measurement.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QAccessible>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>

#include <cmath>

using namespace WorkspaceTest;

namespace {

// Pictures 1 and 2 side by side, 3 below them, the view centred on the scene origin at zoom 1.
const QPointF Landmark1(-300, -50); // on picture 1
const QPointF Landmark2(300, 50); // on picture 2
const QPointF P1(-100, -150); // on picture 1
const QPointF P2(100, 150); // on picture 2
const QPointF OverBackground(0, -300); // between pictures 1 and 2

// Sends a key where the window system sends it: to the widget with the focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!to)
        QTest::qFail("no window has the keyboard", __FILE__, __LINE__);
    else
        QTest::keyClick(to, Qt::Key(key), modifiers);
    settle();
}

CrosshairMark *crosshairIn(QGraphicsScene *scene)
{
    const QList<CrosshairMark *> found = itemsOf<CrosshairMark>(scene);
    return found.isEmpty() ? nullptr : found.first();
}

bool crosshairShown(QGraphicsScene *scene)
{
    CrosshairMark *c = crosshairIn(scene);
    return c && c->isVisible();
}

using KeySender = std::function<void(int, Qt::KeyboardModifiers)>;

// Takes the crosshair to within one step of target with the arrows, ten steps at a time with
// Shift while that is shorter; the first arrow brings it up. False when it does not get there.
bool crosshairTo(QGraphicsScene *scene, const QPointF &target, double step, const KeySender &press)
{
    if (!crosshairShown(scene))
        press(Qt::Key_Right, Qt::NoModifier);
    for (int guard = 0; guard < 2000; ++guard) {
        CrosshairMark *c = crosshairIn(scene);
        if (!c || !c->isVisible())
            return false;
        const QPointF d = target - c->pos();
        const double eps = 1e-9;
        if (std::abs(d.x()) >= step - eps) {
            press(d.x() > 0 ? Qt::Key_Right : Qt::Key_Left,
                  std::abs(d.x()) >= 10 * step - eps ? Qt::ShiftModifier : Qt::NoModifier);
        } else if (std::abs(d.y()) >= step - eps) {
            press(d.y() > 0 ? Qt::Key_Down : Qt::Key_Up,
                  std::abs(d.y()) >= 10 * step - eps ? Qt::ShiftModifier : Qt::NoModifier);
        } else {
            return true;
        }
    }
    return false;
}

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
        view->setFocus();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view, Qt::Key(key), modifiers);
        settle();
    }
    CrosshairMark *crosshair() const { return crosshairIn(scene); }
    bool crosshairTo(const QPointF &target, double step)
    {
        return ::crosshairTo(scene, target, step, [this](int k, Qt::KeyboardModifiers m) { key(k, m); });
    }
    bool shown() const { return crosshairShown(scene); }
    bool ok = false;
};

} // namespace

class tst_KeyboardPick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void crosshairStep_data();
    void crosshairStep();
    void onlyWhileAPickIsAwaited();
    void viewFollowsWithThePointerResting();
    void enterPicksAsADoubleClick_data();
    void enterPicksAsADoubleClick();
    void menuByKeys_data();
    void menuByKeys();
    void menuKeyOverAPicture();
    void wholeMeasurementByKeys();

private:
    QTemporaryDir m_dir;
    QStringList m_images;
};

void tst_KeyboardPick::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("settings")));
    QVERIFY(writePictures(m_dir, &m_images));
}

void tst_KeyboardPick::init()
{
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmaris"),
              QStringLiteral("tarnwick"))
            .clear();
}

void tst_KeyboardPick::crosshairStep_data()
{
    QTest::addColumn<int>("notches");
    QTest::addColumn<bool>("loupe");
    QTest::addColumn<bool>("shift");
    for (int notches : {0, 10}) {
        for (bool loupe : {false, true}) {
            for (bool shift : {false, true}) {
                QTest::addRow("zoom notches %d, loupe %s%s", notches, loupe ? "on" : "off",
                              shift ? ", Shift" : "")
                        << notches << loupe << shift;
            }
        }
    }
}

// The first arrow brings the crosshair up in the middle of the view and moves it by a screen
// pixel (a quarter with the loupe, ten times with Shift); the loupe, with no pointer over the
// view, comes up beside it and shows its point.
void tst_KeyboardPick::crosshairStep()
{
    QFETCH(int, notches);
    QFETCH(bool, loupe);
    QFETCH(bool, shift);
    Fixture f(m_images);
    QVERIFY(f.ok);
    for (int i = 0; i < notches; ++i)
        f.view->zoomIn(2);
    f.view->loupe()->setSwitchedOn(loupe);
    QVERIFY(!f.shown());
    const QPointF start = f.view->mapToScene(f.view->viewport()->rect().center());
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    const double step = (1 / f.view->zoomFactor()) * (loupe ? 0.25 : 1) * (shift ? 10 : 1);

    f.key(Qt::Key_Right, modifiers);
    QVERIFY(f.shown());
    QCOMPARE(f.crosshair()->pos(), start + QPointF(step, 0));
    f.key(Qt::Key_Down, modifiers);
    f.key(Qt::Key_Down, modifiers);
    f.key(Qt::Key_Left, modifiers);
    f.key(Qt::Key_Up, modifiers);
    QCOMPARE(f.crosshair()->pos(), start + QPointF(0, step));
    QCOMPARE(f.view->loupe()->isVisible(), loupe);
    if (loupe) {
        QCOMPARE(f.view->loupe()->crosshairScenePos(), f.crosshair()->pos());
        QVERIFY(!f.view->loupe()->geometry().contains(f.view->mapFromScene(f.crosshair()->pos())));
    }
    // Nothing was picked or moved on the way.
    QVERIFY(f.frame.measurement().landmarks().isEmpty());
    QCOMPARE(f.frame.undoStack()->count(), 0);
}

// With fewer than three pictures or once the ratio stands there is nothing to pick; a chosen
// mark takes the arrows until Esc puts the choice away; Esc takes the crosshair down.
void tst_KeyboardPick::onlyWhileAPickIsAwaited()
{
    {
        Fixture f(m_images.mid(0, 2));
        QVERIFY(f.ok);
        f.key(Qt::Key_Right);
        QVERIFY(!f.shown());
    }
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.view->loupe()->setSwitchedOn(false);
    QVERIFY(f.crosshairTo(Landmark1, 1));
    const QPointF at = f.crosshair()->pos();
    f.key(Qt::Key_Return);
    QCOMPARE(f.frame.measurement().landmarks().size(), 1);
    QCOMPARE(f.frame.measurement().landmarks().first().pos, at);
    QVERIFY(!f.shown()); // the new handle is chosen: the arrows move it
    f.key(Qt::Key_Right);
    QCOMPARE(f.frame.measurement().landmarks().first().pos, at + QPointF(1, 0));
    QVERIFY(!f.shown());
    f.key(Qt::Key_Escape); // the choice goes
    f.key(Qt::Key_Up);
    QVERIFY(f.shown());
    QCOMPARE(f.crosshair()->pos(), at + QPointF(0, -1)); // back where it was, one step on
    QCOMPARE(f.frame.measurement().landmarks().first().pos, at + QPointF(1, 0));
    f.key(Qt::Key_Escape);
    QVERIFY(!f.shown());
    f.key(Qt::Key_Space); // with nothing shown or chosen, nothing is picked
    QCOMPARE(f.frame.measurement().landmarks().size(), 1);

    for (const QPointF &target : {Landmark2, Landmark2, P1, P2}) {
        f.key(Qt::Key_Escape);
        QVERIFY(f.crosshairTo(target, 1));
        f.key(Qt::Key_Space);
    }
    QCOMPARE(f.frame.measurement().state(), Measurement::State::Done);
    f.key(Qt::Key_Escape);
    const Measurement done = f.frame.measurement();
    f.key(Qt::Key_Left);
    QVERIFY(!f.shown());
    QCOMPARE(f.frame.measurement(), done);
}

// Taken past the view's edge, the crosshair scrolls the view along; the view then hands the
// resting pointer's move on to the scene again, which is no move of the user's and leaves the
// crosshair up. A real move of the pointer takes it down.
void tst_KeyboardPick::viewFollowsWithThePointerResting()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.view->loupe()->setSwitchedOn(false);
    const QPoint resting = f.view->mapFromScene(OverBackground);
    viewportMouse(f.view, QEvent::MouseMove, resting, Qt::NoButton, Qt::NoButton);
    const QRectF seen = f.view->mapToScene(f.view->viewport()->rect()).boundingRect();
    const QPointF beyond(seen.right() + 100, 0);
    QVERIFY(f.crosshairTo(beyond, 1));
    QVERIFY(f.shown());
    QVERIFY(QLineF(f.crosshair()->pos(), beyond).length() < 1);
    QVERIFY(f.view->mapToScene(f.view->viewport()->rect()).boundingRect().contains(beyond));
    viewportMouse(f.view, QEvent::MouseMove, resting + QPoint(5, 0), Qt::NoButton, Qt::NoButton);
    QVERIFY(!f.shown());
}

void tst_KeyboardPick::enterPicksAsADoubleClick_data()
{
    QTest::addColumn<QList<QPointF>>("spots");
    QTest::newRow("a landmark") << QList<QPointF> {Landmark1};
    QTest::newRow("a landmark picked again on its picture")
            << QList<QPointF> {Landmark1, Landmark1 + QPointF(40, 30)};
    QTest::newRow("on a handle: its place said") << QList<QPointF> {Landmark1, Landmark1 + QPointF(3, 2)};
    QTest::newRow("on the second handle: the reference line")
            << QList<QPointF> {Landmark1, Landmark2, Landmark2 + QPointF(-2, 4)};
    QTest::newRow("P1 and P2: the ratio") << QList<QPointF> {Landmark1, Landmark2, Landmark1, P1, P2};
    QTest::newRow("P1 on the reference line over a picture")
            << QList<QPointF> {Landmark1, Landmark2, Landmark1, QPointF(-200, -100 / 3.0)};
    QTest::newRow("on the reference line between the pictures: nothing")
            << QList<QPointF> {Landmark1, Landmark2, Landmark1, QPointF(0, 0)};
    QTest::newRow("off every picture: nothing") << QList<QPointF> {OverBackground};
}

// Enter at the crosshair and a double click at the same scene point leave the same measurement,
// the same undo steps, the same status line and the same lock.
void tst_KeyboardPick::enterPicksAsADoubleClick()
{
    QFETCH(QList<QPointF>, spots);
    QList<QPointF> reached;
    Measurement byKeys;
    QString keysTip;
    int keysSteps = -1;
    int keysLargeTips = -1;
    bool keysLocked = false;
    {
        Fixture f(m_images);
        QVERIFY(f.ok);
        f.view->loupe()->setSwitchedOn(false);
        for (const QPointF &spot : qAsConst(spots)) {
            f.key(Qt::Key_Escape);
            QVERIFY(f.crosshairTo(spot, 1));
            reached << f.crosshair()->pos();
            f.key(Qt::Key_Enter);
        }
        f.key(Qt::Key_Escape); // gives the status line back from a preview
        byKeys = f.frame.measurement();
        keysTip = f.lastTipText();
        keysSteps = f.frame.undoStack()->count();
        keysLargeTips = f.largeTips.count();
        keysLocked = f.lockBox.isChecked();
    }
    Fixture f(m_images);
    QVERIFY(f.ok);
    for (const QPointF &spot : qAsConst(reached))
        sceneDoubleClick(f.scene, spot);
    QCOMPARE(byKeys, f.frame.measurement());
    QCOMPARE(keysTip, f.lastTipText());
    QCOMPARE(keysSteps, f.frame.undoStack()->count());
    QCOMPARE(keysLargeTips, f.largeTips.count());
    QCOMPARE(keysLocked, f.lockBox.isChecked());
}

void tst_KeyboardPick::menuByKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("atCrosshair");
    QTest::newRow("Menu key at the crosshair") << int(Qt::Key_Menu) << int(Qt::NoModifier) << true;
    QTest::newRow("Menu key, no crosshair: the middle") << int(Qt::Key_Menu) << int(Qt::NoModifier) << false;
    QTest::newRow("Shift+F10 at the crosshair") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
}

// The workspace's menu opens where the keys point, and its entries go by Down and Return: with a
// landmark placed, the first entry that can be chosen is 撤销.
void tst_KeyboardPick::menuByKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, atCrosshair);
    Fixture f(m_images);
    QVERIFY(f.ok);
    // Small enough for the menu to open where it is asked to on the offscreen screen.
    f.frame.resize(560, 320);
    f.view->loupe()->setSwitchedOn(false);
    QVERIFY(f.crosshairTo(Landmark1, 1));
    f.key(Qt::Key_Return);
    QCOMPARE(f.frame.measurement().landmarks().size(), 1);
    f.key(Qt::Key_Escape);
    const QPointF aboveFirst(-450, -300); // over the grid
    if (atCrosshair)
        QVERIFY(f.crosshairTo(aboveFirst, 1));
    else
        f.view->centerOn(aboveFirst);
    settle();
    const QPoint expected = f.view->viewport()->mapToGlobal(
            atCrosshair ? f.view->mapFromScene(f.crosshair()->pos()) : f.view->viewport()->rect().center());
    auto *menu = f.frame.findChild<QMenu *>();
    QVERIFY(menu);
    QVERIFY(!menu->isVisible());
    f.key(key, Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), expected);
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("撤销"));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(f.frame.measurement().landmarks().isEmpty());
}

// Over a picture the Menu key opens the picture's own menu, as the right button there does; Esc
// closes it and nothing changes.
void tst_KeyboardPick::menuKeyOverAPicture()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.view->loupe()->setSwitchedOn(false);
    QVERIFY(f.crosshairTo(P1, 1));
    QStringList entries;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, [&]() {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            watch.stop();
            for (QAction *a : menu->actions())
                entries << a->text();
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    watch.start();
    f.key(Qt::Key_Menu); // returns once the menu has been closed
    QVERIFY(entries.contains(QStringLiteral("反相")));
    QVERIFY(entries.contains(QStringLiteral("撤销")));
    QVERIFY(f.frame.measurement().landmarks().isEmpty());
    QVERIFY(f.shown());
}

// Everything by keys on the real window, sent where the window system sends them: the pictures
// opened with Ctrl+O and typed into the file dialog, the loupe switched with M, the landmarks,
// the reference line, P1 and P2 placed with the crosshair, the tip window closed with Esc and
// the save by Ctrl+S. The ratio is the one double clicks at the same scene points give, the
// status line's name announces it, and the table has the row.
void tst_KeyboardPick::wholeMeasurementByKeys()
{
    const QString table = QCoreApplication::applicationDirPath() + QStringLiteral("/config/measurements.csv");
    auto rows = [&table]() {
        QFile file(table);
        return file.open(QIODevice::ReadOnly) ? MeasurementCsv::decode(file.readAll())
                                              : QList<MeasurementCsv::Row>();
    };
    const int rowsBefore = rows().size();
    ImageOpening::setStatusDelay(-1);
    QList<QPointF> reached;
    Measurement byKeys;
    QString ratioText;
    {
        const KeySender toFocus = [](int k, Qt::KeyboardModifiers m) { press(k, m); };
        MainWindowFixture w({}, true);
        QVERIFY(w.ok);
        QVERIFY(w.view->hasFocus());
        for (int i = 0; i < 3; ++i) {
            const QString path = m_images.at(i);
            FileDialogAnswer answer([path](QFileDialog *dialog) { typeAndAccept(dialog, path); });
            press(Qt::Key_O, Qt::ControlModifier);
            QTRY_COMPARE(w.pictures().size(), i + 1);
            QVERIFY(answer.seen());
            // The window manager's part, which the offscreen platform leaves out: the keyboard
            // goes back to the main window when the dialog closes.
            w.window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w.window));
        }
        QVERIFY(w.view->loupe()->isSwitchedOn());
        press(Qt::Key_M); // whole screen pixels for the way there
        QVERIFY(!w.view->loupe()->isSwitchedOn());
        // On pictures 1, 2, 1 and 3 where they were opened; picture 3 lies beyond the view's
        // right edge, which follows the crosshair there.
        const QPointF l1(-500, -300);
        const QPointF l2(100, -200);
        const QPointF p1(-300, -100);
        const QPointF p2(800, -150);
        QVERIFY(crosshairTo(w.scene, l1, 1, toFocus));
        reached << crosshairIn(w.scene)->pos();
        press(Qt::Key_Return);
        QTRY_VERIFY(w.window.menuBar()
                            ->findChild<QCheckBox *>(QStringLiteral("m_qcLockItem_MenuBar"))
                            ->isChecked());
        press(Qt::Key_Escape);
        QVERIFY(crosshairTo(w.scene, l2, 1, toFocus));
        reached << crosshairIn(w.scene)->pos();
        press(Qt::Key_Space);
        press(Qt::Key_Return); // on the chosen second handle: the reference line
        QCOMPARE(w.frame->measurement().state(), Measurement::State::LineLaid);
        press(Qt::Key_Escape);
        QVERIFY(crosshairTo(w.scene, p1, 1, toFocus));
        reached << crosshairIn(w.scene)->pos();
        press(Qt::Key_Return);
        press(Qt::Key_Escape);
        QVERIFY(crosshairTo(w.scene, p2 - QPointF(3, 3), 1, toFocus));
        press(Qt::Key_M); // quarter pixels for the last of the way
        QVERIFY(w.view->loupe()->isSwitchedOn());
        QVERIFY(crosshairTo(w.scene, p2, 0.25, toFocus));
        QVERIFY(w.view->loupe()->isVisible());
        QVERIFY(w.view->mapToScene(w.view->viewport()->rect())
                        .boundingRect()
                        .contains(crosshairIn(w.scene)->pos()));
        reached << crosshairIn(w.scene)->pos();
        press(Qt::Key_Return);
        QCOMPARE(w.frame->measurement().state(), Measurement::State::Done);
        byKeys = w.frame->measurement();
        ratioText = w.status->text();
        QVERIFY(ratioText.startsWith(QStringLiteral("P1P3占P1P2的百分比为")));
        QAccessibleInterface *status = QAccessible::queryAccessibleInterface(w.status);
        QVERIFY(status && status->text(QAccessible::Name).contains(ratioText));

        FramelessWindow *tip = w.window.tipWindow();
        QTRY_VERIFY(tip->isVisible());
        tip->activateWindow(); // as a window manager does with a new modal window
        QVERIFY(QTest::qWaitForWindowActive(tip));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!tip->isVisible());
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        press(Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(rows().size(), std::max(rowsBefore, 1) + 1); // a header, then the rows
        QCOMPARE(w.status->property("IsCorrect").toBool(), true);
    }
    ImageOpening::setStatusDelay(ImageOpening::statusDelayMs);
    const MeasurementCsv::Row row = rows().last();
    const QString ratioField = row.fields.at(MeasurementCsv::columns().indexOf(QStringLiteral("ratio")));
    QCOMPARE(QStringLiteral("P1P3占P1P2的百分比为") + ratioField, ratioText);

    Workspace clicks;
    QVERIFY(clicks.openPaths(m_images));
    for (const QPointF &spot : {reached.at(0), reached.at(1), reached.at(1), reached.at(2), reached.at(3)})
        sceneDoubleClick(clicks.scene, spot);
    QCOMPARE(clicks.frame.measurement(), byKeys);
    QCOMPARE(clicks.lastTipText(), ratioText);
}

TARNWICK_TEST_MAIN(tst_KeyboardPick)
#include "tst_keyboardpick.moc"
