// A save sends its result to the PACS: the report and the captures of JPEG pictures go by C-STORE
// after the files are on disk, beside the event loop, and are found there by C-FIND; what cannot
// be sent waits in the outbox, and goes when the server is back. Against a real Orthanc on
// 127.0.0.1, through the real frame.
#include "tests/support/DicomTestFile.h"
#include "tests/support/OrthancServer.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/dicomout/DicomInstance.h"
#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsOutbox.h"
#include "workspace/pacs/PacsResultSender.h"
#include "workspace/pacs/PacsSearchDialog.h"
#include "workspace/session/Measurement.h"

#include <QCryptographicHash>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

using namespace WorkspaceTest;

namespace {

const char kPatient[] = "E2E-7";

QString measurementsPath()
{
    return configFolderPath() + QStringLiteral("/measurements");
}

QString outboxPath()
{
    return configFolderPath() + QStringLiteral("/outbox");
}

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// The DICOM objects a save left beside its measurements: the reports, and the captures.
QVector<DicomInstance> instancesIn(const QString &folder)
{
    QVector<DicomInstance> found;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name)) {
        DicomInstance instance;
        QString error;
        if (DicomInstance::read(dir.filePath(name), &instance, &error))
            found << instance;
        else
            qWarning("%s", qPrintable(error));
    }
    return found;
}

// The data set, written again in one encoding (a server keeps the values, not how the lengths
// of sequences were written) and without the meta header, which a server writes its own.
QByteArray dataSetOf(const QString &path)
{
    DcmFileFormat file;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("data-set"));
    if (file.loadFile(path.toUtf8().constData()).bad()
        || file.getDataset()
                   ->saveFile(out.toUtf8().constData(), EXS_LittleEndianExplicit, EET_ExplicitLength)
                   .bad())
        return QByteArray();
    QFile written(out);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

} // namespace

class tst_OpertaionFramePacsSend : public QObject
{
    Q_OBJECT

    // Pictures 1 (-762, -439), 2 (-82, -439) and 3 (618, -439), 300 x 200 each: handles on
    // pictures 1 and 2 along y = -330, P1 and P2 on picture 2.
    struct Fixture : Workspace
    {
        void measure()
        {
            sceneDoubleClick(scene, QPointF(-600, -330));
            sceneDoubleClick(scene, QPointF(100, -330));
            sceneDoubleClick(scene, QPointF(100, -330));
            sceneDoubleClick(scene, QPointF(-50, -420));
            sceneDoubleClick(scene, QPointF(10, -250));
        }
        // Another reading: P2, the selected point, nudged.
        void nudge()
        {
            QTest::keyClick(view, Qt::Key_Right);
            settle();
        }
        void save()
        {
            tips.clear();
            frame.slot_OnSaveDatas(false);
        }
        QString tipText(int n) const { return tips.value(n).value(1).toString(); }
        int tipCode(int n) const { return tips.value(n).value(0, -1).toInt(); }
    };

    // The SOP instance UIDs the server holds in a series, by C-FIND at image level.
    QStringList imagesOnServer(const DicomInstance &of, QString *classes = nullptr)
    {
        QVector<PacsImage> images;
        const PacsOutcome outcome
                = PacsClient(m_server.settings()).findImages(of.studyUid, of.seriesUid, &images);
        if (!outcome.ok())
            qWarning("%s", qPrintable(outcome.reason));
        QStringList uids;
        for (const PacsImage &image : images) {
            uids << image.sopInstanceUid;
            if (classes && image.sopInstanceUid == of.sopInstanceUid)
                *classes = image.sopClassUid;
        }
        return uids;
    }
    bool ensureRunning()
    {
        QString why;
        if (m_server.isRunning() || m_server.start(&why))
            return true;
        qWarning("%s", qPrintable(why));
        return false;
    }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void saveSendsReportAndCaptures();
    void serverDownFilesWait_data();
    void serverDownFilesWait();
    void saveDoesNotWaitForThePacs();
    void closingMidSendLosesNothing();
    void measurementFromThePacsSentBack();

private:
    OrthancServer m_server;
    QTemporaryDir m_home;
    QStringList m_jpegs;
};

void tst_OpertaionFramePacsSend::initTestCase()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_home.filePath(QStringLiteral("settings")));
    QVERIFY(writePictures(m_home, &m_jpegs, 1500, 1000));
    QVERIFY(ensureRunning());
    // Three radiographs of one patient in two studies, for the measurement made from the PACS.
    QStringList paths;
    for (int i = 1; i <= 3; ++i) {
        DicomTestFile file(1500, 1000);
        file.seed = quint32(i);
        const QString study = QStringLiteral("1.2.826.0.1.3680043.10.9601.%1").arg(i == 3 ? 2 : 1);
        file.attributes = {{QStringLiteral("StudyInstanceUID"), study},
                           {QStringLiteral("SeriesInstanceUID"), study + QStringLiteral(".1")},
                           {QStringLiteral("SOPInstanceUID"), study + QStringLiteral(".1.%1").arg(i)},
                           {QStringLiteral("PatientID"), QLatin1String(kPatient)},
                           {QStringLiteral("PatientName"), QStringLiteral("SEND^BACK")},
                           {QStringLiteral("Modality"), QStringLiteral("DX")}};
        paths << m_home.filePath(QStringLiteral("dx%1.dcm").arg(i));
        QVERIFY(file.write(paths.last()));
    }
    const PacsOutcome stored = PacsClient(m_server.settings()).store(paths);
    QVERIFY2(stored.ok(), qPrintable(stored.reason));
}

void tst_OpertaionFramePacsSend::init()
{
    QVERIFY(ensureRunning());
    QDir(configFolderPath()).removeRecursively();
    m_server.settings().saveToProgramSettings();
}

void tst_OpertaionFramePacsSend::cleanupTestCase()
{
    QDir(configFolderPath()).removeRecursively();
}

// The save's own tip first, then what went; the report and its captures are on the server, and
// a capture goes once however many reports point at it.
void tst_OpertaionFramePacsSend::saveSendsReportAndCaptures()
{
    Fixture f;
    QVERIFY(f.openPaths(m_jpegs));
    f.measure();
    f.save();
    QCOMPARE(f.tipCode(0), 1);
    QVERIFY2(f.tipText(0).startsWith(QStringLiteral("保存数据成功！")), qPrintable(f.tipText(0)));
    QTRY_COMPARE_WITH_TIMEOUT(f.tips.size(), 2, 30000);
    QCOMPARE(f.tipCode(1), 1);
    QCOMPARE(f.tipText(1), QStringLiteral("已发送到PACS：DICOM 报告和3个二次采集影像"));
    QVERIFY(PacsOutbox(outboxPath()).waiting().isEmpty());

    const QVector<DicomInstance> reports = instancesIn(measurementsPath());
    QCOMPARE(reports.size(), 1);
    QString sopClass;
    QVERIFY(imagesOnServer(reports.at(0), &sopClass).contains(reports.at(0).sopInstanceUid));
    QCOMPARE(sopClass, QStringLiteral("1.2.840.10008.5.1.4.1.1.88.33"));
    const QVector<DicomInstance> captures = instancesIn(measurementsPath() + QStringLiteral("/captures"));
    QCOMPARE(captures.size(), 3);
    QStringList captureUids;
    for (const DicomInstance &capture : captures)
        captureUids << capture.sopInstanceUid;
    captureUids.sort();
    QStringList onServer = imagesOnServer(captures.at(0));
    onServer.sort();
    QCOMPARE(onServer, captureUids);

    // Another reading of the same pictures: its report alone goes.
    f.nudge();
    f.save();
    QTRY_COMPARE_WITH_TIMEOUT(f.tips.size(), 2, 30000);
    QCOMPARE(f.tipText(1), QStringLiteral("已发送到PACS：DICOM 报告"));
    const QVector<DicomInstance> both = instancesIn(measurementsPath());
    QCOMPARE(both.size(), 2);
    for (const DicomInstance &report : both)
        QVERIFY(imagesOnServer(report).contains(report.sopInstanceUid));
}

void tst_OpertaionFramePacsSend::serverDownFilesWait_data()
{
    QTest::addColumn<bool>("bySave");
    QTest::newRow("sent by 重新发送") << false;
    QTest::newRow("sent along with the next save") << true;
}

// The PACS down: the save is whole on disk, the files wait in the outbox with the reason, and
// the tip says so; when the server is back they go, and are found there.
void tst_OpertaionFramePacsSend::serverDownFilesWait()
{
    QFETCH(bool, bySave);
    Fixture f;
    QVERIFY(f.openPaths(m_jpegs));
    f.measure();
    m_server.stop();
    f.save();
    QCOMPARE(f.tipCode(0), 1);
    QVERIFY2(f.tipText(0).startsWith(QStringLiteral("保存数据成功！")), qPrintable(f.tipText(0)));
    QTRY_COMPARE_WITH_TIMEOUT(f.tips.size(), 2, 30000);
    QCOMPARE(f.tipCode(1), 0);
    QVERIFY2(f.tipText(1).startsWith(QStringLiteral("DICOM 报告和3个二次采集影像未能发送到PACS（")),
             qPrintable(f.tipText(1)));
    QVERIFY2(f.tipText(1).contains(QStringLiteral("无法连接PACS")), qPrintable(f.tipText(1)));
    QVERIFY2(f.tipText(1).endsWith(QStringLiteral("留在发件箱，将在下次启动或点击“重新发送”时再发送")),
             qPrintable(f.tipText(1)));
    PacsOutbox outbox(outboxPath());
    const QStringList waiting = outbox.waiting();
    QCOMPARE(waiting.size(), 4);
    QSet<QByteArray> originals;
    for (const QString &file : QDir(measurementsPath()).entryList({QStringLiteral("*.dcm")}, QDir::Files))
        originals << sha256Of(measurementsPath() + QLatin1Char('/') + file);
    const QString captures = measurementsPath() + QStringLiteral("/captures");
    for (const QString &file : QDir(captures).entryList(QDir::Files))
        originals << sha256Of(captures + QLatin1Char('/') + file);
    QCOMPARE(originals.size(), 4);
    for (const QString &file : waiting) {
        QVERIFY2(originals.contains(sha256Of(file)), qPrintable(file));
        QVERIFY2(PacsOutbox::reason(file).contains(QStringLiteral("无法连接PACS")),
                 qPrintable(PacsOutbox::reason(file)));
    }

    QVERIFY(ensureRunning());
    if (bySave) {
        f.nudge();
        f.save();
        QTRY_COMPARE_WITH_TIMEOUT(f.tips.size(), 2, 30000);
        QCOMPARE(f.tipCode(1), 1);
        QCOMPARE(f.tipText(1), QStringLiteral("已发送到PACS：DICOM 报告；发件箱中另有4个文件一并发送"));
    } else {
        QAction *resend = nullptr;
        for (QAction *action : f.frame.findChild<QMenu *>()->actions()) {
            if (action->text() == QStringLiteral("重新发送"))
                resend = action;
        }
        QVERIFY(resend);
        f.tips.clear();
        resend->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(f.tips.size(), 2, 30000);
        QCOMPARE(f.tipText(1), QStringLiteral("已发送4个文件到PACS"));
    }
    QVERIFY(outbox.waiting().isEmpty());
    QCOMPARE(QDir(outboxPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    const QVector<DicomInstance> reports = instancesIn(measurementsPath());
    QCOMPARE(reports.size(), bySave ? 2 : 1);
    for (const DicomInstance &report : reports)
        QVERIFY(imagesOnServer(report).contains(report.sopInstanceUid));
    const QVector<DicomInstance> captured = instancesIn(captures);
    QCOMPARE(imagesOnServer(captured.at(0)).size(), 3);
}

// A PACS that holds the line: the save is done and said at once, the send goes on beside the
// event loop and is said when the server answers.
void tst_OpertaionFramePacsSend::saveDoesNotWaitForThePacs()
{
    Fixture f;
    QVERIFY(f.openPaths(m_jpegs));
    f.measure();
    m_server.pause();
    f.save();
    // A send in the save would have waited for the time-out and said so once the loop ran.
    QCoreApplication::processEvents();
    QCOMPARE(f.tips.size(), 1);
    QVERIFY2(f.tipText(0).startsWith(QStringLiteral("保存数据成功！")), qPrintable(f.tipText(0)));
    QVERIFY(f.frame.isEnabled());
    m_server.resume();
    QTRY_COMPARE_WITH_TIMEOUT(f.tips.size(), 2, 30000);
    QCOMPARE(f.tipText(1), QStringLiteral("已发送到PACS：DICOM 报告和3个二次采集影像"));
}

// The program closes while a send hangs and another save waits for its turn: the one under way
// ends with its time-out, the other is put into the outbox unsent, and both go later.
void tst_OpertaionFramePacsSend::closingMidSendLosesNothing()
{
    QTemporaryDir dir;
    QStringList reports;
    for (int i = 1; i <= 2; ++i) {
        DicomTestFile file(32, 32);
        file.attributes
                = {{QStringLiteral("StudyInstanceUID"), QStringLiteral("1.2.826.0.1.3680043.10.9602.1")},
                   {QStringLiteral("SeriesInstanceUID"), QStringLiteral("1.2.826.0.1.3680043.10.9602.1.1")},
                   {QStringLiteral("SOPInstanceUID"),
                    QStringLiteral("1.2.826.0.1.3680043.10.9602.1.1.%1").arg(i)}};
        reports << dir.filePath(QStringLiteral("report%1.dcm").arg(i));
        QVERIFY(file.write(reports.last()));
    }
    const QString outboxFolder = dir.filePath(QStringLiteral("outbox"));
    PacsSettings quick = m_server.settings();
    quick.answerTimeout = 5;
    m_server.pause();
    {
        PacsResultSender sender(outboxFolder, dir.filePath(QStringLiteral("ledger.txt")));
        QVERIFY(sender.send(quick, reports.at(0), {}));
        QVERIFY(sender.send(quick, reports.at(1), {}));
        QVERIFY(sender.isSending());
        QTRY_VERIFY(QFileInfo::exists(outboxFolder + QStringLiteral("/report1.dcm")));
    }
    m_server.resume();
    PacsOutbox outbox(outboxFolder);
    const QStringList waiting = outbox.waiting();
    QCOMPARE(waiting.size(), 2);
    QVERIFY2(PacsOutbox::reason(waiting.at(0)).contains(QStringLiteral("没有回答")),
             qPrintable(PacsOutbox::reason(waiting.at(0))));
    QCOMPARE(PacsOutbox::reason(waiting.at(1)), QStringLiteral("保存后等待发送到PACS"));
    PacsClient client(m_server.settings());
    const PacsOutbox::Report sent = outbox.send(client);
    QCOMPARE(sent.sent, (QStringList {"report1.dcm", "report2.dcm"}));
}

// The whole measurement on three radiographs opened from the PACS through the search dialog,
// saved, and its report found on the server in the patient's study, the same data set as on disk.
void tst_OpertaionFramePacsSend::measurementFromThePacsSentBack()
{
    Fixture f;
    QAction *open = nullptr;
    for (QAction *action : f.frame.findChild<QMenu *>()->actions()) {
        if (action->text() == QStringLiteral("从PACS打开…"))
            open = action;
    }
    QVERIFY(open);
    int step = 0;
    QTimer driver;
    driver.setInterval(10);
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<PacsSearchDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("m_twResults_PacsSearch"));
        if (step == 0) {
            dialog->findChild<QLineEdit *>(QStringLiteral("m_lePatientId_PacsSearch"))
                    ->setText(QLatin1String(kPatient));
            dialog->findChild<QPushButton *>(QStringLiteral("m_btnSearch_PacsSearch"))->click();
            step = 1;
        } else if (step == 1 && tree->topLevelItemCount() == 2) {
            tree->topLevelItem(0)->setSelected(true);
            tree->topLevelItem(1)->setSelected(true);
            dialog->findChild<QPushButton *>(QStringLiteral("m_btnOpen_PacsSearch"))->click();
            step = 2;
        }
    });
    driver.start();
    open->trigger();
    driver.stop();
    QCOMPARE(step, 2);
    QCOMPARE(f.pictures().size(), 3);
    f.measure();
    QVERIFY(f.frame.measurement().crossing());
    f.save();
    QCOMPARE(f.tipCode(0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.tips.size(), 2, 30000);
    // The radiographs are the server's own: the report goes alone.
    QCOMPARE(f.tipText(1), QStringLiteral("已发送到PACS：DICOM 报告"));

    const QVector<DicomInstance> reports = instancesIn(measurementsPath());
    QCOMPARE(reports.size(), 1);
    const DicomInstance &report = reports.at(0);
    QCOMPARE(report.patientId, QLatin1String(kPatient));
    QVector<PacsStudy> studies;
    PacsClient client(m_server.settings());
    PacsOutcome outcome = client.findStudies({QLatin1String(kPatient), {}, {}, {}, {}}, &studies);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QStringList studyUids;
    for (const PacsStudy &study : studies)
        studyUids << study.studyInstanceUid;
    QVERIFY2(studyUids.contains(report.studyUid), qPrintable(studyUids.join(' ')));
    QString sopClass;
    QVERIFY(imagesOnServer(report, &sopClass).contains(report.sopInstanceUid));
    QCOMPARE(sopClass, QStringLiteral("1.2.840.10008.5.1.4.1.1.88.33"));
    QTemporaryDir back;
    QStringList files;
    outcome = client.retrieve({{report.studyUid, report.seriesUid, report.sopInstanceUid}}, back.path(),
                              &files);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(files.size(), 1);
    const QByteArray sent = dataSetOf(report.file);
    QVERIFY(!sent.isEmpty());
    QCOMPARE(dataSetOf(files.at(0)), sent);
}

TARNWICK_TEST_MAIN(tst_OpertaionFramePacsSend)
#include "tst_opertaionframe_pacssend.moc"
