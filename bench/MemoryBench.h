#pragma once

#include "bench/Samples.h"

#include <QString>
#include <QStringList>

#include <vector>

// Peak resident memory (VmHWM) of a workspace with three pictures in several states, each state
// measured in a child process of its own so that it has its own peak, beside the empty workspace
// and the pictures' decoded bytes. The naive picture paint is measured alike for comparison.
namespace MemoryBench {

struct Row
{
    QString state;
    Samples programKiB; // peak of the process
    Samples naiveKiB;
    qint64 decodedBytes = 0;
    QString problem;
};

// The states a child can be asked for, "empty" first.
QStringList stateNames();

std::vector<Row> run(const QString &benchProgram, const QStringList &jpegs, int repetitions);

// Child side: builds the state, paints, prints "VmHWM <KiB>", "VmRSS <KiB>" and "decoded <bytes>".
int runChild(const QString &state, bool naive, const QStringList &jpegs);

} // namespace MemoryBench
