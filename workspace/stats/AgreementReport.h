#pragma once

#include "workspace/stats/ReaderAgreement.h"
#include "workspace/stats/ReadingTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// What --stats prints: the figures of a table's readings as text tables for a person, or as one
// JSON object for a script (numbers as numbers, intervals as [low, high], null for a figure that
// cannot be computed, readers by name).
class AgreementReport
{
public:
    // One of the tables: its title, its rows (the first the column heads, when headed) and the
    // lines that say what could not be computed.
    struct Section
    {
        QString title;
        QList<QStringList> rows;
        bool headed = true;
        QStringList notes;
    };
    // The table read, its unit and how many of its rows were used and left out, one line each.
    static QStringList summary(const QString &path, const ReadingTable::Table &table);
    // The four tables: per reader, per pair, the intraclass correlations, the thresholds.
    static QVector<Section> sections(const ReaderAgreement::Result &result);

    static QString text(const QString &path, const ReadingTable::Table &table,
                        const ReaderAgreement::Result &result);
    // The summary and the tables as one CSV file (UTF-8 with a byte-order mark, so spreadsheets
    // read the Chinese), a blank line before each table.
    static QByteArray csv(const QString &path, const ReadingTable::Table &table,
                          const ReaderAgreement::Result &result);
    static QByteArray json(const ReadingTable::Table &table, const ReaderAgreement::Result &result);

    // The command-line mode "--stats FILE.csv [--json]": no window. 0 when the table was read (the
    // figures may still be missing for want of readings), 2 when it cannot be read.
    static int runCommandLine(const QString &path, bool json);
};
