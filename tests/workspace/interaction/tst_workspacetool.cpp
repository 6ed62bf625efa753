// The interaction tool on a bare scene, as tst_qgraphicsitem drives items: scene mouse events and
// key events to a view that is never shown, three pictures made from images in memory (no file,
// no dialog, no main window). It turns them into session calls, draws through the mark layer and
// speaks through the status line.

#include "workspace/interaction/WorkspaceTool.h"
#include "workspace/scene/MarkLayer.h"
#include "workspace/scene/PreviewOverlay.h"
#include "workspace/session/WorkspaceSession.h"
#include "workspace/status/StatusLine.h"
#include "workspace/status/StatusTexts.h"

#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "tests/support/TestSupport.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QAction>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using TestSupport::sceneDoubleClick;
using TestSupport::sceneDrag;
using TestSupport::sendSceneHover;
using Target = WorkspaceSession::Target;
using State = Measurement::State;
Q_DECLARE_METATYPE(Measurement::State)

namespace {

template<typename T> int itemsOfType(const QGraphicsScene &scene)
{
    const QList<QGraphicsItem *> items = scene.items();
    return int(
            std::count_if(items.begin(), items.end(), [](QGraphicsItem *i) { return dynamic_cast<T *>(i); }));
}

// Everything the frame would build around the tool, without the frame.
struct Bench
{
    QGraphicsScene scene {-1000, -1000, 2000, 2000};
    ElementsGraphicsView view;
    QList<PictureGraphicItem *> pictures;
    WorkspaceSession session;
    StatusLine status;
    MarkLayer marks {&scene};
    PreviewOverlay preview {&scene};
    QAction cancelDrag;
    QAction remeasure;
    QMenu menu;
    std::unique_ptr<WorkspaceTool> tool;
    QSignalSpy tips {&status, &StatusLine::tipChanged};

    // Pictures of 300 x 200 at (-400, -300), (-100, -300) and (200, -300) (scene; shown 60 x 40
    // times five: 300 x 200), locked as the first pick would lock them.
    explicit Bench(int count = 3)
    {
        view.setScene(&scene);
        tool = std::make_unique<WorkspaceTool>(
                WorkspaceTool::Parts {&session, &marks, &preview, &status, &view, &scene, &pictures,
                                      &cancelDrag, &remeasure, &menu, [](QPointF s) { return s / 35; }});
        // As the frame wires its Esc and its menu's re-measure.
        QObject::connect(&cancelDrag, &QAction::triggered, tool.get(), &WorkspaceTool::cancelDrag);
        QObject::connect(&remeasure, &QAction::triggered, tool.get(), &WorkspaceTool::remeasure);
        for (int i = 0; i < count; ++i) {
            auto *item = new PictureGraphicItem;
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(Qt::gray);
            item->setRect(QRectF(0, 0, 300, 200), true);
            item->setImage(std::move(image));
            item->setPos(-400 + 300 * i, -300);
            item->setEditable(false);
            scene.addItem(item);
            pictures.append(item);
            QObject::connect(item, &PictureGraphicItem::signal_OnSelectedPoint, tool.get(),
                             &WorkspaceTool::pickOnPicture);
            QObject::connect(item, &PictureGraphicItem::signal_OnWheelChanged, tool.get(),
                             &WorkspaceTool::wheelOnPicture);
            WorkspaceSession::Picture picture;
            picture.geometry = MarkLayer::geometryOf(item);
            session.addPicture(picture);
        }
        QCoreApplication::processEvents();
    }

    QString lastTip() const { return tips.isEmpty() ? QString() : tips.last().at(1).toString(); }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(&view, &press);
    }

    // Landmarks at (-250, -250) on picture 0 and (50, -150) on picture 1, the line laid through
    // them by a double click on handle 1.
    void layLine()
    {
        sceneDoubleClick(&scene, QPointF(-250, -250));
        sceneDoubleClick(&scene, QPointF(50, -150));
        sceneDoubleClick(&scene, QPointF(-250, -250));
    }
};

} // namespace

class tst_WorkspaceTool : public QObject
{
    Q_OBJECT

private slots:
    void measurement_data();
    void measurement();
    void fewerPicturesRefuse();
    void handleDragIsOneStepAndEscPutsItBack();
    void nudges_data();
    void nudges();
    void previewAndItsWithdrawal();
    void wheelStepsAPicture();
};

void tst_WorkspaceTool::measurement_data()
{
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("tip");
    // The reference line runs from (-250, -250) to (50, -150): y = -250 + (x + 250) / 3.
    QTest::newRow("crossing halfway")
            << QPointF(-10, -230) << QPointF(-10, -110) << State::Done << StatusTexts::ratio(0.5);
    QTest::newRow("P2 on P1: refused") << QPointF(-10, -230) << QPointF(-10, -230) << State::Closed
                                       << StatusTexts::refusal(Measurement::Refusal::SamePoint);
    QTest::newRow("parallel to the line: refused")
            << QPointF(-40, -280) << QPointF(110, -230) << State::Closed
            << StatusTexts::refusal(Measurement::Refusal::NoCrossing);
}

void tst_WorkspaceTool::measurement()
{
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(State, state);
    QFETCH(QString, tip);

    Bench b;
    QSignalSpy firstPicks(b.tool.get(), &WorkspaceTool::firstPick);
    QSignalSpy largeTips(b.tool.get(), &WorkspaceTool::largeTip);
    b.layLine();
    QCOMPARE(firstPicks.count(), 1);
    QCOMPARE(b.session.measurement().state(), State::LineLaid);
    // The handle's tip names the landmarks so far and where the handle lies on the grid.
    QVERIFY(b.tips.contains(QList<QVariant> {1, StatusTexts::landmarkAt(2, QPointF(-250, -250) / 35)}));
    QCOMPARE(itemsOfType<SelectCircleItem>(b.scene), 2);
    QCOMPARE(b.session.undoStack()->count(), 3);

    sceneDoubleClick(&b.scene, p1);
    QCOMPARE(b.session.measurement().p1()->pos, p1);
    QCOMPARE(b.marks.selection(), (Target {Target::P1, -1}));
    sceneDoubleClick(&b.scene, p2);
    QCOMPARE(b.session.measurement().state(), state);
    QCOMPARE(b.lastTip(), tip);
    QCOMPARE(b.tips.last().at(0).toInt(), state == State::Done ? 1 : 0);
    QCOMPARE(largeTips.count(), state == State::Done ? 1 : 0);
    // P1, P2 and, with a ratio, P3.
    QCOMPARE(itemsOfType<PointItem>(b.scene), state == State::Done ? 3 : 2);
    QCOMPARE(b.session.undoStack()->count(), 5);
    QVERIFY(b.remeasure.isEnabled());
}

void tst_WorkspaceTool::fewerPicturesRefuse()
{
    Bench b(2);
    sceneDoubleClick(&b.scene, QPointF(-250, -250));
    QCOMPARE(b.lastTip(), StatusTexts::needThreePictures());
    QCOMPARE(b.tips.last().at(0).toInt(), 0);
    QCOMPARE(b.session.measurement().state(), State::NoLandmark);
    QCOMPARE(b.session.undoStack()->count(), 0);
}

void tst_WorkspaceTool::handleDragIsOneStepAndEscPutsItBack()
{
    Bench b;
    b.layLine();
    const int steps = b.session.undoStack()->count();
    b.marks.select({});
    sceneDrag(&b.scene, QPointF(50, -150), QPointF(80, -120));
    QCOMPARE(b.session.undoStack()->count(), steps + 1);
    QCOMPARE(b.session.undoStack()->text(steps), QStringLiteral("拖动支点"));
    QCOMPARE(b.session.measurement().landmarks().last().pos, QPointF(80, -120));
    // The dragged handle is the one the arrow keys move next.
    QCOMPARE(b.marks.selection(), (Target {Target::Landmark, 1}));
    QVERIFY(!b.cancelDrag.isEnabled());

    // Esc in the middle of a drag: back where the press found it, and no step.
    using TestSupport::sendSceneMouse;
    sendSceneMouse(&b.scene, QEvent::GraphicsSceneMousePress, QPointF(80, -120), Qt::LeftButton,
                   Qt::LeftButton);
    QVERIFY(b.cancelDrag.isEnabled());
    sendSceneMouse(&b.scene, QEvent::GraphicsSceneMouseMove, QPointF(120, -60), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier, QPointF(80, -120));
    QCOMPARE(b.session.measurement().landmarks().last().pos, QPointF(120, -60));
    b.cancelDrag.trigger();
    QCOMPARE(b.session.measurement().landmarks().last().pos, QPointF(80, -120));
    QVERIFY(!b.scene.mouseGrabberItem());
    sendSceneMouse(&b.scene, QEvent::GraphicsSceneMouseRelease, QPointF(120, -60), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier, QPointF(80, -120));
    QCOMPARE(b.session.undoStack()->count(), steps + 1);
    QCOMPARE(b.marks.itemOf({Target::Landmark, 1})->pos(), QPointF(80, -120));
}

void tst_WorkspaceTool::nudges_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPointF>("delta"); // scene units at zoom 1, loupe off
    QTest::newRow("left") << int(Qt::Key_Left) << int(Qt::NoModifier) << QPointF(-1, 0);
    QTest::newRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier) << QPointF(0, 1);
    QTest::newRow("Shift+up: ten") << int(Qt::Key_Up) << int(Qt::ShiftModifier) << QPointF(0, -10);
}

void tst_WorkspaceTool::nudges()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPointF, delta);
    Bench b;
    b.view.loupe()->setSwitchedOn(false);
    b.layLine();
    sceneDoubleClick(&b.scene, QPointF(-10, -230));
    const int steps = b.session.undoStack()->count();
    // P1 is selected by its pick; Tab goes on to the handles and comes back round.
    QCOMPARE(b.marks.selection(), (Target {Target::P1, -1}));
    b.key(Qt::Key_Tab);
    QCOMPARE(b.marks.selection(), (Target {Target::Landmark, 0}));
    b.key(Qt::Key_Backtab);
    QCOMPARE(b.marks.selection(), (Target {Target::P1, -1}));

    b.key(key, Qt::KeyboardModifiers(modifiers));
    b.key(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(b.session.measurement().p1()->pos, QPointF(-10, -230) + 2 * delta);
    QCOMPARE(b.session.measurement().p1()->picture, 1);
    // One burst, one step.
    QCOMPARE(b.session.undoStack()->count(), steps + 1);
    b.session.undoStack()->undo();
    QCOMPARE(b.session.measurement().p1()->pos, QPointF(-10, -230));
}

void tst_WorkspaceTool::previewAndItsWithdrawal()
{
    Bench b;
    b.layLine();
    sceneDoubleClick(&b.scene, QPointF(-10, -230));
    const QString standing = b.lastTip();
    sendSceneHover(&b.scene, QPointF(-10, -110));
    QVERIFY(b.preview.isShown());
    QCOMPARE(b.lastTip(), StatusTexts::preview(0.5));
    // Off the pictures: no preview, the standing tip back.
    sendSceneHover(&b.scene, QPointF(-10, 500));
    QVERIFY(!b.preview.isShown());
    QCOMPARE(b.lastTip(), standing);
}

void tst_WorkspaceTool::wheelStepsAPicture()
{
    Bench b;
    for (PictureGraphicItem *picture : qAsConst(b.pictures))
        picture->setEditable(true);
    TestSupport::sendSceneWheel(&b.scene, QPointF(50, -200), 120);
    QCOMPARE(b.pictures.at(1)->rect(), QRectF(0, 0, 330, 220));
    QCOMPARE(b.pictures.at(1)->pos(), QPointF(-115, -310));
    QCOMPARE(b.session.pictures().at(1).geometry, MarkLayer::geometryOf(b.pictures.at(1)));
    QCOMPARE(b.session.undoStack()->count(), 1);
    b.session.undoStack()->undo();
    QCOMPARE(b.pictures.at(1)->rect(), QRectF(0, 0, 300, 200));
    QCOMPARE(b.pictures.at(1)->pos(), QPointF(-100, -300));
}

TARNWICK_TEST_MAIN(tst_WorkspaceTool)
#include "tst_workspacetool.moc"
