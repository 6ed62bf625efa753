#pragma once

#include "workspace/record/MeasurementRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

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

    // Reads the rows of a table piece by piece, so a table of any size is read in bounded memory.
    // Every byte counts: a NUL or bytes that are not UTF-8 are a defect of their row only; a row
    // longer than MaxRowBytes is a defect that keeps no fields; a quoted field that a torn write
    // left open ends at the next line that starts a row as the writer starts one (with the time
    // stamp), and that line is read as a row of its own.
    class Reader
    {
    public:
        static constexpr qint64 MaxRowBytes = 1 << 20; // a written row is a few kilobytes at most

        explicit Reader(QIODevice *device); // not owned; open for reading
        ~Reader();
        // The next row; false at the end, or when the device cannot be read (error() says why).
        bool next(Row *row);
        // Empty, or a Chinese text saying why the device could not be read on.
        QString error() const;

    private:
        struct State;
        std::unique_ptr<State> d;
    };

    static QString defaultPath();
    static const QStringList &columns();
    // Tables written before the pictures' display and spacing were kept have only the first this
    // many of columns(); their rows are still read.
    static int olderColumnCount();
    // Every length the rows of the program have had, the oldest first; the last is columns().size().
    // A table keeps the header it was begun with, and later saves add their longer rows to it.
    static const QList<int> &columnCounts();
    // How the warnings of one row are joined in their field; older rows joined them with a line
    // break, which readers still take.
    static QString warningSeparator();

    // The record's texts in column order; what the record does not hold is empty.
    static QStringList fields(const MeasurementRecord &record);
    // The inverse of fields(); false with *error naming the first field that the writer could not
    // have written (count, number, range, a group only partly filled). A row of olderColumnCount()
    // fields is read as such a table's row: its pictures have no display and no spacing.
    static bool parseFields(const QStringList &fields, MeasurementRecord *record, QString *error);

    // RFC 4180: a field with a comma, quote or line break is quoted, quotes doubled; ends in CRLF.
    static QByteArray encodeRow(const QStringList &fields);
    // Splits a whole file (byte-order mark allowed) into rows, as Reader does.
    static QList<Row> decode(const QByteArray &bytes);

    // Appends the record as one row (the file, with its byte-order mark and header, is created when
    // missing or empty) in a single write, then syncs it as the log writer does. A table that ends
    // without a line break (a row torn by a crash, or the zeros a crash can leave) has it ended
    // first, so the new row starts a line of its own. A record that would not read back as itself
    // (a number that is not finite) is refused before anything is written, and the bytes are read
    // back from the disk after the sync. True only when the row is on disk as written; otherwise
    // *error holds a Chinese reason naming the path, and the file keeps no part of the row.
    static bool append(const MeasurementRecord &record, QString *error, const QString &path = defaultPath());

    // 17 significant digits, with the sign of zero: every double reads back as itself.
    static QString number(double value);
};
