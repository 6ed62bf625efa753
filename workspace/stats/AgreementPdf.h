#pragma once

#include "workspace/stats/ReaderAgreement.h"
#include "workspace/stats/ReadingTable.h"

#include <QString>

// The report of reader agreement as a PDF: the summary and the tables on the first pages, then
// each pair's Bland-Altman plot and the repeat readings' plot, drawn as vector shapes, the text
// in the manual's font (embedded, so the figures can be searched and copied).
class AgreementPdf
{
public:
    // The family the manual is set in; the system's default when it is not installed.
    static QString fontFamily();
    // Writes the report to path (replaced as a whole, or left as it was); false with *error.
    static bool write(const QString &path, const QString &tablePath, const ReadingTable::Table &table,
                      const ReaderAgreement::Result &result, QString *error);
};
