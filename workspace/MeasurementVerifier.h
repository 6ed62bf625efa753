#pragma once

#include "MeasurementRecord.h"

#include <QString>
#include <QStringList>

// Checks a table of saved measurements against itself and against the pictures: P3, t, the ratio
// and the crossing angle are computed again from each row's landmarks and P1, P2 by the
// workspace's own Measurement::evaluate, and each picture that still exists is hashed again. The table and
// the paths in it are outside input: files are only opened for reading, and only regular files are hashed.
class MeasurementVerifier
{
public:
    struct Report
    {
        bool ok = false; // every row holds up (a table with no rows does)
        QStringList lines; // one per row; a single line when the table itself cannot be read
    };

    static Report verifyFile(const QString &path);
    // What differs in one row (empty when it holds up); *notes gets what could not be checked.
    static QStringList check(const MeasurementRecord &record, QStringList *notes);

    // The program's command-line mode "--verify FILE.csv": no window; prints the report on
    // standard output. 0 when every row holds up, 1 when one does not, 2 for a wrong call.
    static int runCommandLine(int argc, char *argv[]);
};
