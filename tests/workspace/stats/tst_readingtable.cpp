// The readings of a measurement table: which rows are readings, which are left out and why, the
// case as the set of the pictures' hashes, the order in which they were taken, and revisions.

#include "tests/support/TestSupport.h"
#include "tests/workspace/stats/StatsTestSupport.h"
#include "workspace/stats/ReadingTable.h"

#include <QTemporaryDir>

using namespace StatsTest;
using Revisions = std::vector<ReadingTable::Revision>;
using Stands = std::vector<bool>;
Q_DECLARE_METATYPE(Revisions)
Q_DECLARE_METATYPE(Stands)

class tst_ReadingTable : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static QDateTime at(int minute)
    {
        return QDateTime(QDate(2024, 3, 5), QTime(9, 0).addSecs(60 * minute), Qt::OffsetFromUTC, 3600);
    }

private slots:
    void readings();
    void unreadableTables_data();
    void unreadableTables();
    void revisions_data();
    void revisions();
    void revisionsInTheTable_data();
    void revisionsInTheTable();
};

void tst_ReadingTable::readings()
{
    QList<MeasurementRecord> rows;
    rows << reading(QStringLiteral("bob"), 1, 0.35, at(30)); // row 2
    rows << reading(QStringLiteral("alice"), 1, 0.30, at(10)); // row 3
    // The same three pictures loaded in another order are the same case.
    MeasurementRecord reordered = reading(QStringLiteral("alice"), 1, 0.32, at(20)); // row 4
    std::swap(reordered.pictures[0]->sha256, reordered.pictures[2]->sha256);
    rows << reordered;
    // Saved before P2: no ratio, not a reading, and nothing wrong with it.
    MeasurementRecord early = reading(QStringLiteral("alice"), 2, 0.4, at(40)); // row 5
    early.p2.reset();
    early.p3.reset();
    early.ratio.reset();
    early.t.reset();
    early.crossingAngle.reset();
    rows << early;
    // A ratio edited after the save: the check fails the row.
    MeasurementRecord edited = reading(QStringLiteral("alice"), 2, 0.4, at(50)); // row 6
    edited.ratio = 0.45;
    rows << edited;
    // A picture whose bytes could not be hashed at the save: no case to put the reading in.
    MeasurementRecord unhashed = reading(QStringLiteral("bob"), 2, 0.4, at(60)); // row 7
    unhashed.pictures[1]->sha256.clear();
    rows << unhashed;
    // A row of a table from before the zoom was kept: a reading without a pointing figure.
    MeasurementRecord unzoomed = reading(QStringLiteral("bob"), 3, 0.46, at(0)); // row 8
    unzoomed.sceneUnitsPerPixel.reset();
    rows << unzoomed;

    const QString path = m_dir.filePath(QStringLiteral("readings.csv"));
    QFile::remove(path);
    for (const MeasurementRecord &r : rows) {
        QString error;
        QVERIFY2(MeasurementCsv::append(r, &error, path), qPrintable(error));
    }

    const ReadingTable::Table table = ReadingTable::read(path);
    QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
    QCOMPARE(table.rowsRead, 7);
    QCOMPARE(table.rowsUsed, 4);
    QCOMPARE(table.withoutRatio, 1);
    QCOMPARE(table.replaced, 0);
    QCOMPARE(int(table.leftOut.size()), 2);
    QCOMPARE(table.leftOut[0].row, 6);
    QVERIFY2(table.leftOut[0].why.contains(QStringLiteral("ratio")), qPrintable(table.leftOut[0].why));
    QCOMPARE(table.leftOut[1].row, 7);
    QVERIFY(table.leftOut[1].why.contains(QStringLiteral("SHA-256")));

    // In the order they were taken, whatever the order of the rows; in percentage points.
    QCOMPARE(int(table.readings.size()), 4);
    const struct
    {
        const char *reader;
        int caseNumber;
        double points;
    } expected[] = {{"bob", 3, 46}, {"alice", 1, 30}, {"alice", 1, 32}, {"bob", 1, 35}};
    for (size_t i = 0; i < table.readings.size(); ++i) {
        const ReaderAgreement::Reading &r = table.readings[i];
        QCOMPARE(r.reader, QString::fromLatin1(expected[i].reader));
        QCOMPARE(r.value, expected[i].points);
        QVERIFY(r.caseKey.contains(hashOf(expected[i].caseNumber, 0)));
    }
    // One screen pixel's worth of the ratio, as the row's zoom gives it; none without the zoom.
    QVERIFY(!table.readings[0].pointing);
    const int source[] = {6, 1, 2, 0}; // the record of each reading, in rows
    for (size_t i = 1; i < table.readings.size(); ++i) {
        QVERIFY(table.readings[i].pointing);
        QVERIFY2(std::abs(*table.readings[i].pointing / numericPointing(rows[source[i]]) - 1) < 1e-6,
                 qPrintable(QString::number(*table.readings[i].pointing)));
    }
    QCOMPARE(table.readings[1].caseKey, table.readings[2].caseKey);
    QCOMPARE(table.readings[1].caseKey, table.readings[3].caseKey);
    QVERIFY(table.readings[0].caseKey != table.readings[1].caseKey);
}

void tst_ReadingTable::unreadableTables_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<QString>("says");
    QTest::newRow("no file") << QByteArray() << QStringLiteral("无法读取");
    QTest::newRow("not a measurement table") << QByteArray("a,b\r\n1,2\r\n") << QStringLiteral("表头");
    QTest::newRow("empty file") << QByteArray("\xEF\xBB\xBF") << QStringLiteral("表头");
}

void tst_ReadingTable::unreadableTables()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    const QString path = m_dir.filePath(QStringLiteral("bad.csv"));
    QFile::remove(path);
    if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const ReadingTable::Table table = ReadingTable::read(path);
    QVERIFY2(table.error.contains(says), qPrintable(table.error));
    QVERIFY(table.error.contains(path));
    QVERIFY(table.readings.empty());
}

void tst_ReadingTable::revisions_data()
{
    QTest::addColumn<Revisions>("rows");
    QTest::addColumn<Stands>("stands");
    QTest::newRow("first saves only") << Revisions {{"2", ""}, {"3", ""}} << Stands {true, true};
    QTest::newRow("a revision replaces its row")
            << Revisions {{"id-a", ""}, {"id-b", ""}, {"id-c", "id-a"}} << Stands {false, true, true};
    QTest::newRow("a revision of a revision leaves the last")
            << Revisions {{"id-a", ""}, {"id-b", "id-a"}, {"id-c", "id-b"}} << Stands {false, false, true};
    // Rows of the older forms have no row_id and are named by their row number.
    QTest::newRow("an older row named by its number")
            << Revisions {{"2", ""}, {"3", ""}, {"id-d", "3"}} << Stands {true, false, true};
    QTest::newRow("an unknown name replaces nothing")
            << Revisions {{"id-a", ""}, {"id-b", "id-x"}} << Stands {true, true};
}

void tst_ReadingTable::revisions()
{
    QFETCH(Revisions, rows);
    QFETCH(Stands, stands);
    QCOMPARE(ReadingTable::standing(rows), stands);
}

// Revisions as the program saves them: the revised row is replaced, also in a table begun with a
// header from before rows were named, whose later rows carry row_id and revises beyond it, or from
// before series were kept, whose later rows carry series_id.
void tst_ReadingTable::revisionsInTheTable_data()
{
    QTest::addColumn<int>("headerColumns");
    QTest::newRow("the current header") << int(MeasurementCsv::columns().size());
    QTest::newRow("a header from before rows were named") << MeasurementCsv::columnCounts().at(2);
    QTest::newRow("a header from before series were kept") << MeasurementCsv::columnCounts().at(4);
}

void tst_ReadingTable::revisionsInTheTable()
{
    QFETCH(int, headerColumns);
    MeasurementRecord first = reading(QStringLiteral("alice"), 1, 0.30, at(0));
    first.rowId = QStringLiteral("cccccccc-0000-4000-8000-000000000002");
    MeasurementRecord revised = reading(QStringLiteral("alice"), 1, 0.32, at(5));
    revised.rowId = QStringLiteral("cccccccc-0000-4000-8000-000000000003");
    revised.revises = first.rowId;
    MeasurementRecord other = reading(QStringLiteral("bob"), 1, 0.35, at(9));
    other.rowId = QStringLiteral("cccccccc-0000-4000-8000-000000000004");
    other.seriesId = QStringLiteral("dddddddd-0000-4000-8000-000000000001");
    const QString path = m_dir.filePath(QStringLiteral("revised.csv"));
    QByteArray bytes
            = "\xEF\xBB\xBF" + MeasurementCsv::encodeRow(MeasurementCsv::columns().mid(0, headerColumns));
    for (const MeasurementRecord &r : {first, revised, other})
        bytes += MeasurementCsv::encodeRow(MeasurementCsv::fields(r));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();

    const ReadingTable::Table table = ReadingTable::read(path);
    QVERIFY2(table.error.isEmpty(), qPrintable(table.error));
    QVERIFY(table.leftOut.empty());
    QCOMPARE(table.replaced, 1);
    QCOMPARE(int(table.readings.size()), 2);
    QCOMPARE(table.readings[0].value, 32.0);
    QCOMPARE(table.readings[1].value, 35.0);
}

QTEST_GUILESS_MAIN(tst_ReadingTable)
#include "tst_readingtable.moc"
