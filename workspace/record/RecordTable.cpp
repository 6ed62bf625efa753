/*
 * Reads a saved table whole into memory, then answers lookups over its rows without going back to
 * the file. Reading checks the header, turns each row into an entry, indexes the row ids and only
 * then counts revisions, because that count finds rows through the same index. The lookups return
 * pointers into the entry vector, so these must not be used once the table is gone.
 */
#include "workspace/record/RecordTable.h"

#include "workspace/record/MeasurementCsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RecordTable", text);
}

// A table keeps the header it was begun with; later saves add their longer rows below it.
int headerCountOf(const QStringList &header)
{
    // An older header has to be an unbroken leading part of the present column list, at one of the
    // known lengths; a renamed or reordered column gives 0, which read() refuses.
    const QStringList &columns = MeasurementCsv::columns();
    for (int count : MeasurementCsv::columnCounts()) {
        if (header.size() == count && header == columns.mid(0, count))
            return count;
    }
    return 0;
}

} // namespace

std::optional<RecordTable> RecordTable::read(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(tr("找不到测量记录表 %1").arg(shown));
    if (!info.isFile())
        return refuse(tr("%1 不是文件，不是测量记录表").arg(shown));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(tr("无法读取测量记录表 %1：%2").arg(shown, file.errorString()));

    MeasurementCsv::Reader reader(&file);
    MeasurementCsv::Row header;
    if (!reader.next(&header)) {
        if (!reader.error().isEmpty())
            return refuse(tr("无法读取测量记录表 %1：%2").arg(shown, reader.error()));
        return refuse(tr("%1 是空文件，不是测量记录表").arg(shown));
    }
    const int headerCount = headerCountOf(header.fields);
    if (headerCount == 0 || !header.defect.isEmpty())
        return refuse(tr("%1 不是测量记录表：第1行不是测量记录表的表头").arg(shown));

    RecordTable table;
    table.m_path = QFileInfo(path).absoluteFilePath();
    MeasurementCsv::Row row;
    while (reader.next(&row)) {
        Entry entry;
        entry.number = row.number;
        QString why;
        const int count = int(row.fields.size());
        // The first failed check gives the problem. A row longer than the header passes if its
        // length is a known one, but a shorter row is a problem even when its length is known.
        if (!row.defect.isEmpty())
            entry.problem = row.defect;
        else if (count < headerCount || !MeasurementCsv::columnCounts().contains(count))
            entry.problem = tr("有 %1 个字段，应为 %2 个").arg(count).arg(headerCount);
        else if (!MeasurementCsv::parseFields(row.fields, &entry.record, &why))
            entry.problem = why;
        // Whatever a failed parse left in the record is dropped, so a torn row has no row_id to
        // index and is named by its number.
        if (!entry.problem.isEmpty())
            entry.record = MeasurementRecord();
        entry.id = entry.record.rowId.isEmpty() ? QString::number(row.number) : entry.record.rowId;
        table.m_entries.append(entry);
    }
    // The loop also ends on a read error, so a table read only in part is refused whole.
    if (!reader.error().isEmpty())
        return refuse(
                tr("测量记录表 %1 第%2行之后无法读取：%3").arg(shown).arg(row.number).arg(reader.error()));
    for (int i = 0; i < table.m_entries.size(); ++i) {
        const QString rowId = table.m_entries.at(i).record.rowId.toLower();
        // When a row_id is repeated, the first row keeps the name.
        if (!rowId.isEmpty() && !table.m_byRowId.contains(rowId))
            table.m_byRowId.insert(rowId, i);
    }
    table.m_revisions.fill(0, table.m_entries.size());
    for (const Entry &later : qAsConst(table.m_entries)) {
        // With row 3 revising 2 and row 4 revising 3, the counts for rows 2 to 4 are 1, 1, 0. A
        // row that names itself or a later one adds nothing.
        const Entry *earlier = later.problem.isEmpty() ? table.find(later.record.revises) : nullptr;
        if (earlier && earlier->number < later.number)
            ++table.m_revisions[int(earlier - table.m_entries.constData())];
    }
    return table;
}

const RecordTable::Entry *RecordTable::find(const QString &id) const
{
    const QString wanted = id.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    // A row_id wins over a row number, so an id made of digits hides the row with that number.
    const auto named = m_byRowId.constFind(wanted.toLower());
    if (named != m_byRowId.cend())
        return &m_entries.at(*named);
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    if (!isNumber)
        return nullptr;
    // Rows are numbered from the header's 1 on, one by one, so the number is the place.
    const int index = number - 2;
    // Number 2 gives index 0, the first row below the header; number 1, the header, gives -1 and
    // so null.
    return index >= 0 && index < m_entries.size() ? &m_entries.at(index) : nullptr;
}

int RecordTable::revisionCount(const Entry *entry) const
{
    const int index = int(entry - m_entries.constData());
    return index >= 0 && index < m_revisions.size() ? m_revisions.at(index) : 0;
}

QList<const RecordTable::Entry *> RecordTable::latest() const
{
    QList<const Entry *> out;
    for (const Entry &entry : m_entries) {
        // When rows 3 and 4 both revise row 2, both are kept, as neither is itself revised.
        if (!entry.problem.isEmpty() || revisionCount(&entry) == 0)
            out.append(&entry);
    }
    // Newest first: by the time saved, and rows without one (torn) by their place in the file.
    std::stable_sort(out.begin(), out.end(), [](const Entry *a, const Entry *b) {
        if (a->record.time.isValid() && b->record.time.isValid() && a->record.time != b->record.time)
            return a->record.time > b->record.time;
        return a->number > b->number;
    });
    return out;
}

QList<const RecordTable::Entry *> RecordTable::history(const Entry *entry) const
{
    QList<const Entry *> out;
    while (entry && !out.contains(entry)) {
        out.append(entry);
        if (!entry->problem.isEmpty() || entry->record.revises.isEmpty())
            break;
        const Entry *earlier = find(entry->record.revises);
        // Only an earlier row can be revised; --verify refuses a table where this does not hold.
        entry = earlier && earlier->number < entry->number ? earlier : nullptr;
    }
    return out;
}

QString RecordTable::caseKey(const MeasurementRecord &record)
{
    QStringList hashes;
    for (const std::optional<MeasurementRecord::Picture> &picture : record.pictures) {
        // Records lacking a hash share the empty key, so it must not be used to match cases.
        if (!picture || picture->sha256.isEmpty())
            return QString();
        hashes << picture->sha256;
    }
    hashes.sort();
    return hashes.join(QLatin1Char(','));
}
