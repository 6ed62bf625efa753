/*
 * Times picture opens and record reopens by starting the benchmark program again as a child and
 * reading the named figures the child prints. The two parent functions fill a row with samples,
 * and the two child functions do the work in a workspace and answer with exit code 2 and a line on
 * stderr when it fails. Inside each parent function, lambdas share the row by reference. One
 * unmeasured round comes first, and a text in the row's problem field stops the measured rounds
 * from going on.
 */
#include "bench/LoadBench.h"

#include "bench/BenchProcess.h"
#include "bench/BenchWorkspace.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/session/Measurement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace LoadBench {

namespace {

// RUSAGE_CHILDREN is a running total over the children that have ended and been waited for, so one
// reading means little: take the difference of two readings around a single run.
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
        // The two readings stand directly around the open. Printing comes after the second one, so
        // its own faults fall into neither this figure nor the next picture's.
        const qint64 faults = BenchProcess::minorFaults();
        const double ms = ws.openThroughDialog(jpegs.at(k));
        const qint64 used = BenchProcess::minorFaults() - faults;
        if (ms < 0) {
            std::fprintf(stderr, "could not open %s\n", qPrintable(jpegs.at(k)));
            return 2;
        }
        // Numbered from 1, so the first file gives "open1" and "faults1". The parent looks the
        // figures up by these names, so both sides must change together.
        std::printf("open%d %.3f\nfaults%d %lld\n", k + 1, ms, k + 1, static_cast<long long>(used));
    }
    std::fflush(stdout);
    return 0;
}

int runChildReopen(const QString &table)
{
    BenchWorkspace ws(BenchWorkspace::Kind::Program);
    const double ms = ws.reopenRecord(table, QStringLiteral("2"));
    if (ms < 0) {
        std::fprintf(stderr, "could not reopen row 2 of %s\n", qPrintable(table));
        return 2;
    }
    std::printf("reopen %.3f\n", ms);
    std::fflush(stdout);
    return 0;
}

namespace {

// A measurement as a save writes it, on the three pictures at their opening places.
bool writeTable(const QStringList &jpegs, const QString &table)
{
    MeasurementRecord r;
    r.time = QDateTime::currentDateTime();
    r.user = QStringLiteral("bench");
    // Scene positions of the pictures. A file 6000 pixels wide is shown 1200 wide below, while the
    // places are 680 and 700 apart, so such neighbours overlap.
    const QPointF places[3] = {{-762, -439}, {-82, -439}, {618, -439}};
    for (int n = 0; n < 3; ++n) {
        QFile file(jpegs.at(n));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The size comes from the file's header without decoding the picture; the hash below does
        // need all the bytes, hence the separate QFile.
        const QSize size = QImageReader(jpegs.at(n)).size();
        MeasurementRecord::Picture p;
        p.file = jpegs.at(n);
        p.sha256 = QString::fromLatin1(
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        p.widthPx = size.width();
        p.heightPx = size.height();
        p.pos = places[n];
        // Integer division: 6000 x 4000 becomes 1200 x 800, and a width of 6001 would also give
        // 1200.
        p.size = QSizeF(size.width() / 5, size.height() / 5);
        p.display = DisplaySettings::fullRange();
        r.pictures[size_t(n)] = p;
    }
    auto pick = [](int picture, QPointF scene) {
        MeasurementRecord::Pick k;
        k.picture = picture;
        k.scene = scene;
        // Scene to grid is a shift and a division by 35. The scene point (-600, -300) gives x =
        // (-600 + 1082 - 52.9087) / 35 = 12.26 and y = (-300 + 459 - 59.8888) / 35 = 2.83.
        k.grid = QPointF((scene.x() + 1082 - 52.9087) / 35, (scene.y() + 459 - 59.8888) / 35);
        return k;
    };
    r.landmark1 = pick(1, {-600, -300});
    r.landmark2 = pick(2, {100, -250});
    r.p1 = pick(1, {-550, -380});
    r.p2 = pick(2, {50, -150});
    const std::optional<Measurement::Crossing> c
            = Measurement::evaluate(r.landmark1->scene, r.landmark2->scene, r.p1->scene, r.p2->scene);
    // Without a crossing there is no ratio or angle to store. Leaving here comes before the
    // removal below, so a table already on disk stays as it was.
    if (!c)
        return false;
    // Only the grid conversion of pick is wanted here; its picture number 0 is dropped with the
    // rest of the temporary.
    r.p3 = MeasurementRecord::Crossing {c->p3, pick(0, c->p3).grid};
    r.ratio = c->ratio;
    r.t = c->t;
    r.crossingAngle = c->angle;
    r.rowId = QStringLiteral("00000000-0000-4000-8000-000000000001");
    // A table left by an earlier run goes first, so that the append does not add a second
    // measurement to it.
    QFile::remove(table);
    QString error;
    return MeasurementCsv::append(r, &error, table);
}

} // namespace

ReopenRow runReopen(const QString &benchProgram, const QStringList &jpegs, const QString &folder,
                    const QString &label, int repetitions)
{
    ReopenRow row;
    row.label = label;
    const QString table = folder + QStringLiteral("/reopen-bench.csv");
    // The count is tested first because writeTable reads the entries 0 to 2 without checking.
    if (jpegs.size() != 3 || !writeTable(jpegs, table)) {
        row.problem = QStringLiteral("no table written");
        return row;
    }
    // One sample is the sum of the three opens of one child: 400, 300 and 300 ms are added as
    // 1000. Any failure returns before the sum is recorded.
    auto opens = [&](bool record) {
        const BenchProcess::ChildResult r
                = BenchProcess::run(benchProgram, QStringList {QStringLiteral("--child-open")} + jpegs);
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const QByteArray ms = BenchProcess::field(r.out, "open" + QByteArray::number(k + 1));
            if (!r.finished || r.exitCode != 0 || ms.isEmpty()) {
                row.problem = QStringLiteral("open child failed: %1")
                                      .arg(QString::fromLocal8Bit(r.err.left(300)));
                return;
            }
            sum += ms.toDouble();
        }
        if (record)
            row.opens.add(sum);
    };
    auto reopen = [&](bool record) {
        const BenchProcess::ChildResult r
                = BenchProcess::run(benchProgram, {QStringLiteral("--child-reopen"), table});
        const QByteArray ms = BenchProcess::field(r.out, "reopen");
        if (!r.finished || r.exitCode != 0 || ms.isEmpty()) {
            row.problem
                    = QStringLiteral("reopen child failed: %1").arg(QString::fromLocal8Bit(r.err.left(300)));
            return;
        }
        if (record)
            row.reopen.add(ms.toDouble());
    };
    // One unmeasured round of each puts the files in the page cache and the code in memory.
    opens(false);
    reopen(false);
    // A failure in the unmeasured round leaves no measured rounds at all. A failure later lets the
    // other child of the same round still run, then ends the loop.
    for (int i = 0; i < repetitions && row.problem.isEmpty(); ++i) {
        if (i % 2 == 0) {
            opens(true);
            reopen(true);
        } else {
            reopen(true);
            opens(true);
        }
    }
    return row;
}

Row run(const QString &benchProgram, const QStringList &jpegs, const QString &label, int repetitions)
{
    Row row;
    row.label = label;
    if (jpegs.size() != 3) {
        row.problem = QStringLiteral("three files needed");
        return row;
    }

    // With record false the lambda does the same work and still reports failures, but keeps no
    // figure.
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
            // Faults are kept for the first file only, as the growth of the children's total since
            // the reading taken before this run.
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
    // The workspace is new for each call and destroyed on return, so the next call in this process
    // can reuse the memory it gave back.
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
