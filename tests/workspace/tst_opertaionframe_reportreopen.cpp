// A whole measurement saved through the window on three JPEGs and on three DICOM radiographs: the
// report (and the JPEGs' captures) valid by dciodvfy, its numbers those of the CSV row, and the
// report alone reopening what the row reopens; a revision of it names it; pictures that are gone
// are found by the UIDs the report references; the command line refuses a foreign report.

#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "shell/FramelessWindow.h"
#include "tests/support/DicomTestFile.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/dicomout/MeasurementReport.h"
#include "workspace/dicomout/MeasurementReportReader.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/RecordListDialog.h"

#include <QAction>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/dsrdoc.h>

using namespace WorkspaceTest;

namespace {

QString measurementsFolder()
{
    return QFileInfo(MeasurementCsv::defaultPath()).absolutePath() + QStringLiteral("/measurements");
}

void removeConfig()
{
    QDir(QFileInfo(MeasurementCsv::defaultPath()).absolutePath()).removeRecursively();
}

QStringList filesIn(const QString &folder)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name))
        paths << folder + QLatin1Char('/') + name;
    return paths;
}

MeasurementCsv::Row lastRow()
{
    QFile file(MeasurementCsv::defaultPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(file.readAll());
    return rows.isEmpty() ? MeasurementCsv::Row() : rows.last();
}

// dciodvfy's error lines; its warnings are those the report test lists.
QStringList validatorErrors(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("dciodvfy"), {path});
    process.waitForFinished(60000);
    QStringList errors;
    const QString out
            = QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput());
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Error")))
            errors << QFileInfo(path).fileName() + QStringLiteral(": ") + line;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        errors << QStringLiteral("dciodvfy did not finish");
    return errors;
}

// The report's NUM of the given concept, as DCMTK reads it: its floating-point value.
std::optional<double> numberIn(const QString &path, const DSRCodedEntryValue &concept)
{
    DcmFileFormat format;
    DSRDocument document;
    if (format.loadFile(QFile::encodeName(path).constData()).bad()
        || document.read(*format.getDataset()).bad() || document.getTree().gotoRoot() == 0
        || document.getTree().gotoNamedNode(concept) == 0)
        return std::nullopt;
    Float64 value = 0;
    if (document.getTree()
                .getCurrentContentItem()
                .getNumericValuePtr()
                ->getFloatingPointRepresentation(value)
                .bad())
        return std::nullopt;
    return value;
}

// What a reviewer sees of the workspace.
struct Seen
{
    QList<QPointF> picturePos;
    QList<QSizeF> pictureSize;
    QList<double> pictureAngle;
    QList<DisplaySettings> display;
    QList<QPointF> handles;
    QList<QPointF> points; // P1, P2, P3
    QString status;
};

struct Window : MainWindowFixture
{
    explicit Window(const QStringList &images)
        : MainWindowFixture(images, false)
    {
    }
    Seen seen() const
    {
        Seen s;
        for (PictureGraphicItem *p : pictures()) {
            s.picturePos << p->pos();
            s.pictureSize << p->size();
            s.pictureAngle << p->angle();
            s.display << p->displaySettings();
        }
        for (SelectCircleItem *h : itemsOf<SelectCircleItem>(scene))
            s.handles << h->pos();
        for (PointItem *p : itemsOf<PointItem>(scene))
            s.points << p->pos();
        s.status = status->text();
        return s;
    }
    QAction *action(const QString &text) const
    {
        for (QAction *a : frame->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
};

void compareSeen(const Seen &actual, const Seen &expected)
{
    QCOMPARE(actual.picturePos, expected.picturePos);
    QCOMPARE(actual.pictureSize, expected.pictureSize);
    QCOMPARE(actual.pictureAngle, expected.pictureAngle);
    QCOMPARE(actual.display, expected.display);
    // The report carries the row's own doubles: the same points to the last bit.
    QCOMPARE(actual.handles, expected.handles);
    QCOMPARE(actual.points, expected.points);
}

} // namespace

class tst_OpertaionFrameReportReopen : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_jpegs;
    QStringList m_radiographs;

    // Measures on the pictures (landmarks on 2 and 3, P1 and P2 on 2; picture 1 turned) and
    // saves; the path of the report the save wrote, empty when it wrote none or another count.
    static QString measureAndSave(const QStringList &images, Seen *saved)
    {
        Window w(images);
        if (!w.ok)
            return QString();
        PictureGraphicItem *first = w.pictures().at(0);
        first->setAngle(-17, first->rotationCentre());
        first->setRect(first->rect(), false);
        w.pick(QPointF(-100, -100));
        w.pick(QPointF(100, 100));
        w.pick(QPointF(-100, -100));
        w.pick(QPointF(-200, -50));
        w.pick(QPointF(150, -300));
        if (!QTest::qWaitFor([&]() { return w.window.tipWindow()->isVisible(); }))
            return QString();
        w.window.tipWindow()->close();
        *saved = w.seen();
        w.frame->slot_OnSaveDatas(false);
        const QStringList reports = filesIn(measurementsFolder());
        if (!w.status->text().startsWith(QStringLiteral("保存数据成功！")) || reports.size() != 1) {
            qWarning("%s", qPrintable(w.status->text()));
            return QString();
        }
        return reports.first();
    }

private slots:
    void initTestCase();
    void init() { removeConfig(); }
    void cleanupTestCase() { removeConfig(); }
    void wholeMeasurement_data();
    void wholeMeasurement();
    void picturesFoundByUid();
    void commandLine();
};

void tst_OpertaionFrameReportReopen::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("dciodvfy")).isEmpty())
        QFAIL("dciodvfy is missing: run scripts/setup");
    QVERIFY(writePictures(m_dir, &m_jpegs, 3000, 2000));
    // Radiographs of one patient: 16-bit MONOCHROME2, 16-bit MONOCHROME1 with a pixel spacing (P1
    // and P2 lie on it), 12-bit MONOCHROME2.
    for (int n = 1; n <= 3; ++n) {
        DicomTestFile dicom(3000, 2000);
        dicom.seed = quint32(n);
        dicom.photometric = n == 2 ? QStringLiteral("MONOCHROME1") : QStringLiteral("MONOCHROME2");
        dicom.bitsStored = n == 3 ? 12 : 16;
        if (n == 2)
            dicom.pixelSpacing = QStringLiteral("0.15\\0.15");
        dicom.sopInstanceUid = QStringLiteral("1.2.826.0.1.3680043.10.1234.88.%1").arg(n);
        dicom.studyUid = QStringLiteral("1.2.826.0.1.3680043.10.1234.88");
        dicom.seriesUid = QStringLiteral("1.2.826.0.1.3680043.10.1234.88.0");
        dicom.patientName = QStringLiteral("王^小明");
        dicom.patientId = QStringLiteral("P-1");
        m_radiographs << m_dir.filePath(QStringLiteral("radiograph%1.dcm").arg(n));
        QString error;
        QVERIFY2(dicom.write(m_radiographs.last(), &error), qPrintable(error));
    }
}

void tst_OpertaionFrameReportReopen::wholeMeasurement_data()
{
    QTest::addColumn<bool>("jpeg");
    QTest::newRow("three JPEGs: three captures, lengths in pixels") << true;
    QTest::newRow("three DICOM radiographs (16-bit MONOCHROME1 and MONOCHROME2): lengths in mm") << false;
}

void tst_OpertaionFrameReportReopen::wholeMeasurement()
{
    QFETCH(bool, jpeg);
    Seen saved;
    const QString report = measureAndSave(jpeg ? m_jpegs : m_radiographs, &saved);
    QVERIFY(!report.isEmpty());
    QCOMPARE(saved.points.size(), 3);

    // Valid by the standard's validator: the report and, for JPEGs, one capture per picture.
    const QStringList captures = filesIn(measurementsFolder() + QStringLiteral("/captures"));
    QCOMPARE(captures.size(), jpeg ? 3 : 0);
    const QStringList written = captures + QStringList {report};
    for (const QString &path : written) {
        const QStringList errors = validatorErrors(path);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }
    // Its numbers are the row's.
    MeasurementRecord row;
    QString error;
    QVERIFY2(MeasurementCsv::parseFields(lastRow().fields, &row, &error), qPrintable(error));
    const std::optional<double> ratio
            = numberIn(report,
                       DSRCodedEntryValue(MeasurementReport::ratioCode(), MeasurementReport::codingScheme(),
                                          "P1P3 to P1P2 ratio"));
    QVERIFY(ratio);
    // The row keeps the ratio to six decimals, as the status line shows it; the report the double.
    QCOMPARE(QString::number(*ratio / 100, 'f', 6), QString::number(*row.ratio, 'f', 6));
    const std::optional<MeasurementReport::Lengths> lengths = MeasurementReport::lengthsOf(row);
    QVERIFY(lengths);
    QCOMPARE(lengths->millimetres, !jpeg);
    QCOMPARE(numberIn(report, DSRCodedEntryValue("410668003", "SCT", "Length")),
             std::optional<double>(lengths->p1p2));
    QString why;
    const auto read = MeasurementReportReader::read(report, &why);
    QVERIFY2(read, qPrintable(why));
    QCOMPARE(MeasurementCsv::fields(read->record), lastRow().fields);

    // Reopened from the row and from the report alone: the same workspace, as it was saved.
    Seen fromRow;
    {
        Window w(QStringList {});
        QVERIFY(w.ok);
        QVERIFY(w.window.reopenRecord(MeasurementCsv::defaultPath(), row.rowId, false));
        fromRow = w.seen();
    }
    compareSeen(fromRow, saved);
    Window w(QStringList {});
    QVERIFY(w.ok);
    QVERIFY(w.window.reopenRecord(report, QString(), false)); // as main does for --reopen REPORT.dcm
    compareSeen(w.seen(), fromRow);
    QCOMPARE(w.status->text(), saved.status);
    QVERIFY(w.frame->isReviewLocked());
    QCOMPARE(w.frame->revisedRow(), row.rowId);

    // Revised: a new row and a new report that names this one and keeps its tracking UID.
    QAction *revise = w.action(QStringLiteral("修改"));
    QVERIFY(revise && revise->isEnabled());
    revise->trigger();
    w.window.tipWindow()->close();
    viewportDrag(w.view, exactPixel(w.view, saved.points.at(1)), exactPixel(w.view, QPointF(170, -290)),
                 Qt::NoModifier);
    w.frame->slot_OnSaveDatas(false);
    QVERIFY2(w.status->text().startsWith(QStringLiteral("保存数据成功！")), qPrintable(w.status->text()));
    QStringList reports = filesIn(measurementsFolder());
    QCOMPARE(reports.size(), 2);
    reports.removeOne(report);
    const auto revision = MeasurementReportReader::read(reports.first(), &why);
    QVERIFY2(revision, qPrintable(why));
    QCOMPARE(revision->record.revises, row.rowId);
    QVERIFY(*revision->record.ratio != *row.ratio);
    QCOMPARE(revision->trackingUid, read->trackingUid);
    DcmFileFormat format;
    DSRDocument document;
    QVERIFY(format.loadFile(QFile::encodeName(reports.first()).constData()).good());
    QVERIFY(document.read(*format.getDataset()).good());
    QCOMPARE(document.getPredecessorDocuments().getNumberOfInstances(), size_t(1));
    QVERIFY(document.getPredecessorDocuments().gotoFirstItem().good());
    OFString uid;
    QCOMPARE(QString::fromLatin1(document.getPredecessorDocuments().getSOPInstanceUID(uid).c_str()),
             read->report.sopInstanceUid);
    const QStringList errors = validatorErrors(reports.first());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

// JPEGs that are gone, and the report with its captures taken elsewhere (as from a PACS): the
// report, chosen in the record list with 打开其他记录表…, reopens with the captures as the pictures,
// found by the SOP instance UIDs the report references them by; its revision names it there.
void tst_OpertaionFrameReportReopen::picturesFoundByUid()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList images;
    for (const QString &image : qAsConst(m_jpegs)) {
        images << dir.filePath(QFileInfo(image).fileName());
        QVERIFY(QFile::copy(image, images.last()));
    }
    Seen saved;
    const QString written = measureAndSave(images, &saved);
    QVERIFY(!written.isEmpty());
    for (const QString &image : qAsConst(images))
        QVERIFY(QFile::remove(image));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere/captures")));
    const QString report = dir.filePath(QStringLiteral("elsewhere/report.dcm"));
    QVERIFY(QFile::rename(written, report));
    for (const QString &capture : filesIn(measurementsFolder() + QStringLiteral("/captures")))
        QVERIFY(QFile::rename(capture,
                              dir.filePath(QStringLiteral("elsewhere/captures/"))
                                      + QFileInfo(capture).fileName()));
    QString why;
    const auto read = MeasurementReportReader::read(report, &why);
    QVERIFY2(read, qPrintable(why));

    Window w(QStringList {});
    QVERIFY(w.ok);
    QSignalSpy tips(w.frame, &OpertaionFrame::signal_OnTipChanged);
    bool fileChosen = false;
    TestSupport::WidgetAnswer<RecordListDialog> list([&](RecordListDialog *dialog) {
        TestSupport::WidgetAnswer<QFileDialog> file(
                [&](QFileDialog *fileDialog) { typeAndAccept(fileDialog, report); });
        dialog->findChild<QPushButton *>(QStringLiteral("m_btnOtherTable_RecordList"))->click();
        fileChosen = file.seen();
        if (dialog->isVisible())
            dialog->reject();
    });
    w.frame->slot_OnOpenRecordList();
    QVERIFY(list.seen());
    QVERIFY(fileChosen);
    QStringList said;
    for (const QList<QVariant> &tip : qAsConst(tips))
        said << tip.at(1).toString();
    const QString opened = said.filter(QStringLiteral("已重新打开 DICOM 报告")).value(0);
    for (int n = 1; n <= 3; ++n)
        QVERIFY2(opened.contains(QStringLiteral("第%1张影像按报告所引用的 SOP 实例 UID 找到").arg(n)),
                 qPrintable(opened));
    QVERIFY2(opened.contains(QStringLiteral("captures")), qPrintable(opened));
    compareSeen(w.seen(), saved);
    // The captures are the pictures, at their own pixel size.
    for (int n = 0; n < 3; ++n)
        QCOMPARE(w.pictures().at(n)->pixmap().size(), QSize(3000, 2000));

    // Its revision's report names it where it lies.
    w.window.tipWindow()->close();
    w.action(QStringLiteral("修改"))->trigger();
    viewportDrag(w.view, exactPixel(w.view, saved.points.at(1)), exactPixel(w.view, QPointF(170, -290)),
                 Qt::NoModifier);
    w.frame->slot_OnSaveDatas(false);
    QVERIFY2(w.status->text().startsWith(QStringLiteral("保存数据成功！")), qPrintable(w.status->text()));
    const QStringList reports = filesIn(measurementsFolder());
    QCOMPARE(reports.size(), 1);
    const auto revision = MeasurementReportReader::read(reports.first(), &why);
    QVERIFY2(revision, qPrintable(why));
    QCOMPARE(revision->trackingUid, read->trackingUid);
    DcmFileFormat format;
    DSRDocument document;
    QVERIFY(format.loadFile(QFile::encodeName(reports.first()).constData()).good());
    QVERIFY(document.read(*format.getDataset()).good());
    QVERIFY(document.getPredecessorDocuments().gotoFirstItem().good());
    OFString uid;
    QCOMPARE(QString::fromLatin1(document.getPredecessorDocuments().getSOPInstanceUID(uid).c_str()),
             read->report.sopInstanceUid);
}

void tst_OpertaionFrameReportReopen::commandLine()
{
    const QString foreign = m_dir.filePath(QStringLiteral("foreign.dcm"));
    QString error;
    QVERIFY2(DicomTestFile(8, 8).write(foreign, &error), qPrintable(error));
    const TestSupport::ProgramRun refused = TestSupport::runProgram({QStringLiteral("--reopen"), foreign});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("无法重新打开测量：DICOM 报告"))
                     && refused.err.contains(QStringLiteral("不是 DICOM 结构化报告")),
             qPrintable(refused.err));
    const TestSupport::ProgramRun misused = TestSupport::runProgram(
            {QStringLiteral("--reopen"), foreign, QStringLiteral("--row"), QStringLiteral("2")});
    QCOMPARE(misused.exitCode, 2);
    QVERIFY2(misused.err.contains(QStringLiteral("--row 不能与 DICOM 报告一起使用")),
             qPrintable(misused.err));
}

TARNWICK_TEST_MAIN(tst_OpertaionFrameReportReopen)
#include "tst_opertaionframe_reportreopen.moc"
