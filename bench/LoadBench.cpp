#include "bench/LoadBench.h"

#include "bench/BenchProcess.h"
#include "bench/BenchWorkspace.h"

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace LoadBench {

namespace {

qint64 childMinorFaults()
{
    rusage ru {};
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_minflt;
}

} // namespace

int runChild(const QStringList &jpegs)
{
    BenchWorkspace ws(BenchWorkspace::Kind::Program);
    for (int k = 0; k < jpegs.size(); ++k) {
        const qint64 faults = BenchProcess::minorFaults();
        const double ms = ws.openThroughDialog(jpegs.at(k));
        const qint64 used = BenchProcess::minorFaults() - faults;
        if (ms < 0) {
            std::fprintf(stderr, "could not open %s\n", qPrintable(jpegs.at(k)));
            return 2;
        }
        std::printf("open%d %.3f\nfaults%d %lld\n", k + 1, ms, k + 1, static_cast<long long>(used));
    }
    std::fflush(stdout);
    return 0;
}

Row run(const QString &benchProgram, const QStringList &jpegs, const QString &label, int repetitions)
{
    Row row;
    row.label = label;
    if (jpegs.size() != 3) {
        row.problem = QStringLiteral("three files needed");
        return row;
    }

    auto djpeg = [&](int k, bool record) {
        const qint64 faults = childMinorFaults();
        const BenchProcess::ChildResult r
                = BenchProcess::run(QStringLiteral("djpeg"),
                                    {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), jpegs.at(k)});
        if (!r.finished || r.exitCode != 0) {
            row.problem = QStringLiteral("djpeg failed: %1").arg(QString::fromLocal8Bit(r.err.left(200)));
            return;
        }
        if (record) {
            row.djpeg[size_t(k)].add(r.wallMs);
            if (k == 0)
                row.djpegFaults.add(double(childMinorFaults() - faults));
        }
    };
    auto fresh = [&](bool record) {
        const BenchProcess::ChildResult r
                = BenchProcess::run(benchProgram, QStringList {QStringLiteral("--child-open")} + jpegs);
        if (!r.finished || r.exitCode != 0) {
            row.problem = QStringLiteral("child failed: %1").arg(QString::fromLocal8Bit(r.err.left(300)));
            return;
        }
        for (int k = 0; k < 3; ++k) {
            const QByteArray ms = BenchProcess::field(r.out, "open" + QByteArray::number(k + 1));
            const QByteArray faults = BenchProcess::field(r.out, "faults" + QByteArray::number(k + 1));
            if (ms.isEmpty()) {
                row.problem = QStringLiteral("child reported no open %1").arg(k + 1);
                return;
            }
            if (record) {
                row.firstOpens[size_t(k)].add(ms.toDouble());
                row.openFaults[size_t(k)].add(faults.toDouble());
            }
        }
    };
    auto repeated = [&](bool record) {
        BenchWorkspace ws(BenchWorkspace::Kind::Program);
        const double ms = ws.openThroughDialog(jpegs.at(0));
        if (ms < 0) {
            row.problem = QStringLiteral("open in this process failed");
            return;
        }
        if (record)
            row.repeated.add(ms);
    };

    // One unmeasured round puts the files in the page cache and the code in memory.
    for (int k = 0; k < 3; ++k)
        djpeg(k, false);
    fresh(false);
    repeated(false);
    for (int i = 0; i < repetitions && row.problem.isEmpty(); ++i) {
        // djpeg and the fresh program alternate which goes first, and the djpeg runs rotate
        // which file goes first, so that no figure always follows the same work; the repeat in
        // this process comes last, so its reused memory cannot help the others.
        const auto djpegs = [&]() {
            for (int k = 0; k < 3; ++k)
                djpeg((i + k) % 3, true);
        };
        if (i % 2 == 0) {
            djpegs();
            fresh(true);
        } else {
            fresh(true);
            djpegs();
        }
        repeated(true);
    }
    return row;
}

} // namespace LoadBench
