// Repeat readings by two readers made in the real main window: each reader's series started from
// the record list over the cases' rows, the cases reopened blind one after the other in the
// recorded random order as each is measured and saved, their earlier results hidden meanwhile;
// then --stats --json over the table the saves wrote, whose figures this test computes again.

#include "items/PointItem.h"
#include "items/SelectCircleItem.h"
#include "shell/FramelessWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "tests/workspace/stats/StatsTestSupport.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/ReaderName.h"
#include "workspace/record/RecordListDialog.h"
#include "workspace/record/RecordTable.h"
#include "workspace/reopen/RepeatSeries.h"
#include "workspace/session/Measurement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>

#include <cmath>
#include <map>

using namespace WorkspaceTest;

namespace {

QString tablePath()
{
    return MeasurementCsv::defaultPath();
}

QList<MeasurementRecord> savedRecords()
{
    QFile file(tablePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<MeasurementRecord> records;
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(file.readAll());
    for (int i = 1; i < rows.size(); ++i) {
        MeasurementRecord r;
        QString error;
        if (!MeasurementCsv::parseFields(rows.at(i).fields, &r, &error))
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        records << r;
    }
    return records;
}

double meanOf(const std::vector<double> &x)
{
    double sum = 0;
    for (double v : x)
        sum += v;
    return sum / double(x.size());
}

bool near(const QJsonValue &v, double expected)
{
    return v.isDouble() && std::abs(v.toDouble() - expected) <= 1e-9 * std::max(1.0, std::abs(expected));
}

} // namespace

class tst_OpertaionFrameSeries : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QList<QStringList> m_cases; // three cases of three pictures each
    int m_readings = 0;

    struct Window : MainWindowFixture
    {
        explicit Window(const QStringList &images)
            : MainWindowFixture(images, false)
        {
        }
        int handles() const { return itemsOf<SelectCircleItem>(scene).size(); }
        int points() const { return itemsOf<PointItem>(scene).size(); }
        // The measurement of one reading: P2 a little elsewhere each time, as a reader's hand puts it.
        void measure(double dx)
        {
            pick(QPointF(-100, -100));
            pick(QPointF(100, 100));
            pick(QPointF(-100, -100));
            pick(QPointF(-200, -50));
            pick(QPointF(150 + dx, 60));
            QTRY_VERIFY(window.tipWindow()->isVisible());
            window.tipWindow()->close();
        }
    };

    // Every reading of the test moves P2 by its own amount: -12 to +12 scene units.
    double nextOffset() { return double((m_readings++ * 7) % 25) - 12; }

    // The record list with every row selected, its series started; false when that failed.
    static bool startSeriesFromList(Window &w)
    {
        bool clicked = false;
        TestSupport::WidgetAnswer<RecordListDialog> answer([&](RecordListDialog *dialog) {
            auto closing = qScopeGuard([dialog]() {
                if (dialog->isVisible())
                    dialog->reject();
            });
            auto *rows = dialog->findChild<QTableWidget *>(QStringLiteral("m_twRows_RecordList"));
            rows->selectAll();
            auto *start = dialog->findChild<QPushButton *>(QStringLiteral("m_btnSeries_RecordList"));
            QTest::mouseClick(start, Qt::LeftButton);
            clicked = !dialog->isVisible();
        });
        w.frame->slot_OnOpenRecordList();
        return answer.seen() && clicked;
    }

    // What the record list shows in its ratio column, row by row.
    static QStringList listedRatios(Window &w)
    {
        QStringList ratios;
        TestSupport::WidgetAnswer<RecordListDialog> answer([&](RecordListDialog *dialog) {
            auto *rows = dialog->findChild<QTableWidget *>(QStringLiteral("m_twRows_RecordList"));
            for (int r = 0; r < rows->rowCount(); ++r)
                ratios << rows->item(r, 5)->text();
            dialog->reject();
        });
        w.frame->slot_OnOpenRecordList();
        return ratios;
    }

    // One series by the reader over every row of the table: each case comes blind, is measured
    // and saved, and the next comes, until the series says it is done. Returns the series' record.
    QJsonObject readSeries(const QString &reader, int cases, bool readRecently)
    {
        ReaderName::setForThisRun(reader);
        const int rowsBefore = savedRecords().size();
        Window w(QStringList {});
        if (!w.ok || !startSeriesFromList(w))
            return QJsonObject();
        // A reader who read these cases within the day is told so, and the series goes on.
        const QString first = w.status->text();
        if (!first.contains(QStringLiteral("第1例，共%1例").arg(cases))
            || first.contains(QStringLiteral("注意：%1在一天之内已读过此病例").arg(reader)) != readRecently) {
            qWarning("%s", qPrintable(first));
            return QJsonObject();
        }
        for (int n = 0; n < cases; ++n) {
            // Blind: the pictures alone, and while the series runs the list hides every result.
            if (w.pictures().size() != 3 || w.handles() != 0 || w.points() != 0
                || w.frame->measurement().state() != Measurement::State::NoLandmark)
                return QJsonObject();
            const QStringList ratios = listedRatios(w);
            if (ratios.size() != rowsBefore + n
                || ratios.count(QStringLiteral("（已隐藏）")) != ratios.size()) {
                qWarning("%s", qPrintable(ratios.join(QLatin1Char('|'))));
                return QJsonObject();
            }
            w.measure(nextOffset());
            w.frame->slot_OnSaveDatas(false);
            const QString said = w.status->text();
            const QString expected = n + 1 < cases ? QStringLiteral("第%1例，共%2例").arg(n + 2).arg(cases)
                                                   : QStringLiteral("重复读片系列已完成：共%1例").arg(cases);
            if (!said.contains(expected)) {
                qWarning("%s", qPrintable(said));
                return QJsonObject();
            }
        }
        // Over: the list shows every ratio again.
        if (listedRatios(w).contains(QStringLiteral("（已隐藏）")))
            return QJsonObject();
        const QList<MeasurementRecord> records = savedRecords();
        const QString id = records.last().seriesId;
        QFile file(QFileInfo(tablePath()).absolutePath() + QStringLiteral("/series/") + id
                   + QStringLiteral(".json"));
        if (id.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void twoReadersRepeatSeries();
    void aCaseSavedInPartIsReadOnce();
    // Last: it spoils a case's pictures.
    void seriesStopsAtACaseThatCannotCome();
};

void tst_OpertaionFrameSeries::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir(QFileInfo(tablePath()).absolutePath()).removeRecursively();
    for (int c = 0; c < 3; ++c) {
        QStringList paths;
        for (int n = 1; n <= 3; ++n) {
            paths << m_dir.filePath(QStringLiteral("case%1-picture%2.jpg").arg(c + 1).arg(n));
            QVERIFY(TestSupport::writeJpeg(paths.last(), 3000, 2000, 85, quint32(10 * c + n)));
        }
        m_cases << paths;
    }
}

void tst_OpertaionFrameSeries::cleanupTestCase()
{
    ReaderName::setForThisRun(QString());
    QDir(QFileInfo(tablePath()).absolutePath()).removeRecursively();
}

void tst_OpertaionFrameSeries::twoReadersRepeatSeries()
{
    // anna reads the three cases as they come in.
    ReaderName::setForThisRun(QStringLiteral("anna"));
    for (const QStringList &images : qAsConst(m_cases)) {
        Window w(images);
        QVERIFY(w.ok);
        w.measure(nextOffset());
        w.frame->slot_OnSaveDatas(false);
        QVERIFY2(w.status->text().startsWith(QStringLiteral("保存数据成功！")), qPrintable(w.status->text()));
    }
    const QList<MeasurementRecord> firstReadings = savedRecords();
    QCOMPARE(firstReadings.size(), 3);

    // anna's repeat series, then bert's two.
    QList<QJsonObject> series;
    const std::pair<const char *, bool> readers[] = {{"anna", true}, {"bert", false}, {"bert", true}};
    for (const auto &[reader, readRecently] : readers) {
        series << readSeries(QString::fromLatin1(reader), 3, readRecently);
        QVERIFY2(!series.last().isEmpty(), reader);
    }
    const QList<MeasurementRecord> records = savedRecords();
    QCOMPARE(records.size(), 12);

    // Each series' rows: its reader, its id, its cases in the order it recorded, which its seed
    // gives again from the list's order of the rows chosen (newest first).
    for (int s = 0; s < series.size(); ++s) {
        const QJsonObject &record = series.at(s);
        QCOMPARE(record.value(QStringLiteral("finished")).toBool(), true);
        const QJsonArray order = record.value(QStringLiteral("order")).toArray();
        QCOMPARE(order.size(), 3);
        // The rows chosen: every row of the table then, newest first; one row per case.
        QStringList chosenCases;
        for (int r = 3 * (s + 1) - 1; r >= 0 && chosenCases.size() < 3; --r) {
            const QString key = RecordTable::caseKey(records.at(r));
            if (!chosenCases.contains(key))
                chosenCases << key;
        }
        const QVector<int> shuffled
                = RepeatSeries::shuffledOrder(3, quint32(record.value(QStringLiteral("seed")).toDouble()));
        for (int n = 0; n < 3; ++n) {
            const MeasurementRecord &row = records.at(3 * (s + 1) + n);
            QCOMPARE(row.user, record.value(QStringLiteral("reader")).toString());
            QCOMPARE(row.seriesId, record.value(QStringLiteral("series_id")).toString());
            const QString key = order.at(n).toObject().value(QStringLiteral("case")).toString();
            QCOMPARE(RecordTable::caseKey(row), key);
            QCOMPARE(key, chosenCases.at(shuffled.at(n)));
        }
    }
    for (const MeasurementRecord &r : firstReadings)
        QVERIFY(r.seriesId.isEmpty());

    // --stats --json over the table, against the figures computed here from its rows.
    const TestSupport::ProgramRun run
            = TestSupport::runProgram({QStringLiteral("--stats"), tablePath(), QStringLiteral("--json")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(json.value(QStringLiteral("rows_used")), QJsonValue(12));
    QCOMPARE(json.value(QStringLiteral("rows_left_out")), QJsonValue(0));
    std::map<QString, std::map<QString, std::vector<double>>> byReader; // reader, case: points in order
    for (const MeasurementRecord &r : records)
        byReader[r.user][RecordTable::caseKey(r)].push_back(StatsTest::recordedPoints(r));
    const QJsonArray readerFigures = json.value(QStringLiteral("readers")).toArray();
    QCOMPARE(readerFigures.size(), 2);
    for (const QJsonValue &value : readerFigures) {
        const QJsonObject reader = value.toObject();
        const auto &cases = byReader[reader.value(QStringLiteral("reader")).toString()];
        QCOMPARE(int(cases.size()), 3);
        double squares = 0;
        double firstTwo = 0;
        for (const auto &entry : cases) {
            const std::vector<double> &x = entry.second;
            QCOMPARE(int(x.size()), 2);
            // Two readings: the squares about their mean are half the squared difference.
            squares += (x[0] - x[1]) * (x[0] - x[1]) / 2;
            firstTwo += std::abs(x[0] - x[1]);
        }
        const double sw = std::sqrt(squares / 3);
        QCOMPARE(reader.value(QStringLiteral("repeated_cases")), QJsonValue(3));
        QVERIFY2(near(reader.value(QStringLiteral("sw")), sw),
                 qPrintable(
                         QStringLiteral("%1 %2").arg(reader.value(QStringLiteral("sw")).toDouble()).arg(sw)));
        QVERIFY(near(reader.value(QStringLiteral("repeatability_coefficient")), 1.96 * std::sqrt(2.0) * sw));
        QVERIFY(near(reader.value(QStringLiteral("mean_abs_diff")), firstTwo / 3));
    }
    std::vector<double> differences;
    std::vector<std::vector<double>> table;
    for (const auto &entry : byReader[QStringLiteral("anna")]) {
        const double a = meanOf(entry.second);
        const double b = meanOf(byReader[QStringLiteral("bert")][entry.first]);
        differences.push_back(a - b);
        table.push_back({a, b});
    }
    const double bias = meanOf(differences);
    double squares = 0;
    for (double d : differences)
        squares += (d - bias) * (d - bias);
    const double sd = std::sqrt(squares / 2);
    const QJsonObject pair = json.value(QStringLiteral("pairs")).toArray().at(0).toObject();
    QCOMPARE(pair.value(QStringLiteral("reader_a")).toString(), QStringLiteral("anna"));
    QCOMPARE(pair.value(QStringLiteral("cases")), QJsonValue(3));
    QVERIFY(near(pair.value(QStringLiteral("bias")), bias));
    QVERIFY(near(pair.value(QStringLiteral("sd")), sd));
    const QJsonArray loa = pair.value(QStringLiteral("loa")).toArray();
    QVERIFY(near(loa.at(0), bias - 1.96 * sd) && near(loa.at(1), bias + 1.96 * sd));
    const StatsTest::PlainIcc plain = StatsTest::plainIcc(table);
    const QJsonObject icc = json.value(QStringLiteral("icc")).toObject();
    QVERIFY(near(icc.value(QStringLiteral("a1")), plain.a1));
    QVERIFY(near(icc.value(QStringLiteral("c1")), plain.c1));
}

// The row is written but the annotated picture cannot be (where its folder was, a file stands):
// the failure is said, and the case counts as read, so a second save cannot read it twice.
void tst_OpertaionFrameSeries::aCaseSavedInPartIsReadOnce()
{
    ReaderName::setForThisRun(QStringLiteral("dora"));
    const int before = savedRecords().size();
    Window w(QStringList {});
    QVERIFY(w.ok);
    QVERIFY(startSeriesFromList(w));
    const QString pictures = QFileInfo(tablePath()).absolutePath() + QStringLiteral("/measurements");
    const QString away = pictures + QStringLiteral(".away");
    QVERIFY(QDir().rename(pictures, away));
    auto restore = qScopeGuard([&]() {
        QFile::remove(pictures);
        QDir().rename(away, pictures);
    });
    QFile blocker(pictures);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.measure(nextOffset());
    w.frame->slot_OnSaveDatas(false);
    const QString said = w.status->text();
    QVERIFY2(said.startsWith(QStringLiteral("测量数据未完整保存："))
                     && said.contains(QStringLiteral("第2例，共3例")),
             qPrintable(said));
    QCOMPARE(savedRecords().size(), before + 1);
    // The next case is there, blind; saved whole, the series goes on to the third.
    restore.dismiss();
    QVERIFY(QFile::remove(pictures));
    QVERIFY(QDir().rename(away, pictures));
    QCOMPARE(w.points(), 0);
    w.measure(nextOffset());
    w.frame->slot_OnSaveDatas(false);
    QVERIFY2(w.status->text().startsWith(QStringLiteral("重复读片系列：第3例，共3例")),
             qPrintable(w.status->text()));
    const QList<MeasurementRecord> records = savedRecords();
    QCOMPARE(records.size(), before + 2);
    QVERIFY(RecordTable::caseKey(records.at(before)) != RecordTable::caseKey(records.at(before + 1)));
    QCOMPARE(records.at(before).seriesId, records.at(before + 1).seriesId);
}

void tst_OpertaionFrameSeries::seriesStopsAtACaseThatCannotCome()
{
    ReaderName::setForThisRun(QStringLiteral("carl"));
    Window w(QStringList {});
    QVERIFY(w.ok);
    QVERIFY(startSeriesFromList(w));
    QDir series(QFileInfo(tablePath()).absolutePath() + QStringLiteral("/series"));
    const QFileInfoList files = series.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time);
    QVERIFY(!files.isEmpty());
    QFile recordFile(files.first().absoluteFilePath());
    QVERIFY(recordFile.open(QIODevice::ReadOnly));
    const QJsonObject started = QJsonDocument::fromJson(recordFile.readAll()).object();
    recordFile.close();
    QCOMPARE(started.value(QStringLiteral("reader")).toString(), QStringLiteral("carl"));
    // The second case's first picture is changed on disk after the series began.
    const QString second = started.value(QStringLiteral("order"))
                                   .toArray()
                                   .at(1)
                                   .toObject()
                                   .value(QStringLiteral("case"))
                                   .toString();
    QString spoilt;
    for (const MeasurementRecord &r : savedRecords()) {
        if (RecordTable::caseKey(r) == second)
            spoilt = r.pictures[0]->file;
    }
    QVERIFY(!spoilt.isEmpty());
    QVERIFY(TestSupport::writeJpeg(spoilt, 3000, 2000, 85, 999));

    w.measure(nextOffset());
    w.frame->slot_OnSaveDatas(false);
    QVERIFY2(w.status->text().startsWith(QStringLiteral("重复读片系列在第2例中止：")),
             qPrintable(w.status->text()));
    // The first case's row is saved in the series; the workspace is empty, the series over.
    QCOMPARE(savedRecords().last().seriesId, started.value(QStringLiteral("series_id")).toString());
    QCOMPARE(w.pictures().size(), 0);
    QVERIFY(!listedRatios(w).contains(QStringLiteral("（已隐藏）")));
    QVERIFY(recordFile.open(QIODevice::ReadOnly));
    const QJsonObject stopped = QJsonDocument::fromJson(recordFile.readAll()).object();
    QCOMPARE(stopped.value(QStringLiteral("finished")).toBool(true), false);
    const QJsonArray order = stopped.value(QStringLiteral("order")).toArray();
    QVERIFY(order.at(0).toObject().contains(QStringLiteral("saved")));
    QVERIFY(!order.at(1).toObject().contains(QStringLiteral("saved")));
}

TARNWICK_TEST_MAIN(tst_OpertaionFrameSeries)
#include "tst_opertaionframe_series.moc"
