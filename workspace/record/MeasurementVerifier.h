#pragma once

#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementRecord.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Checks a table of saved measurements against itself and against the pictures: from each row's
// landmarks and P1, P2 the workspace's own functions compute P3, t, the ratio, the crossing angle
// and the warnings again (the sensitivity warning at the zoom the row records), and from the
// pictures' placement every point's grid and source-pixel coordinates; each picture that still
// exists is hashed again, once per file however many rows name it. The table is read row by row
// in bounded memory and each row's line is given as soon as it is checked. The table and the paths
// in it are outside input: files are only opened for reading, and only regular files are read.
class MeasurementVerifier
{
public:
    struct Report
    {
        enum class Outcome {
            Holds, // every row holds up, and there was at least one
            RowsDiffer, // a row does not
            Unreadable, // no table, or one that cannot be read to its end (the lines say why)
        };
        Outcome outcome = Outcome::Unreadable;
        bool ok = false; // Holds
        QStringList lines; // one per row; a line of its own says why a table cannot be read
        int rowsChecked = 0; // the rows below the header that were read
        int rowsDiffering = 0;
        QString summary; // how many rows were checked and how they came out
    };

    static Report verifyFile(const QString &path);
    // The same, handing each line to onLine as it comes instead of keeping it in the report.
    static Report verifyFile(const QString &path, const std::function<void(const QString &line)> &onLine);
    // What differs in one row (empty when it holds up); *notes gets what could not be checked.
    static QStringList check(const MeasurementRecord &record, QStringList *notes);

    // The number of columns of a table begun with this header row; 0 when it is not a header the
    // program writes.
    static int headerColumnCount(const MeasurementCsv::Row &header);

    // The whole check of each row of one table, as verifyFile makes it (the row's form, its
    // fields, then check()), for any reader of the table that must leave out what --verify fails.
    // The pictures' hashes are kept from row to row, so each file is read once.
    class RowChecker
    {
        Q_DECLARE_TR_FUNCTIONS(MeasurementVerifier)

    public:
        explicit RowChecker(int headerColumnCount);
        ~RowChecker();
        // What differs (empty when the row holds up); *record gets the row as read, *notes what
        // could not be checked.
        QStringList check(const MeasurementCsv::Row &row, MeasurementRecord *record, QStringList *notes);

    private:
        struct State;
        std::unique_ptr<State> d;
    };

    // The program's command-line mode "--verify FILE.csv": no window; prints each row's line on
    // standard output as it is checked, then the summary on standard error. 0 when every row holds up, 1 when
    // one does not, 2 for a wrong call or a table that cannot be read (none, empty, no rows, not a table, a
    // read error).
    static int runCommandLine(int argc, char *argv[]);
};
