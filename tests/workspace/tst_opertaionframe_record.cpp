#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "shell/LogWriter.h"
#include "tests/support/DicomTestFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TinyFilesystem.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/dicomout/DicomInstance.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementVerifier.h"
#include "workspace/view/ElementsGraphicsView.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <cerrno>
#include <cmath>

using namespace WorkspaceTest;

namespace {

const QDateTime kMoment(QDate(2024, 3, 5), QTime(14, 7, 9));
// What a save of a measurement on JPEG pictures adds: they name no patient.
const QString kAnonymous = QStringLiteral("影像未标明病人，DICOM 报告使用匿名病人。");

// The log, the table and the picture folder lie under this one path, so removing it resets them
// together.
QString configPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config");
}
QString tablePath()
{
    return configPath() + QStringLiteral("/measurements.csv");
}
QString picturesPath()
{
    return configPath() + QStringLiteral("/measurements");
}
QString logPath()
{
    return configPath() + QStringLiteral("/2024-03-05_log.txt");
}

// A file that cannot be opened reads as empty, so a missing log counts as zero lines instead of
// stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts line ends, so a last line without its newline is not included.
int lineCount(const QString &path)
{
    return readAll(path).count('\n');
}

// The header is row 0: one save into a fresh table gives two rows, two saves give three.
QList<MeasurementCsv::Row> tableRows()
{
    return MeasurementCsv::decode(readAll(tablePath()));
}

double number(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : std::nan("");
}

// The path may be a regular file, left by the failures test, or a folder. The first call removes
// the file, the second the folder with its contents, and the one that does not apply changes
// nothing.
void removeConfig()
{
    QFile::remove(configPath());
    QDir(configPath()).removeRecursively();
}

} // namespace

// What a save leaves on disk beside the log line: the table row, read field by field against the
// scene, and the annotated picture; and, when something cannot be written, a tip that says what
// was saved and what was not.
class tst_OpertaionFrameRecord : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_images; // three 1500 x 1000 JPEGs: pictures of 300 x 200 at the opening places

    // Pictures 1 (-762, -439), 2 (-82, -439) and 3 (618, -439), 300 x 200 each. The handles lie
    // on pictures 1 and 2 along y = -330.
    struct Fixture : Workspace
    {
        // The spy is connected before the pictures are opened, so it also records warnings
        // signalled during opening. Tests must check ok before they touch the scene.
        explicit Fixture(const QStringList &images)
            : warnings(&frame, &OpertaionFrame::signal_OnRatioWarningChanged)
        {
            ok = openPaths(images);
        }
        // The order of the clicks gives them their meaning: a handle on picture 1, a handle on
        // picture 2, a repeat at the second handle that adds no point, then P1 and P2. P3 is not
        // clicked but comes from the frame. The default points both lie on picture 2.
        void measure(const QPointF &p1 = QPointF(-50, -420), const QPointF &p2 = QPointF(10, -250))
        {
            sceneDoubleClick(scene, QPointF(-600, -330));
            sceneDoubleClick(scene, QPointF(100, -330));
            sceneDoubleClick(scene, QPointF(100, -330));
            sceneDoubleClick(scene, p1);
            sceneDoubleClick(scene, p2);
        }
        QList<SelectCircleItem *> handles() const { return itemsOf<SelectCircleItem>(scene); }
        // The tests rely on the order P1, P2, P3.
        QList<PointItem *> points() const { return itemsOf<PointItem>(scene); }
        // Saves and returns the one tip the save gave (code and text).
        QPair<int, QString> save()
        {
            // Earlier tips are dropped so that the count below covers this save alone. No tip, or
            // more than one, gives -1 with an empty text, which matches none of the expected
            // results.
            tips.clear();
            frame.slot_OnSaveDatas(false);
            return tips.count() == 1 ? qMakePair(lastTipCode(), lastTipText()) : qMakePair(-1, QString());
        }
        QSignalSpy warnings;
        bool ok = false;
    };

private slots:
    void initTestCase();
    void init() { removeConfig(); }
    void cleanupTestCase();
    void rowAgainstTheScene_data();
    void rowAgainstTheScene();
    void saveBeforeP2();
    void unchangedSavedOnce();
    void dicomBesideTheRow();
    void picksFollowThePictureUnderThem_data();
    void picksFollowThePictureUnderThem();
    void displayAndSpacing_data();
    void displayAndSpacing();
    void failures_data();
    void failures();
    void diskFull();
};

void tst_OpertaionFrameRecord::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writePictures(m_dir, &m_images, 1500, 1000, QStringLiteral("picture %1.jpg")));
    setLogClockForTesting([]() { return kMoment; });
}

// init() clears the folder before a test, so what the last test left has to be removed here.
void tst_OpertaionFrameRecord::cleanupTestCase()
{
    setLogClockForTesting(nullptr);
    removeConfig();
}

void tst_OpertaionFrameRecord::rowAgainstTheScene_data()
{
    QTest::addColumn<int>("picture"); // that P1 and P2 lie on
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<double>("t"); // P3 = P1 + t (P2 - P1) on the line y = -330
    QTest::addColumn<QString>("warning"); // a text the warnings field holds, or empty for none
    QTest::addColumn<double>("turn"); // degrees picture 2 is turned by before the picks
    QTest::newRow("P3 between P1 and P2, no warning")
            << 2 << QPointF(-50, -420) << QPointF(10, -250) << 90.0 / 170 << QString() << 0.0;
    // Far beyond the handles, so also sensitive to a one-pixel slip.
    QTest::newRow("P3 beyond P2") << 3 << QPointF(700, -420) << QPointF(720, -360) << 1.5
                                  << QStringLiteral("P3在线段P1P2之外，位于P2一侧") << 0.0;
    // The check maps the scene to source pixels from the row's placement alone.
    QTest::newRow("P1 and P2 on a turned picture")
            << 2 << QPointF(40, -380) << QPointF(60, -280) << 0.5 << QString() << 30.0;
}

void tst_OpertaionFrameRecord::rowAgainstTheScene()
{
    QFETCH(int, picture);
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(double, t);
    QFETCH(QString, warning);
    QFETCH(double, turn);
    Fixture f(m_images);
    QVERIFY(f.ok);
    if (turn != 0) {
        PictureGraphicItem *second = f.pictures().at(1);
        second->setAngle(turn, second->rotationCentre());
        second->setRect(second->rect(), false);
    }
    f.measure(p1, p2);
    QCOMPARE(f.points().size(), 3);
    const QString ratioTip = f.lastTipText();
    QVERIFY(ratioTip.startsWith(QStringLiteral("P1P3占P1P2的百分比为")));

    QCOMPARE(f.save(), qMakePair(1, QStringLiteral("保存数据成功！") + kAnonymous));
    QCOMPARE(lineCount(logPath()), 1);
    const QList<MeasurementCsv::Row> rows = tableRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).fields, MeasurementCsv::columns());
    QVERIFY2(rows.at(1).defect.isEmpty(), qPrintable(rows.at(1).defect));
    const QStringList fields = rows.at(1).fields;
    QCOMPARE(fields.size(), MeasurementCsv::columns().size());
    auto field = [&](const QString &column) { return fields.at(MeasurementCsv::columns().indexOf(column)); };

    QCOMPARE(field("time"), kMoment.toOffsetFromUtc(kMoment.offsetFromUtc()).toString(Qt::ISODate));
    QVERIFY(field("time").startsWith(QStringLiteral("2024-03-05T14:07:09")));
    if (!qEnvironmentVariable("USER").isEmpty())
        QCOMPARE(field("user"), qEnvironmentVariable("USER"));

    const QList<PictureGraphicItem *> pictures = f.pictures();
    for (int n = 1; n <= 3; ++n) {
        const PictureGraphicItem *item = pictures.at(n - 1);
        const QString p = QStringLiteral("picture%1_").arg(n);
        QCOMPARE(field(p + "file"), QFileInfo(m_images.at(n - 1)).absoluteFilePath());
        QCOMPARE(field(p + "sha256"),
                 QString::fromLatin1(
                         QCryptographicHash::hash(readAll(m_images.at(n - 1)), QCryptographicHash::Sha256)
                                 .toHex()));
        QCOMPARE(field(p + "width_px"), QStringLiteral("1500"));
        QCOMPARE(field(p + "height_px"), QStringLiteral("1000"));
        QCOMPARE(number(field(p + "x")), item->pos().x());
        QCOMPARE(number(field(p + "y")), item->pos().y());
        QCOMPARE(number(field(p + "w")), item->size().width());
        QCOMPARE(number(field(p + "h")), item->size().height());
        QCOMPARE(number(field(p + "angle")), item->angle());
    }

    // Each pick: its picture, the item's scene position to the bit, grid units by the grid's own
    // rule, and source pixels as the picture maps them (an unturned picture at a fifth: x 5).
    struct Expected
    {
        const char *name;
        int picture;
        QPointF scene;
    };
    const QList<PointItem *> points = f.points();
    const QList<Expected> picks {{"landmark1", 1, f.handles().at(0)->pos()},
                                 {"landmark2", 2, f.handles().at(1)->pos()},
                                 {"p1", picture, points.at(0)->pos()},
                                 {"p2", picture, points.at(1)->pos()}};
    QCOMPARE(picks.at(3).scene, p2);
    for (const Expected &e : picks) {
        const QString p = QLatin1String(e.name) + QLatin1Char('_');
        const PictureGraphicItem *on = pictures.at(e.picture - 1);
        QCOMPARE(field(p + "picture"), QString::number(e.picture));
        QCOMPARE(number(field(p + "x")), e.scene.x());
        QCOMPARE(number(field(p + "y")), e.scene.y());
        QCOMPARE(number(field(p + "grid_x")), (e.scene.x() + 1082 - 52.9087) / 35);
        QCOMPARE(number(field(p + "grid_y")), (e.scene.y() + 459 - 59.8888) / 35);
        const QPointF source = on->mapSceneToSource(e.scene);
        QCOMPARE(number(field(p + "src_x")), source.x());
        QCOMPARE(number(field(p + "src_y")), source.y());
        if (on->angle() == 0)
            QVERIFY(std::abs(source.x() - (e.scene.x() - on->pos().x()) * 5) < 1e-9);
    }

    const QPointF p3 = points.at(2)->pos();
    QCOMPARE(number(field("p3_x")), p3.x());
    QCOMPARE(number(field("p3_y")), p3.y());
    QCOMPARE(p3, p1 + t * (p2 - p1));
    QCOMPARE(number(field("p3_grid_x")), (p3.x() + 1082 - 52.9087) / 35);
    QCOMPARE(field("ratio"), ratioTip.mid(QStringLiteral("P1P3占P1P2的百分比为").size()));
    QCOMPARE(number(field("t")), t);
    const QPointF d = p2 - p1;
    QVERIFY(std::abs(number(field("crossing_angle"))
                     - std::atan2(std::abs(d.y()), std::abs(d.x())) * 180 / M_PI)
            < 1e-9);
    if (warning.isEmpty())
        QCOMPARE(field("warnings"), QString());
    else
        QVERIFY2(field("warnings").contains(warning), qPrintable(field("warnings")));
    // The zoom the warnings were judged at: the view's, one screen pixel.
    QCOMPARE(number(field("scene_units_per_pixel")),
             1.0 / f.frame.findChild<ElementsGraphicsView *>()->zoomFactor());
    // The same warning the status line was given.
    QVERIFY(!f.warnings.isEmpty());
    QCOMPARE(field("warnings").isEmpty(), f.warnings.last().first().toString().isEmpty());

    QCOMPARE(field("picture"), QStringLiteral("2024-03-05_140709.png"));
    // A first measurement, named by a fresh UUID.
    QVERIFY2(!QUuid::fromString(field("row_id")).isNull(), qPrintable(field("row_id")));
    QCOMPARE(field("row_id"), QUuid::fromString(field("row_id")).toString(QUuid::WithoutBraces));
    QCOMPARE(field("revises"), QString());
    const QImage annotated(picturesPath() + "/" + field("picture"));
    QVERIFY(!annotated.isNull());
    // Three 1500-pixel-wide pictures side by side at their source resolution exceed the cap.
    QCOMPARE(annotated.width(), 8192);

    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(tablePath());
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));

    // The real program's command line says the same; and then of a P2 edited by hand.
    QProcess program;
    program.start(qEnvironmentVariable("TARNWICK_BIN_DIR") + "/tarnwick", {"--verify", tablePath()});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), QStringLiteral("第2行：OK\n"));
    QByteArray bytes = readAll(tablePath());
    const QByteArray p2x
            = "," + MeasurementCsv::number(p2.x()).toUtf8() + "," + MeasurementCsv::number(p2.y()).toUtf8();
    QCOMPARE(bytes.count(p2x), 1);
    bytes.replace(p2x,
                  "," + QByteArray::number(p2.x() + 0.5) + "," + MeasurementCsv::number(p2.y()).toUtf8());
    {
        QFile file(tablePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    program.start(qEnvironmentVariable("TARNWICK_BIN_DIR") + "/tarnwick", {"--verify", tablePath()});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).startsWith(QStringLiteral("第2行：不符：")));
}

void tst_OpertaionFrameRecord::picksFollowThePictureUnderThem_data()
{
    QTest::addColumn<int>("moved"); // load index of the picture moved after the measurement
    QTest::addColumn<QPointF>("to"); // its new position (scene)
    QTest::addColumn<int>("under"); // picture (1 to 3) under landmark 2, P1 and P2 then; 0 none
    QTest::addColumn<QString>("tip");
    QTest::newRow("their picture moved away")
            << 1 << QPointF(-82, 300) << 0
            << QStringLiteral("保存数据成功！注意：支点2、P1、P2不在任何影像上，记录中未填其影像与源图像素。")
                    + kAnonymous;
    QTest::newRow("another picture moved under them")
            << 2 << QPointF(-82, -439) << 3 << QStringLiteral("保存数据成功！") + kAnonymous;
}

// A row names the picture drawn under each point when it is written, and that picture's source
// pixels; a point on no picture has neither, and the save's tip says so.
void tst_OpertaionFrameRecord::picksFollowThePictureUnderThem()
{
    QFETCH(int, moved);
    QFETCH(QPointF, to);
    QFETCH(int, under);
    QFETCH(QString, tip);
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();
    QCOMPARE(f.points().size(), 3);
    const QList<PictureGraphicItem *> pictures = f.pictures();
    pictures.at(moved)->setPos(to);
    settle();

    QCOMPARE(f.save(), qMakePair(1, tip));
    const QList<MeasurementCsv::Row> rows = tableRows();
    QCOMPARE(rows.size(), 2);
    const QStringList fields = rows.at(1).fields;
    auto field = [&](const QString &column) { return fields.at(MeasurementCsv::columns().indexOf(column)); };
    const QList<QPair<QString, QPointF>> picks {{"landmark2", f.handles().at(1)->pos()},
                                                {"p1", f.points().at(0)->pos()},
                                                {"p2", f.points().at(1)->pos()}};
    for (const auto &pick : picks) {
        const QString p = pick.first + QLatin1Char('_');
        QCOMPARE(number(field(p + "x")), pick.second.x());
        if (under == 0) {
            QCOMPARE(field(p + "picture"), QString());
            QCOMPARE(field(p + "src_x"), QString());
            QCOMPARE(field(p + "src_y"), QString());
            continue;
        }
        QCOMPARE(field(p + "picture"), QString::number(under));
        const QPointF source = pictures.at(under - 1)->mapSceneToSource(pick.second);
        QCOMPARE(number(field(p + "src_x")), source.x());
        QCOMPARE(number(field(p + "src_y")), source.y());
        QVERIFY(source.x() >= 0 && source.x() <= 1500 && source.y() >= 0 && source.y() <= 1000);
    }
    QCOMPARE(field("landmark1_picture"), QStringLiteral("1"));
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(tablePath());
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));
}

// A measurement saved again unchanged (a double click on 保存) is one reading: no second row or
// picture, a tip naming when it was saved. The log line is written each time; a change saves anew.
void tst_OpertaionFrameRecord::unchangedSavedOnce()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();
    QCOMPARE(f.save(), qMakePair(1, QStringLiteral("保存数据成功！") + kAnonymous));
    QCOMPARE(f.save(),
             qMakePair(1,
                       QStringLiteral("保存数据成功！该测量自2024-03-05 14:07:09保存后未改变，"
                                      "未重复写入测量记录表和标注图片。")));
    QCOMPARE(tableRows().size(), 2);
    QCOMPARE(QDir(picturesPath()).entryList({"*.png"}, QDir::Files).size(), 1);
    QCOMPARE(QDir(picturesPath()).entryList({"*.dcm"}, QDir::Files).size(), 1);
    QCOMPARE(lineCount(logPath()), 2);

    // P2, the selected point, nudged by the arrow key: another reading.
    const QPointF p2 = f.points().at(1)->pos();
    QTest::keyClick(f.view, Qt::Key_Right);
    settle();
    QVERIFY(f.points().at(1)->pos() != p2);
    QCOMPARE(f.save(), qMakePair(1, QStringLiteral("保存数据成功！") + kAnonymous));
    QCOMPARE(tableRows().size(), 3);
    QCOMPARE(QDir(picturesPath()).entryList({"*.png"}, QDir::Files).size(), 2);
    QCOMPARE(QDir(picturesPath()).entryList({"*.dcm"}, QDir::Files).size(), 2);
    QCOMPARE(lineCount(logPath()), 3);
}

// A measurement's save writes its DICOM report beside the row and the picture, and a Secondary
// Capture of each JPEG once, whose UIDs the row holds; a report that cannot be written costs
// neither the row nor the picture, and the tip says what is missing.
void tst_OpertaionFrameRecord::dicomBesideTheRow()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();
    QCOMPARE(f.save(), qMakePair(1, QStringLiteral("保存数据成功！") + kAnonymous));
    QList<MeasurementCsv::Row> rows = tableRows();
    QCOMPARE(rows.size(), 2);
    auto field = [&](int row, const QString &column) {
        return rows.at(row).fields.at(MeasurementCsv::columns().indexOf(column));
    };
    const QDir captures(picturesPath() + QStringLiteral("/captures"));
    const QStringList captureFiles = captures.entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(captureFiles.size(), 3);
    QStringList captured;
    for (const QString &name : captureFiles) {
        DicomInstance capture;
        QString error;
        QVERIFY2(DicomInstance::read(captures.filePath(name), &capture, &error), qPrintable(error));
        QCOMPARE(capture.sopClassUid, QStringLiteral("1.2.840.10008.5.1.4.1.1.7"));
        captured << capture.sopInstanceUid;
    }
    DicomInstance report;
    QString error;
    const QString reportPath = picturesPath() + QStringLiteral("/2024-03-05_140709.dcm");
    QVERIFY2(DicomInstance::read(reportPath, &report, &error), qPrintable(error));
    QCOMPARE(report.sopClassUid, QStringLiteral("1.2.840.10008.5.1.4.1.1.88.33"));
    // One anonymous patient and study for the report and its captures.
    QVERIFY(report.patientId.startsWith(QLatin1String("TARNWICK-")));
    for (const QString &name : captureFiles) {
        DicomInstance capture;
        QVERIFY(DicomInstance::read(captures.filePath(name), &capture, &error));
        QCOMPARE(capture.studyUid, report.studyUid);
        QCOMPARE(capture.patientId, report.patientId);
    }
    const QByteArray reportBytes = readAll(reportPath);
    for (int n = 1; n <= 3; ++n) {
        const QString uid = field(1, QStringLiteral("picture%1_capture_uid").arg(n));
        QVERIFY2(captured.contains(uid), qPrintable(uid));
        QVERIFY(reportBytes.contains(uid.toLatin1()));
    }
    QVERIFY(MeasurementVerifier::verifyFile(tablePath()).ok);

    // Another reading whose report cannot be written: the row and the picture are saved, the
    // captures are the kept ones.
    QTest::keyClick(f.view, Qt::Key_Right);
    settle();
    setLogFaultsForTesting([](LogStep step, const QString &path, qint64 &) {
        return step == LogStep::SyncFile && path.contains(QStringLiteral("140709_1.dcm.")) ? ENOSPC : 0;
    });
    const QPair<int, QString> said = f.save();
    setLogFaultsForTesting(nullptr);
    QCOMPARE(said.first, 0);
    QVERIFY2(said.second.startsWith(QStringLiteral(
                     "测量数据未完整保存：已保存日志、测量记录表、标注图片，未保存DICOM 报告：")),
             qPrintable(said.second));
    rows = tableRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(field(2, QStringLiteral("picture")), QStringLiteral("2024-03-05_140709_1.png"));
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(field(2, QStringLiteral("picture%1_capture_uid").arg(n)),
                 field(1, QStringLiteral("picture%1_capture_uid").arg(n)));
    QCOMPARE(captures.entryList(QDir::Files | QDir::Hidden), captureFiles);
    QCOMPARE(QDir(picturesPath()).entryList({"*.dcm"}, QDir::Files | QDir::Hidden),
             QStringList {"2024-03-05_140709.dcm"});
}

// Saves with one handle and again with two, both before any point is placed. An unfinished
// measurement is a valid row with blank fields, and the verifier has to accept it.
void tst_OpertaionFrameRecord::saveBeforeP2()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    sceneDoubleClick(f.scene, QPointF(-600, -330));
    QCOMPARE(f.save(), qMakePair(1, QStringLiteral("保存数据成功！")));
    sceneDoubleClick(f.scene, QPointF(100, -330));
    QCOMPARE(f.save(), qMakePair(1, QStringLiteral("保存数据成功！")));

    const QList<MeasurementCsv::Row> rows = tableRows();
    QCOMPARE(rows.size(), 3);
    const QStringList &columns = MeasurementCsv::columns();
    // The blank stretch runs from the first item not yet placed up to, but not including, the
    // warnings column. The field just before it must be filled, which shows that the stretch
    // starts where it should.
    for (int row = 1; row <= 2; ++row) {
        // One handle, then two; nothing from P1 on.
        const int firstEmpty = columns.indexOf(row == 1 ? "landmark2_picture" : "p1_picture");
        for (int i = firstEmpty; i < columns.indexOf("warnings"); ++i)
            QVERIFY2(rows.at(row).fields.at(i).isEmpty(), qPrintable(columns.at(i)));
        QVERIFY(!rows.at(row).fields.at(firstEmpty - 1).isEmpty());
    }
    const int picture = columns.indexOf("picture");
    QCOMPARE(rows.at(1).fields.at(picture), QStringLiteral("2024-03-05_140709.png"));
    // Both saves fall in the same pinned second, so the second picture takes the suffix _1 instead
    // of replacing the first.
    QCOMPARE(rows.at(2).fields.at(picture), QStringLiteral("2024-03-05_140709_1.png"));
    QVERIFY(QFileInfo(picturesPath() + "/2024-03-05_140709_1.png").isFile());
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(tablePath());
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));
}

void tst_OpertaionFrameRecord::displayAndSpacing_data()
{
    QTest::addColumn<QString>("second"); // the second picture: "jpeg", or a DICOM file's spacing
    QTest::addColumn<bool>("adjust"); // its display changed before the save
    QTest::addColumn<QStringList>("expected"); // its six display and spacing fields
    QTest::newRow("JPEG as loaded") << "jpeg" << false << QStringList {"127.5", "256", "0", "", "", ""};
    QTest::newRow("JPEG inverted, window adjusted")
            << "jpeg" << true << QStringList {"100.09999999999999", "57", "1", "", "", ""};
    QTest::newRow("DICOM with pixel spacing")
            << "pixel" << false
            << QStringList {"30000", "40000", "0", "0.20000000000000001", "0.25", "0028,0030"};
    QTest::newRow("DICOM with imager pixel spacing only")
            << "imager" << false
            << QStringList {"30000", "40000", "0", "0.13900000000000001", "0.14299999999999999", "0018,1164"};
    // A window of NaN in the file: the picture's range is shown and saved, a row the check takes.
    QTest::newRow("DICOM with a window of NaN")
            << "nan" << false << QStringList {"32768", "65536", "0", "", "", ""};
}

// The pictures' display as it is at the save, and the spacing their files gave, after the older
// columns; JPEG pictures keep the full range and no spacing.
void tst_OpertaionFrameRecord::displayAndSpacing()
{
    QFETCH(QString, second);
    QFETCH(bool, adjust);
    QFETCH(QStringList, expected);
    QStringList paths = m_images;
    if (second != "jpeg") {
        DicomTestFile dicom(1500, 1000);
        dicom.windowCentre = second == "nan" ? QStringLiteral("nan") : QStringLiteral("30000");
        dicom.windowWidth = QStringLiteral("40000");
        if (second == "pixel")
            dicom.pixelSpacing = QStringLiteral("0.2\\0.25");
        else if (second == "imager")
            dicom.imagerPixelSpacing = QStringLiteral("0.139\\0.143");
        paths[1] = m_dir.filePath(QStringLiteral("%1.dcm").arg(second));
        QString error;
        QVERIFY2(dicom.write(paths[1], &error), qPrintable(error));
    }
    Fixture f(paths);
    QVERIFY(f.ok);
    if (adjust)
        f.pictures().at(1)->setDisplaySettings(DisplaySettings {100.1, 57, true});
    sceneDoubleClick(f.scene, QPointF(-600, -330));
    QCOMPARE(f.save(), qMakePair(1, QStringLiteral("保存数据成功！")));

    const QList<MeasurementCsv::Row> rows = tableRows();
    QCOMPARE(rows.size(), 2);
    const QStringList &columns = MeasurementCsv::columns();
    QCOMPARE(rows.at(1).fields.size(), columns.size());
    for (int n = 1; n <= 3; ++n) {
        const int at = columns.indexOf(QStringLiteral("picture%1_window_centre").arg(n));
        QCOMPARE(columns.at(at + 5), QStringLiteral("picture%1_pixel_spacing_source").arg(n));
        QCOMPARE(rows.at(1).fields.mid(at, 6),
                 n == 2 ? expected : QStringList({"127.5", "256", "0", "", "", ""}));
    }
    const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(tablePath());
    QVERIFY2(report.ok, qPrintable(report.lines.join('\n')));
}

void tst_OpertaionFrameRecord::failures_data()
{
    QTest::addColumn<QString>("obstacle"); // inside the program's folder
    QTest::addColumn<bool>("obstacleIsFolder");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QStringList>("reasons"); // in the tip
    QTest::addColumn<bool>("logSaved");
    QTest::addColumn<bool>("rowSaved");
    QTest::addColumn<bool>("pictureSaved");
    QTest::addColumn<bool>("reportSaved"); // the DICOM report beside the picture
    // A regular file or a folder in the way refuses root too, which CI runs as.
    QTest::newRow("config is a file")
            << "config" << false << QStringLiteral("测量数据未保存：")
            << QStringList {"无法创建日志文件夹", "无法创建文件夹"} << false << false << false << false;
    QTest::newRow("picture folder is a file")
            << "config/measurements" << false
            << QStringLiteral("测量数据未完整保存：已保存日志、测量记录表，未保存标注图片、DICOM 报告、DICOM "
                              "影像引用：")
            << QStringList {"无法创建文件夹", "measurements", "二次采集影像"} << true << true << false
            << false;
    QTest::newRow("table is a folder")
            << "config/measurements.csv" << true
            << QStringLiteral("测量数据未完整保存：已保存日志、标注图片，未保存测量记录表、DICOM 报告：")
            << QStringList {"无法写入测量记录表", "测量记录表未保存，未写入 DICOM 报告"} << true << false
            << true << false;
}

void tst_OpertaionFrameRecord::failures()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, obstacleIsFolder);
    QFETCH(QString, tip);
    QFETCH(QStringList, reasons);
    QFETCH(bool, logSaved);
    QFETCH(bool, rowSaved);
    QFETCH(bool, pictureSaved);
    QFETCH(bool, reportSaved);
    const QString blocked = QCoreApplication::applicationDirPath() + "/" + obstacle;
    QVERIFY(QDir().mkpath(QFileInfo(blocked).absolutePath()));
    if (obstacleIsFolder) {
        QVERIFY(QDir().mkpath(blocked));
    } else {
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();

    const QPair<int, QString> said = f.save();
    QCOMPARE(said.first, 0);
    QVERIFY2(said.second.startsWith(tip), qPrintable(said.second));
    for (const QString &reason : reasons)
        QVERIFY2(said.second.contains(reason), qPrintable(said.second));
    QCOMPARE(lineCount(logPath()), logSaved ? 1 : 0);
    const QList<MeasurementCsv::Row> rows
            = QFileInfo(tablePath()).isFile() ? tableRows() : QList<MeasurementCsv::Row>();
    QCOMPARE(rows.size(), rowSaved ? 2 : 0);
    const QStringList saved = QDir(picturesPath()).entryList({"*.png"}, QDir::Files);
    QCOMPARE(saved, pictureSaved ? QStringList {"2024-03-05_140709.png"} : QStringList());
    QCOMPARE(QDir(picturesPath()).entryList({"*.dcm"}, QDir::Files),
             reportSaved ? QStringList {"2024-03-05_140709.dcm"} : QStringList());
    if (rowSaved) {
        // The row says no picture came with it, and still holds up.
        QCOMPARE(rows.at(1).fields.at(MeasurementCsv::columns().indexOf("picture")), QString());
        QVERIFY(MeasurementVerifier::verifyFile(tablePath()).ok);
    }
    QFile::remove(blocked);
    QDir(blocked).removeRecursively();
}

// The disk runs full: when it is full already nothing is saved and nothing half; with 64 KiB free
// the log line and the row fit, the picture does not.
void tst_OpertaionFrameRecord::diskFull()
{
    Fixture f(m_images);
    QVERIFY(f.ok);
    f.measure();
    {
        TinyFilesystem fs(configPath());
        if (!fs.isMounted())
            QSKIP(qPrintable(fs.reason()));
        QVERIFY(fs.fill());
        const QPair<int, QString> said = f.save();
        QCOMPARE(said.first, 0);
        QVERIFY2(said.second.startsWith(QStringLiteral("测量数据未保存：")), qPrintable(said.second));
        QCOMPARE(lineCount(logPath()), 0);
        QCOMPARE(tableRows().size(), 0);
        QCOMPARE(QDir(picturesPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // No table, or an empty one: nothing to check, which the check does not call a success.
        const MeasurementVerifier::Report report = MeasurementVerifier::verifyFile(tablePath());
        QCOMPARE(report.outcome, MeasurementVerifier::Report::Outcome::Unreadable);
        QCOMPARE(report.rowsChecked, 0);
    }
    {
        TinyFilesystem fs(configPath());
        QVERIFY(fs.isMounted());
        const QPair<int, QString> said = f.save();
        QCOMPARE(said.first, 0);
        // The small report fits after the row; the captures, as large as the JPEGs, do not.
        QVERIFY2(said.second.startsWith(QStringLiteral("测量数据未完整保存：已保存日志、测量记录表、DICOM "
                                                       "报告，未保存标注图片、DICOM 影像引用：")),
                 qPrintable(said.second));
        QCOMPARE(lineCount(logPath()), 1);
        QCOMPARE(tableRows().size(), 2);
        // Neither a part of the picture nor its claimed name stays behind, nor a part of a capture.
        QCOMPARE(QDir(picturesPath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList {"2024-03-05_140709.dcm"});
        QCOMPARE(QDir(picturesPath() + "/captures").entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(MeasurementVerifier::verifyFile(tablePath()).ok);
    }
}

// The test class is defined in this source file, so its moc output has to be included after it, as
// the next line does.
TARNWICK_TEST_MAIN(tst_OpertaionFrameRecord)
#include "tst_opertaionframe_record.moc"
