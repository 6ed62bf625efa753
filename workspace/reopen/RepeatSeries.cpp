/*
 * Keeps the state of a series of blind repeat readings: its cases, their shuffled order and how
 * far the reader has come. The constructor fixes the order from the seed, and caseSaved() then
 * stamps m_saved, which runs parallel to m_order, and advances m_position. record() turns that
 * state into JSON and writeRecord() stores it, so the file only follows a change when it is
 * written again.
 */
#include "workspace/reopen/RepeatSeries.h"

#include "workspace/basics/DurableFile.h"
#include "workspace/record/RecordTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <random>

RepeatSeries::RepeatSeries(const QString &tablePath, const QVector<Case> &chosen, const QString &reader,
                           quint32 seed, const QDateTime &started)
    : m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_table(QFileInfo(tablePath).absoluteFilePath())
    , m_reader(reader)
    , m_seed(seed)
    , m_started(started)
{
    QVector<Case> cases;
    QSet<QString> seen;
    for (const Case &c : chosen) {
        // A row without a case key is dropped too, as it could not be matched with other readings
        // of its case.
        if (c.caseKey.isEmpty() || seen.contains(c.caseKey))
            continue;
        seen.insert(c.caseKey);
        cases << c;
    }
    for (int index : shuffledOrder(int(cases.size()), seed))
        m_order << cases.at(index);
    // The new entries are invalid dates, which record() takes to mean not yet saved.
    m_saved.resize(m_order.size());
}

QVector<int> RepeatSeries::shuffledOrder(int count, quint32 seed)
{
    QVector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    // Fisher-Yates on mt19937's raw output (fixed by the standard), not std::shuffle or a
    // distribution, whose results differ between standard libraries.
    std::mt19937 engine(seed);
    for (int i = count - 1; i > 0; --i) {
        const quint64 range = quint64(i) + 1;
        // Rejection keeps every index equally likely.
        const quint64 limit = (quint64(1) << 32) - ((quint64(1) << 32) % range);
        // With range 3, 2^32 leaves remainder 1, so limit is 4294967295 and only that top draw is
        // repeated; the rest split evenly over 0, 1 and 2. The sums are 64-bit because 2^32 itself
        // does not fit in 32 bits.
        quint64 draw = engine();
        while (draw >= limit)
            draw = engine();
        std::swap(order[i], order[int(draw % range)]);
    }
    return order;
}

void RepeatSeries::caseSaved(const QDateTime &at)
{
    // Past the last case, m_position would index beyond the end of m_saved.
    if (finished())
        return;
    m_saved[m_position] = at;
    ++m_position;
}

QSet<QString> RepeatSeries::hiddenCases() const
{
    QSet<QString> hidden;
    if (finished())
        return hidden;
    for (const Case &c : m_order)
        hidden.insert(c.caseKey);
    return hidden;
}

QJsonObject RepeatSeries::record() const
{
    QJsonArray order;
    for (int n = 0; n < m_order.size(); ++n) {
        const Case &c = m_order.at(n);
        QJsonObject entry {{QStringLiteral("row"), c.rowId},
                           {QStringLiteral("row_number"), c.rowNumber},
                           {QStringLiteral("case"), c.caseKey}};
        if (m_saved.at(n).isValid())
            entry.insert(QStringLiteral("saved"), m_saved.at(n).toString(Qt::ISODate));
        order.append(entry);
    }
    // The seed is widened to qint64 because its upper half would not fit in an int; JSON's doubles
    // still hold it exactly.
    return {{QStringLiteral("series_id"), m_id},
            {QStringLiteral("table"), m_table},
            {QStringLiteral("reader"), m_reader},
            {QStringLiteral("seed"), qint64(m_seed)},
            {QStringLiteral("started"), m_started.toString(Qt::ISODate)},
            {QStringLiteral("finished"), finished()},
            {QStringLiteral("order"), order}};
}

QString RepeatSeries::recordPath() const
{
    return QFileInfo(m_table).absolutePath() + QStringLiteral("/series/") + m_id + QStringLiteral(".json");
}

bool RepeatSeries::writeRecord(QString *error) const
{
    const QString path = recordPath();
    const QString folder = QFileInfo(path).absolutePath();
    const QString reason = makeDurableFolder(folder);
    if (!reason.isEmpty()) {
        *error = QCoreApplication::translate("RepeatSeries", "无法创建文件夹 %1：%2")
                         .arg(QDir::toNativeSeparators(folder), reason);
        return false;
    }
    // QSaveFile replaces the target only on commit(), so a failed write leaves the earlier record
    // intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record()).toJson()) < 0
        || !file.commit()) {
        *error = QCoreApplication::translate("RepeatSeries", "无法写入 %1：%2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

int RepeatSeries::daysSinceRecentReading(const RecordTable &table, const QString &reader,
                                         const QString &caseKey, const QDateTime &now)
{
    qint64 latest = -1; // seconds since the epoch
    for (const RecordTable::Entry &entry : table.entries()) {
        const MeasurementRecord &r = entry.record;
        // Only a sound row with a ratio, a valid time and the same reader and case counts as a
        // reading.
        if (!entry.problem.isEmpty() || !r.ratio || r.user != reader || !r.time.isValid()
            || RecordTable::caseKey(r) != caseKey)
            continue;
        latest = std::max(latest, r.time.toSecsSinceEpoch());
    }
    if (latest < 0)
        return -1;
    // The window is half open: a reading 13 days and 23 hours old gives 13, one exactly 14 days
    // old gives -1. A time later than now also gives -1.
    const qint64 seconds = now.toSecsSinceEpoch() - latest;
    if (seconds < 0 || seconds >= qint64(kUsualGapDays) * 24 * 3600)
        return -1;
    // Whole days, rounded down: 36 hours is 129600 seconds and gives 1, while anything under 24
    // hours gives 0.
    return int(seconds / (24 * 3600));
}
