#include "workspace/stats/ReadingTable.h"

#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementVerifier.h"
#include "workspace/record/RecordTable.h"
#include "workspace/session/Measurement.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ReadingTable", text);
}

// Percentage points one screen pixel on the most sensitive point moves the ratio by, as the
// sensitivity warning judges it; empty when the row does not keep the screen pixel's size.
std::optional<double> pointingOf(const MeasurementRecord &record)
{
    if (!record.sceneUnitsPerPixel || !record.landmark1 || !record.landmark2 || !record.p1 || !record.p2)
        return std::nullopt;
    const std::optional<Measurement::Crossing> crossing = Measurement::evaluate(
            record.landmark1->scene, record.landmark2->scene, record.p1->scene, record.p2->scene);
    if (!crossing)
        return std::nullopt;
    return 100 * crossing->ratioChangePerPixel(*record.sceneUnitsPerPixel);
}

struct Entry
{
    int row = 0;
    QDateTime time;
    QString reader;
    QString caseKey;
    std::optional<double> value;
    std::optional<double> pointing;
};

} // namespace

std::vector<bool> ReadingTable::standing(const std::vector<Revision> &rows)
{
    QSet<QString> revised;
    for (const Revision &r : rows) {
        if (!r.revises.isEmpty())
            revised.insert(r.revises);
    }
    std::vector<bool> out;
    out.reserve(rows.size());
    for (const Revision &r : rows)
        out.push_back(!revised.contains(r.id));
    return out;
}

ReadingTable::Table ReadingTable::read(const QString &path)
{
    Table table;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const QString why = !info.exists() ? tr("文件不存在")
                : info.isDir()             ? tr("是文件夹")
                : !info.isFile()           ? tr("不是普通文件")
                                           : file.errorString();
        table.error = tr("%1：无法读取：%2").arg(path, why);
        return table;
    }
    MeasurementCsv::Reader reader(&file);
    MeasurementCsv::Row header;
    if (!reader.next(&header)) {
        table.error = reader.error().isEmpty() ? tr("%1：文件是空的，没有表头和测量记录").arg(path)
                                               : tr("%1：无法读取：%2").arg(path, reader.error());
        return table;
    }
    const int headerCount = MeasurementVerifier::headerColumnCount(header);
    if (headerCount == 0) {
        table.error = tr("%1：第1行不是测量记录表的表头").arg(path);
        return table;
    }

    std::vector<Entry> entries;
    std::vector<Revision> revisions;
    MeasurementVerifier::RowChecker checker(headerCount);
    MeasurementCsv::Row row;
    while (reader.next(&row)) {
        ++table.rowsRead;
        MeasurementRecord record;
        QStringList notes;
        const QStringList differs = checker.check(row, &record, &notes);
        if (!differs.isEmpty()) {
            table.leftOut.push_back({row.number, differs.join(tr("；"))});
            continue;
        }
        // As the row reads, whatever header the table was begun with: rows named since keep their
        // row_id and revises after the columns an older header ends at.
        Revision revision;
        revision.id = record.rowId.isEmpty() ? QString::number(row.number) : record.rowId;
        revision.revises = record.revises;
        revisions.push_back(revision);

        Entry entry;
        entry.row = row.number;
        entry.time = record.time;
        entry.reader = record.user;
        entry.caseKey = RecordTable::caseKey(record);
        // The ratio is kept with six decimals: rounded so, a table's 0.300000 is 30 points exactly
        // and lands on its side of a threshold.
        if (record.ratio)
            entry.value = std::round(*record.ratio * 1e6) / 1e4;
        entry.pointing = pointingOf(record);
        entries.push_back(entry);
    }

    // Figures over part of a table would pass for the whole: a table that cannot be read to its
    // end gives none.
    if (!reader.error().isEmpty()) {
        table.error = tr("%1：第%2行之后无法读取：%3").arg(path).arg(row.number).arg(reader.error());
        return table;
    }

    const std::vector<bool> stands = standing(revisions);
    std::vector<Entry> used;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        if (!stands[i]) {
            ++table.replaced;
        } else if (!e.value) {
            ++table.withoutRatio;
        } else if (e.caseKey.isEmpty()) {
            table.leftOut.push_back({e.row, tr("没有三张影像的 SHA-256，无法归入病例")});
        } else {
            used.push_back(e);
        }
    }
    std::sort(table.leftOut.begin(), table.leftOut.end(),
              [](const LeftOut &a, const LeftOut &b) { return a.row < b.row; });
    std::stable_sort(used.begin(), used.end(),
                     [](const Entry &a, const Entry &b) { return a.time < b.time; });
    table.rowsUsed = int(used.size());
    for (const Entry &e : used)
        table.readings.push_back({e.reader, e.caseKey, *e.value, e.pointing});
    return table;
}
