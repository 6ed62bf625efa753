#pragma once

#include "workspace/record/MeasurementRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <optional>

// A table of saved measurements read for reopening: every row below the header with the name it
// is reopened by, its record when it reads as one, and how the rows revise one another. Rows are
// never changed here; a revision is a new row whose `revises` names the row it revises.
class RecordTable
{
public:
    struct Entry
    {
        int number = 0; // the row's number in the file, the header being 1, as --verify numbers them
        QString id; // its row_id; for a row of an older table, its number
        MeasurementRecord record; // when problem is empty
        QString problem; // why the row cannot be reopened (torn, or not what the writer writes)
    };

    // The table at path; empty with *error (Chinese, naming the file) when it cannot be read or is
    // not a table of saved measurements.
    static std::optional<RecordTable> read(const QString &path, QString *error);
    // Which case a row reads: its three pictures' SHA-256 in sorted order, so the same pictures
    // give the same key whatever order they were opened in; empty when a picture or its hash is
    // missing.
    static QString caseKey(const MeasurementRecord &record);

    QString path() const { return m_path; }
    const QVector<Entry> &entries() const { return m_entries; }

    // The row named by a row_id or by its row number; null when none is.
    const Entry *find(const QString &id) const;
    // The rows no later row revises (the latest revision of each measurement) and the torn rows,
    // newest first.
    QList<const Entry *> latest() const;
    // The row and the rows it revises, one before the other, back to the first measurement.
    QList<const Entry *> history(const Entry *entry) const;
    // The number of rows that revise this one.
    int revisionCount(const Entry *entry) const;

private:
    QString m_path;
    QVector<Entry> m_entries;
    QHash<QString, int> m_byRowId; // lower-case row_id to index in m_entries
    QVector<int> m_revisions; // by index: how many later rows revise it
};
