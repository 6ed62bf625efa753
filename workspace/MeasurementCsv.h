#pragma once

#include "MeasurementRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The table of saved measurements, config/measurements.csv beside the executable: UTF-8 with a
// byte-order mark (spreadsheet programs then read Chinese file names right), RFC 4180 quoting,
// CRLF after every row, a header row first. Scene and source coordinates are written with 17
// significant digits, so reading a row back gives the same doubles.
class MeasurementCsv
{
public:
    // One row as it was found in the file.
    struct Row
    {
        int number = 0; // 1 is the header, as a spreadsheet numbers the rows
        QStringList fields;
        // What makes the row unlike anything the writer writes: a quote out of place, or no line
        // break after it (a row torn by a crash). Empty for a well-formed row.
        QString defect;
    };

    static QString defaultPath();
    static const QStringList &columns();

    // The record's texts in column order; what the record does not hold is empty.
    static QStringList fields(const MeasurementRecord &record);
    // The inverse of fields(); false with *error naming the first field that the writer could not
    // have written (count, number, range, a group only partly filled).
    static bool parseFields(const QStringList &fields, MeasurementRecord *record, QString *error);

    // RFC 4180: a field with a comma, quote or line break is quoted, quotes doubled; ends in CRLF.
    static QByteArray encodeRow(const QStringList &fields);
    // Splits a whole file (byte-order mark allowed) into rows.
    static QList<Row> decode(const QByteArray &bytes);

    // Appends the record as one row (the file, with its byte-order mark and header, is created when
    // missing or empty) in a single write, then syncs it as the log writer does. True only when the
    // row is on disk; otherwise *error holds a Chinese reason naming the path, and the file keeps
    // no part of the row.
    static bool append(const MeasurementRecord &record, QString *error, const QString &path = defaultPath());

    // 17 significant digits, with the sign of zero: every double reads back as itself.
    static QString number(double value);
};
