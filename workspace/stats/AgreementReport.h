#pragma once

#include "workspace/stats/ReaderAgreement.h"
#include "workspace/stats/ReadingTable.h"

#include <QByteArray>
#include <QString>

// What --stats prints: the figures of a table's readings as text tables for a person, or as one
// JSON object for a script (numbers as numbers, intervals as [low, high], null for a figure that
// cannot be computed, readers by name).
class AgreementReport
{
public:
    static QString text(const QString &path, const ReadingTable::Table &table,
                        const ReaderAgreement::Result &result);
    static QByteArray json(const ReadingTable::Table &table, const ReaderAgreement::Result &result);

    // The command-line mode "--stats FILE.csv [--json]": no window. 0 when the table was read (the
    // figures may still be missing for want of readings), 2 when it cannot be read.
    static int runCommandLine(const QString &path, bool json);
};
