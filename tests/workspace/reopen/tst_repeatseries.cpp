// A repeat series without a window: the order its seed gives, the cases it hides while it runs,
// what its file records, and the note of a case read again within the usual two weeks.

#include "tests/workspace/record/MeasurementTestSupport.h"
#include "tests/workspace/stats/StatsTestSupport.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/RecordTable.h"
#include "workspace/reopen/RepeatSeries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

// Exercises RepeatSeries without any window. A series is built from chosen rows, a reader, a seed
// and a start time, and is then stepped forward by caseSaved(); the tests look at its order, its
// hidden cases and the JSON it writes. The shuffle is also tested by itself, for repeatability and
// for even spread. The last test goes through a table on disk to learn how many days ago a reader
// last read a case. Apart from one start time, the times are fixed, so results do not hang on the
// clock.
class tst_RepeatSeries : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void orderFromTheSeed();
    void casesHiddenUntilTheEnd();
    void recordWritten();
    void readAgainWithinTwoWeeks_data();
    void readAgainWithinTwoWeeks();
};

void tst_RepeatSeries::orderFromTheSeed()
{
    // Every seed gives a permutation, the same one each time it is given.
    for (quint32 seed : {0u, 1u, 42u, 4294967295u}) {
        // 25 is long enough for a wrong shuffle to show. The seeds include both ends of the 32-bit
        // range, 0 and 4294967295.
        const QVector<int> order = RepeatSeries::shuffledOrder(25, seed);
        // Calling again must give the same order, so the shuffle may keep no state between calls.
        // The seed in a series' file is then enough to repeat its order.
        QCOMPARE(order, RepeatSeries::shuffledOrder(25, seed));
        // Sorted, a permutation of 25 must read 0 to 24. A doubled or lost index would shift a
        // value and fail.
        QVector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 25; ++i)
            QCOMPARE(sorted.at(i), i);
    }
    QVERIFY(RepeatSeries::shuffledOrder(0, 7).isEmpty());
    QCOMPARE(RepeatSeries::shuffledOrder(1, 7), QVector<int> {0});
    // Over 6000 seeds each of the six orders of three cases comes about 1000 times; a shuffle
    // that favoured one (the classic off-by-one) would give one of them 1333 or none at all.
    std::map<QVector<int>, int> seen;
    for (quint32 seed = 0; seed < 6000; ++seed)
        ++seen[RepeatSeries::shuffledOrder(3, seed)];
    // Checked apart from the counts below, because an order that never came up has no entry in the
    // map and so no count to fail.
    QCOMPARE(int(seen.size()), 6);
    // The spread expected by chance is about 29 (the root of 6000 × 1/6 × 5/6), so 150 either way
    // leaves some five times that. The seeds are fixed, so a pass does not depend on luck from run
    // to run.
    for (const auto &entry : seen)
        QVERIFY2(entry.second > 850 && entry.second < 1150, qPrintable(QString::number(entry.second)));
}

void tst_RepeatSeries::casesHiddenUntilTheEnd()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Row 3 reads the same case as row 2; row 4 has no case (a picture without its hash).
    const QVector<RepeatSeries::Case> chosen {{QStringLiteral("2"), 2, QStringLiteral("a")},
                                              {QStringLiteral("3"), 3, QStringLiteral("a")},
                                              {QStringLiteral("4"), 4, QString()},
                                              {QStringLiteral("5"), 5, QStringLiteral("b")},
                                              {QStringLiteral("6"), 6, QStringLiteral("c")}};
    RepeatSeries series(m_dir.filePath(QStringLiteral("t.csv")), chosen, QStringLiteral("anna"), 99, now);
    // Five rows shrink to three cases: row 3 repeats case "a", of which the first row is kept, and
    // row 4 has an empty key.
    QCOMPARE(series.order().size(), 3);
    const QVector<int> shuffled = RepeatSeries::shuffledOrder(3, 99);
    const QStringList kept {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")};
    // The shuffle runs over the kept cases, not the chosen rows. Were shuffled {2, 0, 1}, the
    // order would be rows 6, 2, 5.
    for (int n = 0; n < 3; ++n)
        QCOMPARE(series.order().at(n).rowId, kept.at(shuffled.at(n)));
    const QSet<QString> all {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (int n = 0; n < 3; ++n) {
        QVERIFY(!series.finished());
        QCOMPARE(series.position(), n);
        // Cases already saved stay hidden as well: the whole set is expected at each position, and
        // is released only when the last case is saved.
        QCOMPARE(series.hiddenCases(), all);
        series.caseSaved(now.addSecs(60 * n));
    }
    QVERIFY(series.finished());
    QVERIFY(series.hiddenCases().isEmpty());
    series.caseSaved(now); // nothing more to save
    QCOMPARE(series.position(), 3);
}

void tst_RepeatSeries::recordWritten()
{
    // A fixed offset of one hour from UTC keeps the time the same in whatever zone the test runs.
    const QDateTime started(QDate(2026, 3, 2), QTime(9, 30), Qt::OffsetFromUTC, 3600);
    RepeatSeries series(
            m_dir.filePath(QStringLiteral("table.csv")),
            {{QStringLiteral("2"), 2, QStringLiteral("a")}, {QStringLiteral("3"), 3, QStringLiteral("b")}},
            QStringLiteral("李医生"), 123456789u, started);
    // Saves one case of two, so the file must describe a series broken off halfway.
    series.caseSaved(started.addSecs(90));
    QString error;
    // The test itself makes no "series" folder beside the table, so writing the record has to work
    // without one being prepared.
    QVERIFY2(series.writeRecord(&error), qPrintable(error));
    QCOMPARE(series.recordPath(), m_dir.filePath(QStringLiteral("series/%1.json").arg(series.id())));
    QVERIFY(!QUuid::fromString(series.id()).isNull());
    QFile file(series.recordPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(o.value(QStringLiteral("series_id")).toString(), series.id());
    QCOMPARE(o.value(QStringLiteral("reader")).toString(), QStringLiteral("李医生"));
    // JSON numbers are read as doubles, which hold every 32-bit seed exactly, so an exact
    // comparison is sound.
    QCOMPARE(o.value(QStringLiteral("seed")).toDouble(), 123456789.0);
    QCOMPARE(o.value(QStringLiteral("table")).toString(), m_dir.filePath(QStringLiteral("table.csv")));
    QCOMPARE(o.value(QStringLiteral("finished")).toBool(), false);
    const QJsonArray order = o.value(QStringLiteral("order")).toArray();
    QCOMPARE(order.size(), 2);
    for (int n = 0; n < 2; ++n) {
        const QJsonObject c = order.at(n).toObject();
        QCOMPARE(c.value(QStringLiteral("row")).toString(), series.order().at(n).rowId);
        QCOMPARE(c.value(QStringLiteral("case")).toString(), series.order().at(n).caseKey);
        // Only the first case was saved.
        QCOMPARE(c.contains(QStringLiteral("saved")), n == 0);
    }
    // ISODate text carries no fractions of a second. The start time has none either, so the time
    // read back can equal it exactly.
    QCOMPARE(QDateTime::fromString(order.at(0).toObject().value(QStringLiteral("saved")).toString(),
                                   Qt::ISODate),
             started.addSecs(90));
}

void tst_RepeatSeries::readAgainWithinTwoWeeks_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("caseNumber");
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<int>("days");
    // Kept as qint64 so that the products below have the type of the secondsAgo column, which
    // QTest checks when a row is filled.
    const qint64 day = 24 * 3600;
    QTest::newRow("the same reader an hour ago") << "anna" << 1 << qint64(3600) << 0;
    // Whole days are counted: 13 days and an hour give 13, just as an hour gives 0.
    QTest::newRow("the same reader 13 days ago") << "anna" << 1 << 13 * day + 3600 << 13;
    // The window is open at its far end, so exactly 14 days is already outside. The -1 means there
    // is no recent reading to note.
    QTest::newRow("the same reader 14 days ago") << "anna" << 1 << 14 * day << -1;
    QTest::newRow("another reader an hour ago") << "bert" << 1 << qint64(3600) << -1;
    QTest::newRow("another case an hour ago") << "anna" << 2 << qint64(3600) << -1;
    // A negative age puts the reading a day after now, and it must not count as recent.
    QTest::newRow("a time after now") << "anna" << 1 << -day << -1;
}

void tst_RepeatSeries::readAgainWithinTwoWeeks()
{
    QFETCH(QString, reader);
    QFETCH(int, caseNumber);
    QFETCH(qint64, secondsAgo);
    QFETCH(int, days);
    const QDateTime now(QDate(2026, 5, 20), QTime(12, 0), Qt::OffsetFromUTC, 8 * 3600);
    // Also a reading of the case a month ago, which is no reason for a note.
    const QList<MeasurementRecord> rows {
            StatsTest::reading(QStringLiteral("anna"), 1, 0.35, now.addDays(-30)),
            StatsTest::reading(reader, caseNumber, 0.4, now.addSecs(-secondsAgo)),
    };
    const QString path = m_dir.filePath(QStringLiteral("recent.csv"));
    QVERIFY(StatsTest::writeTable(path, rows));
    QString error;
    const std::optional<RecordTable> table = RecordTable::read(path, &error);
    QVERIFY2(table, qPrintable(error));
    // The key is taken from the month-old reading, always anna's case 1. In the rows with another
    // reader or another case, that old reading is the only one of hers on this case, hence -1.
    QCOMPARE(RepeatSeries::daysSinceRecentReading(*table, QStringLiteral("anna"),
                                                  RecordTable::caseKey(rows.at(0)), now),
             days);
}

// The guiless main starts a QCoreApplication only, so this test runs without a display and may not
// create widgets.
QTEST_GUILESS_MAIN(tst_RepeatSeries)
#include "tst_repeatseries.moc"
