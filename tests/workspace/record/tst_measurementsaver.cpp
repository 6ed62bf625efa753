// What a save writes, read off a session with no window and no picture file: the log line and the
// row's record, with the grid and source mappings given as plain functions.

#include "workspace/record/FileHash.h"
#include "workspace/record/MeasurementSaver.h"
#include "workspace/session/WorkspaceSession.h"
#include "workspace/status/StatusTexts.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The three pictures as they lie after loading 3001 x 2001 files: 600 x 400 at the three places.
void addThree(WorkspaceSession &s, const QStringList &files = {})
{
    const QList<QPointF> places {QPointF(-762, -439), QPointF(-82, -439), QPointF(618, -439)};
    for (int i = 0; i < 3; ++i) {
        WorkspaceSession::Picture p;
        p.file = files.value(i);
        p.sourceSize = QSize(3001, 2001);
        p.geometry = {places.at(i), QRectF(0, 0, 600, 400), 0, QPointF(300, 200)};
        s.addPicture(p);
    }
}

MeasurementSaver::View plainView(double sceneUnitsPerPixel = 1)
{
    MeasurementSaver::View v;
    v.toGrid = [](QPointF s) { return s / 35; };
    // Drawn under a point: picture 0 above the x axis, 1 below it, 2 on it, none right of x = 100.
    v.pictureAt = [](QPointF s) { return s.x() > 100 ? -1 : (s.y() < 0 ? 0 : (s.y() > 0 ? 1 : 2)); };
    // Source pixels: one per scene unit, picture n's corner at (-100 - n, -100).
    v.toSource = [](int picture, QPointF s) { return s + QPointF(100 + picture, 100); };
    v.sceneUnitsPerPixel = sceneUnitsPerPixel;
    return v;
}
} // namespace

class tst_MeasurementSaver : public QObject
{
    Q_OBJECT

private slots:
    void logText_data();
    void logText();
    void record();
    void refusedWithoutLandmark();
};

void tst_MeasurementSaver::logText_data()
{
    QTest::addColumn<QList<int>>("landmarks"); // pictures picked, in order
    QTest::addColumn<double>("diameter"); // of every handle
    QTest::addColumn<QString>("text");
    QTest::newRow("one handle on the first picture")
            << QList<int> {0} << 20.0 << QStringLiteral(";-762,-439,600,400,0,-10,-10;-82,-439,600,400,0");
    QTest::newRow("two handles, in the pictures' order whatever the picks'")
            << QList<int> {2, 0} << 20.0
            << QStringLiteral(";-762,-439,600,400,0,-10,-10;618,-439,600,400,0,-10,-10;-82,-439,600,400,0");
    QTest::newRow("a handle resized to 50")
            << QList<int> {1} << 50.0 << QStringLiteral(";-82,-439,600,400,0,-25,-25;-82,-439,600,400,0");
}

void tst_MeasurementSaver::logText()
{
    QFETCH(QList<int>, landmarks);
    QFETCH(double, diameter);
    QFETCH(QString, text);
    WorkspaceSession s;
    addThree(s);
    for (int picture : landmarks)
        s.pick(picture, QPointF(100 * picture, 10));
    // A rim resize reaches the session as a drag's reading.
    WorkspaceSession::Reading r;
    for (const WorkspaceSession::Picture &p : s.pictures())
        r.pictures.append(p.geometry);
    r.handles = s.measurement().landmarks();
    for (Measurement::Landmark &l : r.handles)
        l.diameter = diameter;
    s.beginDrag(r);
    s.commitDrag(QStringLiteral("拖动"), r);
    QCOMPARE(MeasurementSaver::logText(s), text);
}

void tst_MeasurementSaver::record()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("one.jpg"));
    QVERIFY(TestSupport::writeJpeg(file, 30, 20));
    WorkspaceSession s;
    addThree(s, {file, dir.filePath(QStringLiteral("gone.jpg")), file});
    // Landmarks (4, -5) on picture 0 and (4, 5) on picture 1; P1 (0, 0) and P2 (10, 0) on picture 2:
    // P3 (4, 0), t 0.4. The warnings follow the scene units a screen pixel spans: over 10 units
    // apiece the measurement is too small to trust, at a thousandth of one it is calm.
    s.pick(0, QPointF(4, -5));
    s.pick(1, QPointF(4, 5));
    s.layReferenceLine();
    s.pick(2, QPointF(0, 0));
    s.pick(2, QPointF(10, 0));
    const QDateTime time(QDate(2027, 1, 2), QTime(14, 30));
    const MeasurementRecord r = MeasurementSaver::record(s, plainView(10), time);
    QCOMPARE(r.time, time);
    QCOMPARE(r.pictures[0]->file, file);
    QCOMPARE(r.pictures[0]->sha256, sha256OfFile(file));
    QCOMPARE(r.pictures[0]->sha256.size(), 64);
    QVERIFY(r.pictures[1]->sha256.isEmpty()); // not there to be hashed
    QCOMPARE(r.pictures[2]->widthPx, 3001);
    QCOMPARE(r.pictures[1]->pos, QPointF(-82, -439));
    QCOMPARE(r.pictures[1]->size, QSizeF(600, 400));
    QCOMPARE(r.landmark1->picture, 1);
    QCOMPARE(r.landmark2->scene, QPointF(4, 5));
    QCOMPARE(r.landmark2->grid, QPointF(4, 5) / 35);
    QCOMPARE(r.landmark2->source, QPointF(105, 105));
    QCOMPARE(r.p2->picture, 3);
    QCOMPARE(r.p3->scene, QPointF(4, 0));
    QCOMPARE(*r.ratio, 0.4);
    const Measurement::Crossing c = *s.measurement().crossing();
    QCOMPARE(r.warnings, StatusTexts::warningReasons(c, 10));
    QVERIFY(!r.warnings.isEmpty());
    // The row keeps the zoom the warnings were judged at, so that --verify can judge them again.
    QCOMPARE(r.sceneUnitsPerPixel, std::optional<double>(10));
    QVERIFY(MeasurementSaver::record(s, plainView(0.001), time).warnings.isEmpty());
    QCOMPARE(MeasurementSaver::offPicturesNote(r), QString());

    // P2 moved off every picture: the row names no picture and no source pixel for it, the tip
    // says so; and the source pixels of a point are kept inside its picture.
    s.nudge({WorkspaceSession::Target::P2, -1}, QPointF(150, 0), -1);
    s.nudge({WorkspaceSession::Target::P1, -1}, QPointF(-700, 0), 2);
    const MeasurementRecord moved = MeasurementSaver::record(s, plainView(), time);
    QCOMPARE(moved.p2->picture, 0);
    QCOMPARE(moved.p2->source, QPointF());
    QVERIFY2(MeasurementSaver::offPicturesNote(moved).contains(QStringLiteral("P2")),
             qPrintable(MeasurementSaver::offPicturesNote(moved)));
    QCOMPARE(moved.p1->picture, 3);
    QCOMPARE(moved.p1->source, QPointF(0, 100)); // -598 kept at the left edge
}

void tst_MeasurementSaver::refusedWithoutLandmark()
{
    WorkspaceSession s;
    addThree(s);
    MeasurementSaver saver;
    const MeasurementSaver::Outcome o = saver.save(s, plainView(), nullptr);
    QCOMPARE(o.code, 0);
    QCOMPARE(o.text, StatusTexts::noLandmarkToSave());
}

TARNWICK_TEST_MAIN(tst_MeasurementSaver)
#include "tst_measurementsaver.moc"
