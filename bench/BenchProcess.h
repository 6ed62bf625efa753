#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Clocks, this process's memory figures and child processes for the benchmarks.
namespace BenchProcess {

// CLOCK_MONOTONIC in nanoseconds: one clock for this process and its children, so a child can
// report a moment that the parent compares with the moment it started the child.
qint64 monotonicNs();

// Peak and current resident set of this process (VmHWM, VmRSS), in KiB; -1 if unknown.
qint64 peakResidentKiB();
qint64 residentKiB();

// Minor page faults of this process so far.
qint64 minorFaults();

struct ChildResult
{
    bool finished = false; // ran to its end within the time limit
    int exitCode = -1;
    qint64 startNs = 0; // monotonicNs() right before the child was started
    double wallMs = 0; // start to exit, as seen by the parent
    QByteArray out;
    QByteArray err;
};

ChildResult run(const QString &program, const QStringList &args,
                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                int timeoutMs = 120000);

// The value after "key " on the first output line that starts with it, e.g. "VmHWM 1234".
QByteArray field(const QByteArray &output, const QByteArray &key);

} // namespace BenchProcess
