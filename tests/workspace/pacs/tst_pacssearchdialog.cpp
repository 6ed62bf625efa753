// 从PACS打开…: search, expand, choose and retrieve against a real Orthanc on 127.0.0.1.
#include "tests/support/DicomTestFile.h"
#include "tests/support/OrthancServer.h"
#include "tests/support/TestSupport.h"
#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsSearchDialog.h"
#include "workspace/pictures/DicomImageReader.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Drives the search dialog through its own widgets, from a typed name to files on disk.
// initTestCase starts the server and stores four small pictures; Qt Test runs it first and goes on
// to the other slots only if it passes. Those slots read the stored studies without changing them,
// and each builds its own dialog and cache folder, so none depends on what another left behind.
// Searches and retrievals are answered through the event loop, so the tests poll with the QTRY
// macros after a click.
const char kStudyA[] = "1.2.826.0.1.3680043.10.9401.1";
const char kStudyB[] = "1.2.826.0.1.3680043.10.9401.2";

} // namespace

class TestPacsSearchDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void searchExpandAndOpen();
    void cancelledRetrievalOpensNothing();
    void serverDownSaysSo();

private:
    // Looks a widget up by object name and type at any depth below the dialog. findChild gives
    // null when either differs, so a widget renamed in the dialog must be renamed here too.
    template<typename T> static T *field(QDialog &dialog, const char *name)
    {
        return dialog.findChild<T *>(QLatin1String(name));
    }

    OrthancServer m_server;
    QTemporaryDir m_home;
};

void TestPacsSearchDialog::initTestCase()
{
    QString why;
    // A failed check returns from this slot at once, and a failed initTestCase keeps the tests
    // from running without a server.
    QVERIFY2(m_server.start(&why), qPrintable(why));
    // Study A: two series, the first of two images; study B: one image.
    const struct
    {
        const char *study;
        const char *series;
        // Must differ in every row: it is also the file name, both in m_home and in what
        // searchExpandAndOpen expects back.
        const char *instance;
        const char *patient;
        const char *seriesNumber;
        const char *instanceNumber;
    } pictures[] = {
            {kStudyA, "1.2.826.0.1.3680043.10.9401.1.1", "1.2.826.0.1.3680043.10.9401.1.1.1", "S1", "1", "1"},
            {kStudyA, "1.2.826.0.1.3680043.10.9401.1.1", "1.2.826.0.1.3680043.10.9401.1.1.2", "S1", "1", "2"},
            {kStudyA, "1.2.826.0.1.3680043.10.9401.1.2", "1.2.826.0.1.3680043.10.9401.1.2.1", "S1", "2", "1"},
            {kStudyB, "1.2.826.0.1.3680043.10.9401.2.1", "1.2.826.0.1.3680043.10.9401.2.1.1", "S2", "1", "1"},
    };
    QStringList paths;
    for (const auto &p : pictures) {
        DicomTestFile file(48, 40);
        // Both studies share the patient name, so one search finds both; only the patient ID, S1
        // or S2, tells their rows apart.
        file.attributes = {{QStringLiteral("StudyInstanceUID"), QLatin1String(p.study)},
                           {QStringLiteral("SeriesInstanceUID"), QLatin1String(p.series)},
                           {QStringLiteral("SOPInstanceUID"), QLatin1String(p.instance)},
                           {QStringLiteral("PatientID"), QLatin1String(p.patient)},
                           {QStringLiteral("PatientName"), QStringLiteral("TEST^PATIENT")},
                           {QStringLiteral("StudyDate"), QStringLiteral("20240601")},
                           {QStringLiteral("SeriesNumber"), QLatin1String(p.seriesNumber)},
                           {QStringLiteral("InstanceNumber"), QLatin1String(p.instanceNumber)}};
        paths << m_home.filePath(QLatin1String(p.instance) + QStringLiteral(".dcm"));
        QVERIFY(file.write(paths.last()));
    }
    const PacsOutcome stored = PacsClient(m_server.settings()).store(paths);
    QVERIFY2(stored.ok(), qPrintable(stored.reason));
}

void TestPacsSearchDialog::searchExpandAndOpen()
{
    const QString cache = m_home.filePath(QStringLiteral("config/pacs-cache"));
    PacsSearchDialog dialog(m_server.settings(), cache);
    auto *tree = field<QTreeWidget>(dialog, "m_twResults_PacsSearch");
    field<QLineEdit>(dialog, "m_leName_PacsSearch")->setText(QStringLiteral("TEST*"));
    QTest::mouseClick(field<QPushButton>(dialog, "m_btnSearch_PacsSearch"), Qt::LeftButton);
    // The rows come only after the server answers. QTRY_COMPARE keeps the event loop running until
    // the count fits or its time is up.
    QTRY_COMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(field<QLabel>(dialog, "m_qlAnswer_PacsSearch")->text(), QStringLiteral("找到2个检查"));
    // The order of the answers is not relied on: the patient ID in column 1 decides which row is
    // study A.
    QTreeWidgetItem *a = tree->topLevelItem(0)->text(1) == QLatin1String("S1") ? tree->topLevelItem(0)
                                                                               : tree->topLevelItem(1);
    QTreeWidgetItem *b = a == tree->topLevelItem(0) ? tree->topLevelItem(1) : tree->topLevelItem(0);
    QCOMPARE(a->text(0), QStringLiteral("20240601"));
    // Column 4 counts images: two in the first series and one in the second make 3.
    QCOMPARE(a->text(4), QStringLiteral("3"));

    a->setExpanded(true);
    // The series are awaited after the row is expanded, so the children may be touched only once
    // both are there.
    QTRY_COMPARE(a->childCount(), 2);
    // Sorting by the text of column 0 puts 序列 1 before 序列 2, whichever the server named first.
    a->sortChildren(0, Qt::AscendingOrder);
    QTreeWidgetItem *firstSeries = a->child(0);
    QCOMPARE(firstSeries->text(0), QStringLiteral("序列 1"));
    QCOMPARE(firstSeries->text(4), QStringLiteral("2"));
    firstSeries->setExpanded(true);
    QTRY_COMPARE(firstSeries->childCount(), 2);
    firstSeries->sortChildren(0, Qt::AscendingOrder);

    // The second image of study A's first series, and the whole of study B.
    firstSeries->child(1)->setSelected(true);
    // The selection now mixes levels: one image and one study that was never expanded. One file
    // from each makes two; study A's other two images must stay out.
    b->setSelected(true);
    QTest::mouseClick(field<QPushButton>(dialog, "m_btnOpen_PacsSearch"), Qt::LeftButton);
    // A dialog's result starts as Rejected, so the change to Accepted marks the end of the
    // retrieval.
    QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
    QStringList names;
    for (const QString &file : dialog.files()) {
        names << QFileInfo(file).fileName();
        // Decoding each file shows that a whole picture arrived, not just a name.
        QVERIFY2(DicomImageReader::read(file).isOk(), qPrintable(file));
    }
    // files() may list them in any order; sorting makes the comparison independent of it.
    names.sort();
    QCOMPARE(
            names,
            (QStringList {"1.2.826.0.1.3680043.10.9401.1.1.2.dcm", "1.2.826.0.1.3680043.10.9401.2.1.1.dcm"}));
    QVERIFY(QFileInfo(dialog.files().value(0))
                    .absolutePath()
                    .startsWith(QFileInfo(cache).absoluteFilePath()));
}

void TestPacsSearchDialog::cancelledRetrievalOpensNothing()
{
    // A cache of its own, so that the files retrieved by searchExpandAndOpen are not already in
    // it.
    PacsSearchDialog dialog(m_server.settings(), m_home.filePath(QStringLiteral("cache2")));
    auto *tree = field<QTreeWidget>(dialog, "m_twResults_PacsSearch");
    QTest::mouseClick(field<QPushButton>(dialog, "m_btnSearch_PacsSearch"), Qt::LeftButton);
    QTRY_VERIFY(tree->topLevelItemCount() >= 2);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setSelected(true);
    // No wait may come between this click and the next: a retrieval that had finished could no
    // longer be cancelled.
    QTest::mouseClick(field<QPushButton>(dialog, "m_btnOpen_PacsSearch"), Qt::LeftButton);
    // 取消取回 while it runs: the dialog stays and says so.
    QTest::mouseClick(field<QPushButton>(dialog, "m_btnCancel_PacsSearch"), Qt::LeftButton);
    QTRY_VERIFY2(field<QLabel>(dialog, "m_qlAnswer_PacsSearch")->text().contains(QStringLiteral("已取消")),
                 qPrintable(field<QLabel>(dialog, "m_qlAnswer_PacsSearch")->text()));
    QVERIFY(dialog.files().isEmpty());
    // Rejected is also the starting value, so this shows that the dialog was never accepted.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The same button cancels a running retrieval and otherwise closes the dialog; its text shows
    // that the retrieval is over.
    QCOMPARE(field<QPushButton>(dialog, "m_btnCancel_PacsSearch")->text(), QStringLiteral("关闭"));
}

void TestPacsSearchDialog::serverDownSaysSo()
{
    PacsSettings down = m_server.settings();
    // Only the port changes, to one where no server was started, so the connection itself fails.
    down.port = OrthancServer::freePort();
    PacsSearchDialog dialog(down, m_home.filePath(QStringLiteral("cache3")));
    // The spy records only what is emitted after it is made, so it has to exist before the click.
    QSignalSpy tips(&dialog, &PacsSearchDialog::signal_OnTipChanged);
    QTest::mouseClick(field<QPushButton>(dialog, "m_btnSearch_PacsSearch"), Qt::LeftButton);
    QTRY_COMPARE(tips.size(), 1);
    QCOMPARE(tips.at(0).at(0).toInt(), 0);
    QVERIFY2(tips.at(0).at(1).toString().contains(QStringLiteral("无法连接PACS")),
             qPrintable(tips.at(0).at(1).toString()));
    QCOMPARE(field<QLabel>(dialog, "m_qlAnswer_PacsSearch")->property("IsCorrect").toBool(), false);
    QCOMPARE(field<QTreeWidget>(dialog, "m_twResults_PacsSearch")->topLevelItemCount(), 0);
}

TARNWICK_TEST_MAIN(TestPacsSearchDialog)
#include "tst_pacssearchdialog.moc"
