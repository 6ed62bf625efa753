// The measurement model on its own: the workflow's states, the refusals at P2 and how corrections
// lead out of them, the crossing's figures and its warnings.

#include "tests/support/TestSupport.h"
#include "workspace/session/Measurement.h"

#include <cmath>

using State = Measurement::State;
using Refusal = Measurement::Refusal;
Q_DECLARE_METATYPE(Measurement::Warnings)

class tst_Measurement : public QObject
{
    Q_OBJECT

private:
    // Landmarks on pictures 0 and 1, the line laid, and P1: ready for P2.
    static Measurement readyForP2(QPointF h1, QPointF h2, QPointF p1)
    {
        Measurement m;
        m.placeLandmark(0, h1);
        m.placeLandmark(1, h2);
        m.layReferenceLine();
        m.placePoint(2, p1);
        return m;
    }

private slots:
    void picksInOrder();
    void coincidentLandmarksLayNoLine();
    void refusedP2IsNoDeadEnd_data();
    void refusedP2IsNoDeadEnd();
    void warnings_data();
    void warnings();
    void preview();
};

void tst_Measurement::picksInOrder()
{
    Measurement m;
    QCOMPARE(m.state(), State::NoLandmark);
    QVERIFY(!m.placePoint(0, QPointF(1, 1)));
    QVERIFY(!m.layReferenceLine());

    QVERIFY(m.placeLandmark(1, QPointF(40, -50)));
    QCOMPARE(m.state(), State::OneLandmark);
    // The same picture again replaces its landmark.
    QVERIFY(m.placeLandmark(1, QPointF(4, 5)));
    QCOMPARE(m.state(), State::OneLandmark);
    QCOMPARE(m.landmarks().size(), 1);
    QVERIFY(m.placeLandmark(0, QPointF(4, -5)));
    QCOMPARE(m.state(), State::TwoLandmarks);
    QVERIFY(!m.placeLandmark(2, QPointF(9, 9)));
    QVERIFY(!m.placePoint(2, QPointF(0, 0)));
    // Keyed by load index: picture 0's landmark is the first whatever the order of the picks.
    QCOMPARE(m.landmarks().first().pos, QPointF(4, -5));
    QCOMPARE(m.landmarks().last().pos, QPointF(4, 5));

    QVERIFY(m.layReferenceLine());
    QCOMPARE(m.state(), State::LineLaid);
    QVERIFY(!m.p1());
    QVERIFY(m.placePoint(2, QPointF(0, 0)));
    QCOMPARE(m.state(), State::P1Placed);
    QCOMPARE(m.p1()->picture, 2);
    QVERIFY(!m.crossing());
    QVERIFY(m.placePoint(1, QPointF(10, 0)));
    QCOMPARE(m.state(), State::Done);
    QCOMPARE(m.refusal(), Refusal::None);
    QVERIFY(!m.placePoint(1, QPointF(20, 0)));

    const auto c = m.crossing();
    QVERIFY(c);
    QCOMPARE(c->p3, QPointF(4, 0));
    QCOMPARE(c->ratio, 0.4);
    QVERIFY(std::abs(c->t - 0.4) < 1e-15);
    QCOMPARE(c->angle, 90.0);

    Measurement copy = m;
    QVERIFY(copy == m);
    QVERIFY(copy.movePoint(1, QPointF(20, 0), 1));
    QVERIFY(copy != m);
    copy.clear();
    QVERIFY(copy == Measurement());
}

void tst_Measurement::coincidentLandmarksLayNoLine()
{
    Measurement m;
    m.placeLandmark(0, QPointF(3, 3));
    m.placeLandmark(1, QPointF(3, 3));
    QVERIFY(!m.layReferenceLine());
    QCOMPARE(m.state(), State::TwoLandmarks);
    QVERIFY(m.moveLandmark(1, QPointF(3, 4)));
    QVERIFY(m.layReferenceLine());
}

void tst_Measurement::refusedP2IsNoDeadEnd_data()
{
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("fixWhich"); // -1: landmark 1 moves; 0, 1: P1 or P2 moves
    QTest::addColumn<QPointF>("fixTo");
    QTest::addColumn<double>("fixedRatio");
    // Landmarks (40, -50) and (40, 50), P1 (0, -30).
    QTest::newRow("parallel, landmark dragged so the lines cross")
            << QPointF(0, 30) << int(Refusal::NoCrossing) << -1 << QPointF(-40, 50) << 0.5;
    QTest::newRow("parallel, P2 dragged off the parallel")
            << QPointF(0, 30) << int(Refusal::NoCrossing) << 1 << QPointF(80, -30) << 0.5;
    QTest::newRow("P1 on P2, P2 dragged away")
            << QPointF(0, -30) << int(Refusal::SamePoint) << 1 << QPointF(100, -30) << 0.4;
    QTest::newRow("P1 on P2, P1 dragged away")
            << QPointF(0, -30) << int(Refusal::SamePoint) << 0 << QPointF(-100, -30) << 1.4;
}

// A P2 without a ratio leaves the measurement Closed, but a correction that makes the geometry
// valid gives the ratio as a normal P2 does, and one that breaks it again closes it again.
void tst_Measurement::refusedP2IsNoDeadEnd()
{
    QFETCH(QPointF, p2);
    QFETCH(int, refusal);
    QFETCH(int, fixWhich);
    QFETCH(QPointF, fixTo);
    QFETCH(double, fixedRatio);
    const QPointF h1(40, -50), h2(40, 50), p1(0, -30);
    Measurement m = readyForP2(h1, h2, p1);
    QVERIFY(m.placePoint(1, p2));
    QCOMPARE(m.state(), State::Closed);
    QCOMPARE(int(m.refusal()), refusal);
    QVERIFY(!m.crossing());
    QVERIFY(!m.placePoint(1, QPointF(7, 7)));

    const QPointF before = fixWhich < 0 ? h2 : (fixWhich == 0 ? p1 : p2);
    auto move
            = [&](QPointF to) { return fixWhich < 0 ? m.moveLandmark(1, to) : m.movePoint(fixWhich, to, 0); };
    QVERIFY(move(fixTo));
    QCOMPARE(m.state(), State::Done);
    QCOMPARE(m.refusal(), Refusal::None);
    const auto c = m.crossing();
    QVERIFY(c);
    QVERIFY2(std::abs(c->ratio - fixedRatio) < 1e-12, qPrintable(QString::number(c->ratio, 'g', 17)));
    // The same figures as a fresh measurement with the corrected points placed in order.
    const QPointF p1Now = fixWhich == 0 ? fixTo : p1;
    const QPointF p2Now = fixWhich == 1 ? fixTo : p2;
    Measurement fresh = readyForP2(h1, fixWhich < 0 ? fixTo : h2, p1Now);
    fresh.placePoint(1, p2Now);
    QCOMPARE(fresh.crossing()->ratio, c->ratio);
    QCOMPARE(fresh.crossing()->p3, c->p3);

    QVERIFY(move(before));
    QCOMPARE(m.state(), State::Closed);
    QCOMPARE(int(m.refusal()), refusal);
    QVERIFY(!m.crossing());
}

void tst_Measurement::warnings_data()
{
    QTest::addColumn<QPointF>("h1");
    QTest::addColumn<QPointF>("h2");
    QTest::addColumn<QPointF>("p2"); // P1 at (0, 0)
    QTest::addColumn<double>("pixel"); // scene units per screen pixel
    QTest::addColumn<Measurement::Warnings>("expected");
    using W = Measurement::Warning;
    const double tan5 = std::tan(5 * M_PI / 180);
    const double tan15 = std::tan(15 * M_PI / 180);
    QTest::newRow("inside, square, long segment: none")
            << QPointF(40, -50) << QPointF(40, 50) << QPointF(100, 0) << 1.0 << Measurement::Warnings();
    QTest::newRow("P3 before P1") << QPointF(-120, -50) << QPointF(-120, 50) << QPointF(300, 0) << 1.0
                                  << Measurement::Warnings(W::BeforeP1);
    QTest::newRow("P3 beyond P2") << QPointF(420, -50) << QPointF(420, 50) << QPointF(300, 0) << 1.0
                                  << Measurement::Warnings(W::BeyondP2);
    QTest::newRow("P3 on P2 is inside")
            << QPointF(100, -50) << QPointF(100, 50) << QPointF(100, 0) << 1.0 << Measurement::Warnings();
    // Outside the segment a short one is soon sensitive: these are long. At 5 degrees too, a long
    // reference line and segment keep the sensitivity low at zoom 1 (P3 falls on P1 here).
    QTest::newRow("shallow crossing") << QPointF(-1000, -1000 * tan5) << QPointF(1000, 1000 * tan5)
                                      << QPointF(1000, 0) << 0.2 << Measurement::Warnings(W::ShallowCrossing);
    QTest::newRow("15 degrees is not shallow") << QPointF(-1000, -1000 * tan15) << QPointF(1000, 1000 * tan15)
                                               << QPointF(1000, 0) << 0.2 << Measurement::Warnings();
    // A 60-unit segment crossed in its middle: a pixel on P1 or P2 moves t by 0.5 / 60 = 0.0083
    // at zoom 1, twice that when a pixel spans two units.
    QTest::newRow("short segment, zoom 1: not sensitive")
            << QPointF(30, -500) << QPointF(30, 500) << QPointF(60, 0) << 1.0 << Measurement::Warnings();
    QTest::newRow("short segment, zoomed out: sensitive")
            << QPointF(30, -500) << QPointF(30, 500) << QPointF(60, 0) << 2.0
            << Measurement::Warnings(W::Sensitive);
    QTest::newRow("all at once") << QPointF(-160, -100 * tan5) << QPointF(40, 100 * tan5) << QPointF(-30, 0)
                                 << 1.0
                                 << Measurement::Warnings(W::BeyondP2 | W::ShallowCrossing | W::Sensitive);
}

void tst_Measurement::warnings()
{
    QFETCH(QPointF, h1);
    QFETCH(QPointF, h2);
    QFETCH(QPointF, p2);
    QFETCH(double, pixel);
    QFETCH(Measurement::Warnings, expected);
    Measurement m = readyForP2(h1, h2, QPointF(0, 0));
    QVERIFY(m.placePoint(1, p2));
    const auto c = m.crossing();
    QVERIFY(c);
    QCOMPARE(int(c->warnings(pixel)), int(expected));
    // The ratio shown is |t| whichever side P3 is on.
    QVERIFY(std::abs(c->ratio - std::abs(c->t)) < 1e-12);
    // The per-pixel change is the largest of the four points' sensitivities at that pixel size.
    QCOMPARE(c->ratioChangePerPixel(pixel),
             *std::max_element(c->sensitivity.begin(), c->sensitivity.end()) * pixel);
}

void tst_Measurement::preview()
{
    const QPointF h1(40, -50), h2(40, 50), p1(0, 0);
    Measurement m = readyForP2(h1, h2, p1);
    const QPointF pointer(80, 20);
    const auto shown = m.preview(pointer);
    QVERIFY(shown);
    QVERIFY(!m.preview(p1)); // on P1: no segment
    Measurement placed = m;
    placed.placePoint(1, pointer);
    QCOMPARE(shown->ratio, placed.crossing()->ratio);
    QCOMPARE(shown->p3, placed.crossing()->p3);
    QCOMPARE(m.state(), State::P1Placed);
    // Only while P2 is awaited.
    QVERIFY(!placed.preview(pointer));
}

TARNWICK_TEST_MAIN(tst_Measurement)
#include "tst_measurement.moc"
