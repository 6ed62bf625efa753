#pragma once

#include "bench/Samples.h"

#include <QString>
#include <QStringList>

#include <array>

// Opening pictures as a user does: a fresh program opens three different pictures one after the
// other through the open button's slot, each timed from the file dialog's accept to the end of
// the first paint that shows it, beside libjpeg-turbo's djpeg decoding the same file in the same
// run. The open repeated inside one long-lived process is kept as a second figure only: there the
// memory of the previous picture is handed back and reused, which a user's first opens never see.
namespace LoadBench {

struct Row
{
    QString label; // e.g. "24 MP (6000 x 4000)"
    std::array<Samples, 3> djpeg; // ms, process start to exit, one per file
    std::array<Samples, 3> firstOpens; // ms, the 1st, 2nd and 3rd open of a fresh process
    std::array<Samples, 3> openFaults; // minor page faults of each of those opens
    Samples djpegFaults; // minor page faults of one djpeg run of the first file
    Samples repeated; // ms, the first file opened again and again in this process
    QString problem;
};

// Reopening a saved measurement on the same three pictures in a fresh program, beside opening
// them one after the other in a fresh program, in the same run.
struct ReopenRow
{
    QString label;
    Samples opens; // ms, the three first opens of a fresh process together
    Samples reopen; // ms, the reopening of a fresh process, from the call to the first paint
    QString problem;
};

// Writes a table with one measurement on jpegs (three files of one size) into folder and times
// both, alternating which child goes first.
ReopenRow runReopen(const QString &benchProgram, const QStringList &jpegs, const QString &folder,
                    const QString &label, int repetitions);
// The child's side: reopens row 2 of the table in a fresh workspace and prints "reopen <ms>".
int runChildReopen(const QString &table);

// jpegs: three different files of one size, opened in this order by each child of benchProgram.
Row run(const QString &benchProgram, const QStringList &jpegs, const QString &label, int repetitions);

// The child's side: opens the files in a fresh workspace and prints "open<k> <ms>" and
// "faults<k> <count>" for each; returns the exit code.
int runChild(const QStringList &jpegs);

} // namespace LoadBench
