/*
 * Reads clocks and memory figures from the kernel, and runs child programs to their end while
 * timing them. run() takes its start time from monotonicNs() and collects the child's output, in
 * which field() then finds single values.
 */
#include "bench/BenchProcess.h"

#include <QFile>
#include <QProcess>

#include <sys/resource.h>
#include <time.h>

namespace BenchProcess {

qint64 monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

static qint64 statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k(key);
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(k)) {
            // A line such as "VmRSS:    1234 kB" is cut to "1234 kB" and then to the digits before
            // the space.
            const QByteArray value = line.mid(k.size()).trimmed();
            return value.left(value.indexOf(' ')).toLongLong();
        }
    }
    return -1;
}

qint64 peakResidentKiB()
{
    const qint64 v = statusKiB("VmHWM:");
    if (v >= 0)
        return v;
    // Without a VmHWM line the peak comes from getrusage, which on Linux also counts in KiB.
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

qint64 residentKiB()
{
    return statusKiB("VmRSS:");
}

qint64 minorFaults()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

ChildResult run(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                int timeoutMs)
{
    ChildResult r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    r.startNs = monotonicNs();
    p.start();
    // A child that does not start leaves finished false, exitCode -1 and wallMs 0.
    if (!p.waitForStarted(timeoutMs))
        return r;
    // The time limit applies to the start and to the run separately. On a timeout wallMs holds the
    // time waited, as it is taken before the kill.
    r.finished = p.waitForFinished(timeoutMs);
    r.wallMs = (monotonicNs() - r.startNs) / 1e6;
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    // A child ended by a signal, the kill above included, gives -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray field(const QByteArray &output, const QByteArray &key)
{
    // The space belongs to the prefix, so the key "load" passes over "loads 7" and finds "load
    // 12".
    const QByteArray prefix = key + ' ';
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return QByteArray();
}

} // namespace BenchProcess
