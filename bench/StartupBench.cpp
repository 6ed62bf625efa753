#include "bench/StartupBench.h"

#include "bench/BenchProcess.h"

#include <QDir>

namespace StartupBench {

// Start to first paint in ms, or a negative number when the child did not report a paint.
static double timeOne(const QString &program, const QProcessEnvironment &env, QString *error)
{
    const BenchProcess::ChildResult r = BenchProcess::run(program, {}, env, 60000);
    const QByteArray painted = BenchProcess::field(r.out, "painted");
    if (!r.finished || r.exitCode != 0 || painted.isEmpty()) {
        *error = QStringLiteral("%1: exit %2, %3")
                         .arg(QDir(program).dirName())
                         .arg(r.exitCode)
                         .arg(QString::fromLocal8Bit(r.err.left(300)));
        return -1;
    }
    return (painted.toLongLong() - r.startNs) / 1e6;
}

Result run(const QString &binDir, int repetitions, const QProcessEnvironment &env)
{
    Result result;
    const QString program = QDir(binDir).filePath(QStringLiteral("tarnwick_startup_probe"));
    const QString bare = QDir(binDir).filePath(QStringLiteral("tarnwick_bare_startup"));
    // One unmeasured start each, so both find their libraries and fonts in the page cache.
    timeOne(program, env, &result.lastError);
    timeOne(bare, env, &result.lastError);
    result.lastError.clear();
    for (int i = 0; i < repetitions; ++i) {
        // Alternate which goes first, so a drift in the machine's load falls on both alike.
        for (int k = 0; k < 2; ++k) {
            const bool programTurn = (i + k) % 2 == 0;
            const double ms = timeOne(programTurn ? program : bare, env, &result.lastError);
            if (ms < 0) {
                ++result.failures;
                continue;
            }
            (programTurn ? result.program : result.bare).add(ms);
        }
    }
    return result;
}

} // namespace StartupBench
