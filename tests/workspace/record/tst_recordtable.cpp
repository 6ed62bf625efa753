// A table of saved measurements read for reopening: rows named by row_id or number, revisions
// and their history, torn rows kept with why, and files that are no such table refused.

#include "tests/support/TestSupport.h"
#include "tests/workspace/record/MeasurementTestSupport.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/RecordTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace MeasurementTest;

namespace {

QString idOf(int n)
{
    return QStringLiteral("aaaaaaaa-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A saved row at minute `minute`, named n, revising `revises`.
MeasurementRecord rowAt(int minute, const QString &id, const QString &revises)
{
    MeasurementRecord r = consistentRecord();
    r.time = r.time.addSecs(60 * minute);
    r.rowId = id;
    r.revises = revises;
    return r;
}

QStringList idsOf(const QList<const RecordTable::Entry *> &entries)
{
    QStringList ids;
    for (const RecordTable::Entry *e : entries)
        ids << e->id;
    return ids;
}

} // namespace

class tst_RecordTable : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void revisionsAndHistory();
    void olderRowsNamedByNumber();
    void tornRowKeptWithWhy();
    void notATable_data();
    void notATable();
};

void tst_RecordTable::revisionsAndHistory()
{
    const QString path = m_dir.filePath(QStringLiteral("revisions.csv"));
    // Row 2 is revised by 3, which 5 revises again; row 4 stands alone and was saved last.
    QString error;
    for (const MeasurementRecord &r : {rowAt(0, idOf(2), QString()), rowAt(1, idOf(3), idOf(2)),
                                       rowAt(9, idOf(4), QString()), rowAt(3, idOf(5), idOf(3))})
        QVERIFY2(MeasurementCsv::append(r, &error, path), qPrintable(error));

    const std::optional<RecordTable> table = RecordTable::read(path, &error);
    QVERIFY2(table, qPrintable(error));
    QCOMPARE(table->entries().size(), 4);
    QCOMPARE(idsOf(table->latest()), (QStringList {idOf(4), idOf(5)}));
    const RecordTable::Entry *last = table->find(idOf(5));
    QVERIFY(last);
    QCOMPARE(last->number, 5);
    QCOMPARE(idsOf(table->history(last)), (QStringList {idOf(5), idOf(3), idOf(2)}));
    QCOMPARE(table->revisionCount(table->find(idOf(2))), 1);
    QCOMPARE(table->revisionCount(last), 0);
    // A row_id in capitals, or the row's number, names the same row; the header and what is not
    // there name none.
    QCOMPARE(table->find(idOf(3).toUpper()), table->find(QStringLiteral("3")));
    QCOMPARE(table->find(QStringLiteral(" 4 ")), table->find(idOf(4)));
    QVERIFY(!table->find(QStringLiteral("1")));
    QVERIFY(!table->find(QStringLiteral("6")));
    QVERIFY(!table->find(idOf(99)));
    QVERIFY(!table->find(QString()));
}

void tst_RecordTable::olderRowsNamedByNumber()
{
    // Rows of the form before rows were named, then a revision of the first of them by number.
    const QString path = m_dir.filePath(QStringLiteral("older.csv"));
    QByteArray bytes("\xEF\xBB\xBF");
    const int olderCount = MeasurementCsv::columnCounts().at(2);
    bytes += MeasurementCsv::encodeRow(MeasurementCsv::columns().mid(0, olderCount));
    for (int minute : {0, 1})
        bytes += MeasurementCsv::encodeRow(
                MeasurementCsv::fields(rowAt(minute, QString(), QString())).mid(0, olderCount));
    QVERIFY(writeBytes(path, bytes));
    QString error;
    QVERIFY2(MeasurementCsv::append(rowAt(2, idOf(4), QStringLiteral("2")), &error, path), qPrintable(error));

    const std::optional<RecordTable> table = RecordTable::read(path, &error);
    QVERIFY2(table, qPrintable(error));
    QCOMPARE(idsOf(table->latest()), (QStringList {idOf(4), QStringLiteral("3")}));
    QCOMPARE(idsOf(table->history(table->find(idOf(4)))), (QStringList {idOf(4), QStringLiteral("2")}));
    QVERIFY(table->find(QStringLiteral("2"))->record.rowId.isEmpty());
}

void tst_RecordTable::tornRowKeptWithWhy()
{
    const QString path = m_dir.filePath(QStringLiteral("torn.csv"));
    QFile::remove(path);
    QString error;
    QVERIFY(MeasurementCsv::append(rowAt(0, idOf(2), QString()), &error, path));
    QVERIFY(MeasurementCsv::append(rowAt(1, idOf(3), QString()), &error, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(file.size() - 300)); // a crash in the middle of the last row
    file.close();

    const std::optional<RecordTable> table = RecordTable::read(path, &error);
    QVERIFY2(table, qPrintable(error));
    QCOMPARE(table->entries().size(), 2);
    const RecordTable::Entry *torn = table->find(QStringLiteral("3"));
    QVERIFY(torn);
    QVERIFY2(torn->problem.contains(QStringLiteral("行末没有换行")), qPrintable(torn->problem));
    QCOMPARE(torn->id, QStringLiteral("3")); // its row_id was cut off with it
    QVERIFY(table->find(idOf(2))->problem.isEmpty());
    QCOMPARE(idsOf(table->latest()), (QStringList {QStringLiteral("3"), idOf(2)}));
}

void tst_RecordTable::notATable_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is not there
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray() << false << "找不到测量记录表";
    QTest::newRow("a folder") << QByteArray() << true << "不是文件，不是测量记录表";
    QTest::newRow("empty") << QByteArray("") << false << "是空文件，不是测量记录表";
    QTest::newRow("another table") << QByteArray("name,age\r\nA,3\r\n") << false << "不是测量记录表：第1行";
    QTest::newRow("a header cut short") << MeasurementCsv::encodeRow(MeasurementCsv::columns().mid(0, 10))
                                        << false << "不是测量记录表：第1行";
}

void tst_RecordTable::notATable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    QFETCH(QString, reason);
    const QString path
            = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".csv"));
    if (folder)
        QVERIFY(QDir().mkpath(path));
    else if (!bytes.isNull())
        QVERIFY(writeBytes(path, bytes));
    QString error;
    QVERIFY(!RecordTable::read(path, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
}

TARNWICK_TEST_MAIN(tst_RecordTable)
#include "tst_recordtable.moc"
