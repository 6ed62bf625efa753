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

// jpegs: three different files of one size, opened in this order by each child of benchProgram.
Row run(const QString &benchProgram, const QStringList &jpegs, const QString &label, int repetitions);

// The child's side: opens the files in a fresh workspace and prints "open<k> <ms>" and
// "faults<k> <count>" for each; returns the exit code.
int runChild(const QStringList &jpegs);

} // namespace LoadBench
