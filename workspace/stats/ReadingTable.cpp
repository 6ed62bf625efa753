#include "workspace/stats/ReadingTable.h"

#include "Measurement.h"
#include "MeasurementCsv.h"
#include "MeasurementVerifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ReadingTable", text);
}

// What --verify says of the row; empty when it holds up. *record is the row read.
QStringList checkRow(const MeasurementCsv::Row &row, int headerCount, MeasurementRecord *record)
{
    static const QRegularExpression pictureName(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}(_\\d+)?\\.png$"));
    QStringList differs;
    QString error;
    if (!row.defect.isEmpty()) {
        differs << row.defect;
    } else if (row.fields.size() != headerCount && row.fields.size() != MeasurementCsv::columns().size()) {
        differs << tr("有 %1 个字段，应为 %2 个").arg(row.fields.size()).arg(headerCount);
    } else if (!MeasurementCsv::parseFields(row.fields, record, &error)) {
        differs << error;
    } else {
        if (!record->picture.isEmpty() && !pictureName.match(record->picture).hasMatch())
            differs << tr("picture 不是程序写的图片名：“%1”").arg(record->picture);
        QStringList notes;
        differs << MeasurementVerifier::check(*record, &notes);
    }
    return differs;
}

// The three pictures' SHA-256 in sorted order; empty when a picture or its hash is missing.
QString caseKeyOf(const MeasurementRecord &record)
{
    QStringList hashes;
    for (const std::optional<MeasurementRecord::Picture> &picture : record.pictures) {
        if (!picture || picture->sha256.isEmpty())
            return QString();
        hashes << picture->sha256;
    }
    hashes.sort();
    return hashes.join(QLatin1Char(','));
}

// Percentage points one screen pixel on the most sensitive point moves the ratio by, as the
// sensitivity warning judges it; empty when the row does not keep the screen pixel's size.
std::optional<double> pointingOf(const MeasurementRecord &)
{
    return std::nullopt;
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
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        table.error = tr("%1：无法读取：%2")
                              .arg(path, QFileInfo(path).isDir() ? tr("是文件夹") : file.errorString());
        return table;
    }
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(file.readAll());
    const QStringList &columns = MeasurementCsv::columns();
    const int older = MeasurementCsv::olderColumnCount();
    if (rows.isEmpty() || !rows.first().defect.isEmpty()
        || (rows.first().fields != columns && rows.first().fields != columns.mid(0, older))) {
        table.error = tr("%1：第1行不是测量记录表的表头").arg(path);
        return table;
    }
    const QStringList &header = rows.first().fields;
    const int idColumn = int(header.indexOf(QStringLiteral("row_id")));
    const int revisesColumn = int(header.indexOf(QStringLiteral("revises")));

    std::vector<Entry> entries;
    std::vector<Revision> revisions;
    for (int i = 1; i < rows.size(); ++i) {
        const MeasurementCsv::Row &row = rows.at(i);
        ++table.rowsRead;
        MeasurementRecord record;
        const QStringList differs = checkRow(row, int(header.size()), &record);
        if (!differs.isEmpty()) {
            table.leftOut.push_back({row.number, differs.join(tr("；"))});
            continue;
        }
        Revision revision;
        revision.id = idColumn >= 0 ? row.fields.at(idColumn) : QString();
        if (revision.id.isEmpty())
            revision.id = QString::number(row.number);
        if (revisesColumn >= 0)
            revision.revises = row.fields.at(revisesColumn);
        revisions.push_back(revision);

        Entry entry;
        entry.row = row.number;
        entry.time = record.time;
        entry.reader = record.user;
        entry.caseKey = caseKeyOf(record);
        // The ratio is kept with six decimals: rounded so, a table's 0.300000 is 30 points exactly
        // and lands on its side of a threshold.
        if (record.ratio)
            entry.value = std::round(*record.ratio * 1e6) / 1e4;
        entry.pointing = pointingOf(record);
        entries.push_back(entry);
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
