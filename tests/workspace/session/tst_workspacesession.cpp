// The workspace session on its own, with no window, scene or picture file: its picks, the lines
// it lays, its undo steps (exact states back and forth, one changed() per edit), drags, nudges
// and the wheel.

#include "workspace/session/WorkspaceSession.h"

#include "tests/support/TestSupport.h"
#include "workspace/session/WorkspaceStep.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>

using Session = WorkspaceSession;
using State = Measurement::State;
Q_DECLARE_METATYPE(Session::Pick)
Q_DECLARE_METATYPE(State)

namespace {

// The three pictures as they lie after loading: 600 x 400 at the workspace's three places.
void addThree(Session &s)
{
    const QList<QPointF> places {QPointF(-762, -439), QPointF(-82, -439), QPointF(618, -439)};
    for (int i = 0; i < 3; ++i) {
        Session::Picture p;
        p.file = QStringLiteral("/pictures/%1.jpg").arg(i + 1);
        p.sourceSize = QSize(3000, 2000);
        p.geometry = {places.at(i), QRectF(0, 0, 600, 400), 0, QPointF(300, 200)};
        s.addPicture(p);
    }
}

// Landmarks at (4, -5) on picture 0 and (4, 5) on picture 1, the line laid: P1 and P2 next.
void toLineLaid(Session &s)
{
    s.pick(0, QPointF(4, -5));
    s.pick(1, QPointF(4, 5));
    s.layReferenceLine();
}

Session::Reading readingOf(const Session &s)
{
    Session::Reading r;
    for (const Session::Picture &p : s.pictures())
        r.pictures.append(p.geometry);
    r.handles = s.measurement().landmarks();
    if (s.referenceLine())
        r.referenceLine = s.referenceLine()->geometry;
    if (s.segment())
        r.segment = s.segment()->geometry;
    return r;
}

// Each edit of a measurement, as the scene side would call it.
using Edit = std::function<void(Session &)>;

} // namespace

Q_DECLARE_METATYPE(Edit)

class tst_WorkspaceSession : public QObject
{
    Q_OBJECT

private slots:
    void picks_data();
    void picks();
    void edits_data();
    void edits();
    void linesFollowTheLandmarks();
    void wheelStepsMerge();
    void drags();
    void undoDuringDragEndsIt();
    void nudgeBursts();
    void restoreFromRecord();
};

void tst_WorkspaceSession::picks_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QList<int>>("on"); // the picture of each pick, in order; -2 lays the line
    QTest::addColumn<QList<Session::Pick>>("outcomes");
    QTest::addColumn<State>("state");
    QTest::addColumn<QStringList>("steps");

    using P = Session::Pick;
    QTest::newRow("the whole measurement")
            << 3 << QList<int> {0, 1, -2, 2, 2}
            << QList<P> {P::Landmark, P::Landmark, P::Landmark, P::P1, P::P2} << State::Done
            << QStringList {"选取支点", "选取支点", "绘制参考线", "选取P1", "选取P2"};
    QTest::newRow("fewer than three pictures: refused, no step")
            << 2 << QList<int> {0} << QList<P> {P::Refused} << State::NoLandmark << QStringList();
    QTest::newRow("the same picture again replaces its landmark")
            << 3 << QList<int> {1, 1} << QList<P> {P::Landmark, P::Landmark} << State::OneLandmark
            << QStringList {"选取支点", "选取支点"};
    QTest::newRow("two landmarks take no third")
            << 3 << QList<int> {0, 1, 2} << QList<P> {P::Landmark, P::Landmark, P::Ignored}
            << State::TwoLandmarks << QStringList {"选取支点", "选取支点"};
    QTest::newRow("no picture: ignored")
            << 3 << QList<int> {-1} << QList<P> {P::Ignored} << State::NoLandmark << QStringList();
}

void tst_WorkspaceSession::picks()
{
    QFETCH(int, pictures);
    QFETCH(QList<int>, on);
    QFETCH(QList<Session::Pick>, outcomes);
    QFETCH(State, state);
    QFETCH(QStringList, steps);

    Session s;
    addThree(s);
    if (pictures < 3) {
        Session fewer;
        for (int i = 0; i < pictures; ++i)
            fewer.addPicture(s.pictures().at(i));
        QCOMPARE(fewer.pick(on.first(), QPointF(1, 1)), outcomes.first());
        QCOMPARE(fewer.measurement().state(), state);
        QCOMPARE(fewer.undoStack()->count(), 0);
        return;
    }
    const QList<QPointF> spots {QPointF(4, -5), QPointF(4, 5), QPointF(0, 0), QPointF(10, 0)};
    int spot = 0;
    for (int i = 0; i < on.size(); ++i) {
        if (on.at(i) == -2) {
            QCOMPARE(s.layReferenceLine(), Session::LineOutcome::Laid);
            continue;
        }
        QCOMPARE(s.classify(on.at(i), spots.at(spot)), outcomes.at(i));
        QCOMPARE(s.pick(on.at(i), spots.at(spot)), outcomes.at(i));
        if (outcomes.at(i) != Session::Pick::Ignored)
            spot = std::min(spot + 1, int(spots.size()) - 1);
    }
    QCOMPARE(s.measurement().state(), state);
    QStringList texts;
    for (int i = 0; i < s.undoStack()->count(); ++i)
        texts << s.undoStack()->text(i);
    QCOMPARE(texts, steps);
    if (state == State::Done) {
        QCOMPARE(s.measurement().crossing()->p3, QPointF(4, 0));
        QCOMPARE(s.measurement().crossing()->ratio, 0.4);
    }
}

void tst_WorkspaceSession::edits_data()
{
    QTest::addColumn<Edit>("prepare");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("parts");

    const Edit nothing = [](Session &) {};
    const Edit lineLaid = [](Session &s) { toLineLaid(s); };
    const Edit done = [](Session &s) {
        toLineLaid(s);
        s.pick(2, QPointF(0, 0));
        s.pick(2, QPointF(10, 0));
    };
    const int marks = Session::Marks;
    QTest::newRow("landmark") << nothing << Edit([](Session &s) { s.pick(0, QPointF(4, -5)); }) << marks;
    QTest::newRow("reference line") << Edit([](Session &s) {
        s.pick(0, QPointF(4, -5));
        s.pick(1, QPointF(4, 5));
    }) << Edit([](Session &s) { s.layReferenceLine(); })
                                    << marks;
    QTest::newRow("P1") << lineLaid << Edit([](Session &s) { s.pick(2, QPointF(0, 0)); }) << marks;
    QTest::newRow("P2") << Edit([](Session &s) {
        toLineLaid(s);
        s.pick(2, QPointF(0, 0));
    }) << Edit([](Session &s) { s.pick(2, QPointF(10, 0)); })
                        << marks;
    QTest::newRow("wheel") << nothing << Edit([](Session &s) { s.wheel(1, 1); }) << int(Session::Layout);
    QTest::newRow("remeasure") << done << Edit([](Session &s) { s.remeasure(); }) << marks;
    QTest::newRow("nudge P2 onto P1: closed") << done << Edit([](Session &s) {
        s.nudge({Session::Target::P2, -1}, QPointF(0, 0), 2);
    }) << marks;
    QTest::newRow("nudge a landmark") << done << Edit([](Session &s) {
        s.nudge({Session::Target::Landmark, 0}, QPointF(4.25, -5), -1);
    }) << marks;
}

// Every edit says changed() once, is one undo step, and undo and redo give back the exact states.
void tst_WorkspaceSession::edits()
{
    QFETCH(Edit, prepare);
    QFETCH(Edit, edit);
    QFETCH(int, parts);

    Session s;
    addThree(s);
    prepare(s);
    const WorkspaceSnapshot before = s.snapshot();
    const int steps = s.undoStack()->count();
    QSignalSpy changed(&s, &Session::changed);
    edit(s);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(int(changed.at(0).at(0).value<Session::Parts>()), parts);
    QCOMPARE(s.undoStack()->count(), steps + 1);
    const WorkspaceSnapshot after = s.snapshot();
    QVERIFY(after != before);

    QSignalSpy history(&s, &Session::historyMoved);
    changed.clear();
    s.undoStack()->undo();
    QVERIFY(s.snapshot() == before);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(history.count(), 1);
    QCOMPARE(history.at(0).at(0).toBool(), true);
    QCOMPARE(history.at(0).at(1).toString(), s.undoStack()->text(steps));
    s.undoStack()->redo();
    QVERIFY(s.snapshot() == after);
    QCOMPARE(history.at(1).at(0).toBool(), false);
}

void tst_WorkspaceSession::linesFollowTheLandmarks()
{
    Session s;
    addThree(s);
    toLineLaid(s);
    QVERIFY(s.referenceLine());
    QVERIFY(s.referenceLine()->visible);
    // Straight down from (4, -5) to (4, 5): 10 long, centred on (4, 0).
    QCOMPARE(s.referenceLine()->geometry.rect, QRectF(0, 0, 1, 10));
    QCOMPARE(s.referenceLine()->geometry.pos, QPointF(4, -5));

    // A landmark dragged onto the other: the line is hidden, keeping where it was; apart again,
    // it is laid again between the new ends.
    s.beginDrag(readingOf(s));
    s.moveLandmark(1, QPointF(4, -5));
    QVERIFY(!s.referenceLine()->visible);
    QCOMPARE(s.referenceLine()->geometry.rect, QRectF(0, 0, 1, 10));
    s.moveLandmark(1, QPointF(4, 15));
    QVERIFY(s.referenceLine()->visible);
    QCOMPARE(s.referenceLine()->geometry.rect, QRectF(0, 0, 1, 20));
    s.commitDrag(QStringLiteral("拖动支点"), readingOf(s));

    // The segment: laid with P2, hidden while P2 sits on P1 (the measurement is then closed).
    s.pick(2, QPointF(0, 0));
    QVERIFY(!s.segment());
    s.pick(2, QPointF(10, 0));
    QVERIFY(s.segment() && s.segment()->visible);
    s.nudge({Session::Target::P2, -1}, QPointF(0, 0), 2);
    QCOMPARE(s.measurement().state(), State::Closed);
    QVERIFY(s.segment() && !s.segment()->visible);
    s.remeasure();
    QVERIFY(!s.referenceLine());
    QVERIFY(!s.segment());
}

void tst_WorkspaceSession::wheelStepsMerge()
{
    qint64 now = 0;
    WorkspaceStep::setClockForTesting([&now]() { return now; });
    Session s;
    addThree(s);
    s.wheel(0, 1);
    now += 100;
    s.wheel(0, 1);
    now += 100;
    s.wheel(0, -1);
    const Session::Geometry g = s.pictures().at(0).geometry;
    QVERIFY(std::abs(g.rect.width() - 600 * 1.1 * 1.1 * 0.9) < 1e-9);
    QCOMPARE(g.centre, g.rect.center());
    // The centre on the scene stays where it was.
    QVERIFY(std::abs(g.pos.x() + g.rect.width() / 2 - (-762 + 300)) < 1e-9);
    QCOMPARE(s.undoStack()->count(), 1);
    // Another picture, or a pause longer than the window, is a step of its own.
    s.wheel(1, 1);
    now += WorkspaceStep::MergeWindowMs + 1;
    s.wheel(1, 1);
    QCOMPARE(s.undoStack()->count(), 3);
    s.undoStack()->undo();
    s.undoStack()->undo();
    s.undoStack()->undo();
    QCOMPARE(s.pictures().at(0).geometry,
             (Session::Geometry {QPointF(-762, -439), QRectF(0, 0, 600, 400), 0, QPointF(300, 200)}));
    WorkspaceStep::setClockForTesting(nullptr);
}

void tst_WorkspaceSession::drags()
{
    Session s;
    addThree(s);
    toLineLaid(s);
    const int steps = s.undoStack()->count();

    // A picture dragged by the items: the session learns of it at the release, one step.
    Session::Reading moved = readingOf(s);
    s.beginDrag(moved);
    moved.pictures[2].pos += QPointF(30, 12.5);
    QSignalSpy changed(&s, &Session::changed);
    s.commitDrag(QStringLiteral("调整影像"), moved);
    QCOMPARE(changed.count(), 0); // the scene shows it already
    QCOMPARE(s.undoStack()->count(), steps + 1);
    QCOMPARE(s.undoStack()->text(steps), QStringLiteral("调整影像"));
    QCOMPARE(s.pictures().at(2).geometry.pos, QPointF(648, -426.5));

    // A drag with no move leaves no step.
    s.beginDrag(readingOf(s));
    s.commitDrag(QStringLiteral("拖动"), readingOf(s));
    QCOMPARE(s.undoStack()->count(), steps + 1);

    // Cancelled: a handle's rim and the picture back as they were at the press.
    const WorkspaceSnapshot atPress = s.snapshot();
    Session::Reading rim = readingOf(s);
    s.beginDrag(rim);
    rim.handles[0].diameter = 48;
    rim.pictures[0].angle = 30;
    QVERIFY(s.cancelDrag(rim));
    QVERIFY(s.snapshot() == atPress);
    QVERIFY(!s.isDragging());
    QCOMPARE(s.undoStack()->count(), steps + 1);
    QVERIFY(!s.cancelDrag(rim)); // nothing open any more

    // A pick inside a drag (the double click's press opens one) is its own step; the drag that
    // follows counts from after it.
    s.beginDrag(readingOf(s));
    QCOMPARE(s.pick(2, QPointF(0, 0)), Session::Pick::P1);
    s.commitDrag(QStringLiteral("拖动"), readingOf(s));
    QCOMPARE(s.undoStack()->count(), steps + 2);
    QCOMPARE(s.undoStack()->text(steps + 1), QStringLiteral("选取P1"));
}

void tst_WorkspaceSession::undoDuringDragEndsIt()
{
    Session s;
    addThree(s);
    toLineLaid(s);
    Session::Reading r = readingOf(s);
    s.beginDrag(r);
    s.moveLandmark(0, QPointF(40, -50));
    QSignalSpy aborted(&s, &Session::dragAborted);
    s.undoStack()->undo(); // the reference line's step
    QCOMPARE(aborted.count(), 1);
    QVERIFY(!s.isDragging());
    QCOMPARE(s.measurement().state(), State::TwoLandmarks);
    QCOMPARE(s.measurement().landmarks().first().pos, QPointF(4, -5));
}

// A saved row restored: the measurement as saved with both lines laid as picks would lay them, no
// history, one changed() for the layout and the marks together.
void tst_WorkspaceSession::restoreFromRecord()
{
    Session picked;
    addThree(picked);
    toLineLaid(picked);
    picked.pick(2, QPointF(0, 0));
    picked.pick(2, QPointF(10, 0));
    QVERIFY(picked.undoStack()->canUndo());

    Session restored;
    addThree(restored);
    restored.pick(0, QPointF(100, 100)); // a history that the restore must drop
    QSignalSpy changed(&restored, &Session::changed);
    restored.restoreFromRecord(picked.measurement());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<Session::Parts>(), Session::Parts(Session::Layout | Session::Marks));
    QCOMPARE(restored.measurement(), picked.measurement());
    QCOMPARE(restored.measurement().state(), State::Done);
    QCOMPARE(restored.measurement().crossing()->ratio, 0.4);
    QVERIFY(restored.referenceLine() && restored.segment());
    QCOMPARE(restored.referenceLine()->geometry, picked.referenceLine()->geometry);
    QCOMPARE(restored.segment()->geometry, picked.segment()->geometry);
    QVERIFY(!restored.undoStack()->canUndo());
    QCOMPARE(restored.undoStack()->count(), 0);
}

void tst_WorkspaceSession::nudgeBursts()
{
    Session s;
    addThree(s);
    toLineLaid(s);
    const int steps = s.undoStack()->count();
    const Session::Target first {Session::Target::Landmark, 0};
    const Session::Target last {Session::Target::Landmark, 1};
    QVERIFY(s.nudge(first, QPointF(5, -5), -1));
    QVERIFY(s.nudge(first, QPointF(6, -5), -1));
    QCOMPARE(s.undoStack()->count(), steps + 1);
    QVERIFY(s.nudge(last, QPointF(4, 6), -1));
    QCOMPARE(s.undoStack()->count(), steps + 2);
    s.endNudgeBurst();
    QVERIFY(s.nudge(last, QPointF(4, 7), -1));
    QCOMPARE(s.undoStack()->count(), steps + 3);
    QVERIFY(!s.nudge(last, QPointF(4, std::nan("")), -1));
    s.undoStack()->undo();
    s.undoStack()->undo();
    QCOMPARE(s.measurement().landmarks().last().pos, QPointF(4, 5));
    s.undoStack()->undo();
    QCOMPARE(s.measurement().landmarks().first().pos, QPointF(4, -5));
    // An undo ends the burst: the next nudge of the same target is a step of its own.
    QVERIFY(s.nudge(first, QPointF(5, -5), -1));
    QCOMPARE(s.undoStack()->count(), steps + 1);
    QCOMPARE(s.undoStack()->index(), steps + 1);
}

int main(int argc, char *argv[])
{
    // No window and no widget application: the session needs neither.
    TestSupport::installStartupMessageHandler();
    QCoreApplication app(argc, argv);
    tst_WorkspaceSession tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_workspacesession.moc"
