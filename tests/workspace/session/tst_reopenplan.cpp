// What a saved row restores to, with no window and no picture: the pictures' placement and
// display, the measurement in the state it was saved in, the ratio's text, the blind form, and the
// rows that cannot be reopened.

#include "tests/support/TestSupport.h"
#include "tests/workspace/record/MeasurementTestSupport.h"
#include "workspace/session/ReopenPlan.h"

using State = Measurement::State;
using namespace MeasurementTest;

// Qt Test keeps each table cell as a QVariant, so a type used in addColumn and QFETCH has to be
// declared as a metatype first.
Q_DECLARE_METATYPE(MeasurementRecord)
Q_DECLARE_METATYPE(Measurement::State)

class tst_ReopenPlan : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with its table by the _data suffix. Rename one without the other and
    // the test runs with no rows for QFETCH to read.
    void restoresAsSaved_data();
    void restoresAsSaved();
    void picturesAsSaved();
    void blindKeepsPicturesOnly();
    void refusals_data();
    void refusals();
};

// The rows are built by taking fields away step by step, each record copied from an earlier one,
// so a change to one copy carries into those made from it below.
void tst_ReopenPlan::restoresAsSaved_data()
{
    // Column names and types must match the QFETCH calls in restoresAsSaved().
    QTest::addColumn<MeasurementRecord>("record");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("ratioText");

    const MeasurementRecord done = consistentRecord();
    QTest::newRow("done, ratio 0.4") << done << State::Done << QStringLiteral("P1P3占P1P2的百分比为0.400000");

    // The derived figures go together with P2: a P3 or ratio left behind would describe a crossing
    // that the remaining points cannot give.
    MeasurementRecord p1Only = done;
    p1Only.p2.reset();
    p1Only.p3.reset();
    p1Only.ratio.reset();
    p1Only.t.reset();
    p1Only.crossingAngle.reset();
    QTest::newRow("saved after P1") << p1Only << State::P1Placed << QString();

    MeasurementRecord landmarks = p1Only;
    landmarks.p1.reset();
    QTest::newRow("two landmarks, no point: the line is not laid")
            << landmarks << State::TwoLandmarks << QString();

    MeasurementRecord oneLandmark = landmarks;
    oneLandmark.landmark2.reset();
    QTest::newRow("one landmark") << oneLandmark << State::OneLandmark << QString();

    // P2 on P1: the measurement was closed without a ratio, and reopens closed.
    MeasurementRecord closed = p1Only;
    // P2 takes P1's exact scene position, so the segment has no length. P3 and the ratio are
    // already empty from p1Only, which matches a closed measurement.
    closed.p2 = pick(1, closed.p1->scene);
    QTest::newRow("closed, no ratio") << closed << State::Closed << QString();

    // A point that was dragged off every picture keeps no picture.
    MeasurementRecord offPicture = done;
    // Saved picture numbers start at 1 and 0 means none. The restored P2 is therefore expected on
    // picture -1, with its position and the ratio unaffected.
    offPicture.p2->picture = 0;
    QTest::newRow("P2 on no picture")
            << offPicture << State::Done << QStringLiteral("P1P3占P1P2的百分比为0.400000");
}

void tst_ReopenPlan::restoresAsSaved()
{
    QFETCH(MeasurementRecord, record);
    QFETCH(State, state);
    QFETCH(QString, ratioText);

    QString refusal;
    const std::optional<ReopenPlan> plan = ReopenPlan::of(record, false, &refusal);
    QVERIFY2(plan, qPrintable(refusal));
    // A reference into the plan, so the plan must outlive every check below.
    const Measurement &m = plan->measurement;
    QCOMPARE(m.state(), state);
    QCOMPARE(plan->ratioText, ratioText);
    QCOMPARE(plan->blind, false);

    // Exactly the saved doubles, filed under the pictures they were saved on.
    const QMap<int, Measurement::Landmark> &landmarks = m.landmarks();
    // The map is keyed by picture index, so first() and last() match landmark1 and landmark2 only
    // while landmark1 sits on the lower-numbered picture.
    QCOMPARE(landmarks.size(), int(record.landmark1.has_value()) + int(record.landmark2.has_value()));
    if (record.landmark1) {
        // The record counts pictures from 1 and the model from 0: saved picture 1 is index 0.
        QCOMPARE(landmarks.first().picture, record.landmark1->picture - 1);
        QCOMPARE(landmarks.first().pos, record.landmark1->scene);
    }
    if (record.landmark2) {
        QCOMPARE(landmarks.last().picture, record.landmark2->picture - 1);
        QCOMPARE(landmarks.last().pos, record.landmark2->scene);
    }
    // Presence is compared before the values, so a point that appears without having been saved
    // fails as well.
    QCOMPARE(m.p1().has_value(), record.p1.has_value());
    if (record.p1) {
        QCOMPARE(m.p1()->pos, record.p1->scene);
        QCOMPARE(m.p1()->picture, record.p1->picture - 1);
    }
    QCOMPARE(m.p2().has_value(), record.p2.has_value());
    if (record.p2) {
        QCOMPARE(m.p2()->pos, record.p2->scene);
        QCOMPARE(m.p2()->picture, record.p2->picture - 1);
    }
    // In the closed row both sides are empty: P2 is there, but neither a saved P3 nor a crossing.
    QCOMPARE(m.crossing().has_value(), record.p3.has_value());
    if (record.p3) {
        // P3 is worked out from the other points, not picked, so each coordinate may differ from
        // the saved one by rounding, up to 1e-9.
        QVERIFY(std::abs(m.crossing()->p3.x() - record.p3->scene.x()) <= 1e-9);
        QVERIFY(std::abs(m.crossing()->p3.y() - record.p3->scene.y()) <= 1e-9);
    }
}

void tst_ReopenPlan::picturesAsSaved()
{
    MeasurementRecord record = consistentRecord();
    // Only the picture moves, turns and changes size; the saved points stay put. The plan must
    // still be made, with the fractional and negative values carried over.
    record.pictures[1]->pos = QPointF(-81.25, -440.5);
    record.pictures[1]->size = QSizeF(653.4, 435.6);
    record.pictures[1]->angle = -17;
    DisplaySettings adjusted;
    adjusted.centre = 90;
    adjusted.width = 40;
    adjusted.invert = true;
    record.pictures[1]->display = adjusted;
    record.pictures[2]->display.reset(); // a row of a table that kept no display

    // The refusal text is optional: a caller that does not need it passes nullptr.
    const std::optional<ReopenPlan> plan = ReopenPlan::of(record, false, nullptr);
    QVERIFY(plan);
    for (int n = 0; n < 3; ++n) {
        const ReopenPlan::Picture &p = plan->pictures.at(size_t(n));
        const MeasurementRecord::Picture &saved = *record.pictures.at(size_t(n));
        QCOMPARE(p.file, saved.file);
        QCOMPARE(p.sha256, saved.sha256);
        // The source size is in the file's pixels, separate from the size on the scene, which may
        // be fractional.
        QCOMPARE(p.sourceSize, QSize(saved.widthPx, saved.heightPx));
        QCOMPARE(p.pos, saved.pos);
        QCOMPARE(p.size, saved.size);
        QCOMPARE(p.angle, saved.angle);
    }
    QVERIFY(plan->pictures[1].display == adjusted);
    // With no saved display, the picture falls back to the full range.
    QVERIFY(plan->pictures[2].display == DisplaySettings::fullRange());
}

void tst_ReopenPlan::blindKeepsPicturesOnly()
{
    // The record holds a complete measurement, so the empty state below can only come from the
    // blind flag.
    const MeasurementRecord record = consistentRecord();
    const std::optional<ReopenPlan> plan = ReopenPlan::of(record, true, nullptr);
    QVERIFY(plan);
    QVERIFY(plan->blind);
    QCOMPARE(plan->measurement.state(), State::NoLandmark);
    QVERIFY(plan->measurement.landmarks().isEmpty());
    QVERIFY(!plan->measurement.p1());
    QVERIFY(plan->ratioText.isEmpty());
    QCOMPARE(plan->pictures[2].pos, record.pictures[2]->pos);
    QCOMPARE(plan->pictures[0].file, record.pictures[0]->file);
}

// Each row starts from a fresh consistent record and spoils one aspect, so the expected text
// belongs to that fault alone.
void tst_ReopenPlan::refusals_data()
{
    QTest::addColumn<MeasurementRecord>("record");
    QTest::addColumn<QString>("refusal");

    MeasurementRecord twoPictures = consistentRecord();
    // Index 2 is the third picture, and the message counts from 1.
    twoPictures.pictures[2].reset();
    QTest::newRow("a picture not loaded") << twoPictures << QStringLiteral("该行没有第3张影像，无法重新打开");

    MeasurementRecord noHash = consistentRecord();
    noHash.pictures[0]->sha256.clear();
    QTest::newRow("a picture without its hash")
            << noHash << QStringLiteral("该行没有第1张影像的 SHA-256，无法确认影像未被改动");

    MeasurementRecord onePicture = consistentRecord();
    // The model keeps one landmark per picture, so a second on the same picture would replace the
    // first and leave no line.
    onePicture.landmark2->picture = 1;
    QTest::newRow("both landmarks on one picture")
            << onePicture << QStringLiteral("该行的两个标志点不能确定参考线，无法重新打开");

    MeasurementRecord offPicture = consistentRecord();
    // Unlike P2, which may lie on no picture, a landmark needs one, because the model files it by
    // picture.
    offPicture.landmark1->picture = 0;
    QTest::newRow("a landmark on no picture")
            << offPicture << QStringLiteral("该行的标志点不在影像上，无法重新打开");

    MeasurementRecord wrongRatio = consistentRecord();
    // The points still give 0.4, so a saved 0.41 contradicts them.
    wrongRatio.ratio = 0.41;
    QTest::newRow("a ratio its points do not give")
            << wrongRatio << QStringLiteral("该行的比例与其各点不符，无法重新打开（可用 --verify 检查该表）");

    MeasurementRecord p2WithoutP1 = consistentRecord();
    p2WithoutP1.p1.reset();
    // P3 and the ratio go too, leaving the incomplete pair of points as the reason to refuse.
    p2WithoutP1.p3.reset();
    p2WithoutP1.ratio.reset();
    QTest::newRow("P2 without P1") << p2WithoutP1 << QStringLiteral("该行的 P1、P2 不完整，无法重新打开");
}

void tst_ReopenPlan::refusals()
{
    QFETCH(MeasurementRecord, record);
    QFETCH(QString, refusal);
    QString why;
    QVERIFY(!ReopenPlan::of(record, false, &why));
    // The whole message is compared, so rewording a refusal means changing its row too.
    QCOMPARE(why, refusal);
}

TARNWICK_TEST_MAIN(tst_ReopenPlan)
#include "tst_reopenplan.moc"
