/*
 * Measures peak memory by starting one child for each state, variant and repetition. The child
 * opens the pictures, brings the workspace into the state step by step, paints it three times and
 * prints its figures, which the parent sorts into program and naive samples. A child handles a
 * single state because the peak of a process never falls, so an earlier state would hide a smaller
 * later one. The empty state opens nothing and has no naive variant.
 */
#include "bench/MemoryBench.h"

#include "bench/BenchProcess.h"
#include "bench/BenchWorkspace.h"
#include "items/PictureGraphicItem.h"
#include "workspace/view/ElementsGraphicsView.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <memory>

namespace MemoryBench {

// These names are also the instructions the child parses. "loaded" matches no step and so changes
// nothing; a new name without a branch in applyStep would likewise be measured as plain loaded
// pictures.
QStringList stateNames()
{
    return {QStringLiteral("empty"),
            QStringLiteral("loaded"),
            QStringLiteral("wheel+5"),
            QStringLiteral("wheel+15"),
            QStringLiteral("wheel+25"),
            QStringLiteral("wheel-10"),
            QStringLiteral("rotated30"),
            QStringLiteral("zoom2.77"),
            QStringLiteral("wheel+15,rotated30"),
            QStringLiteral("wheel+15,zoom2.77")};
}

// Returns an empty string on success, otherwise the reason, and stops at the first picture that
// does not take the step.
static QString applyStep(BenchWorkspace &ws, const QString &state)
{
    if (state.startsWith(QLatin1String("wheel"))) {
        // What follows the five letters is a signed number: "wheel+15" gives 15 and "wheel-10"
        // gives -10.
        const int steps = state.mid(5).toInt();
        for (PictureGraphicItem *p : ws.pictures()) {
            if (!ws.wheel(p, steps))
                return QStringLiteral("wheel steps not taken");
        }
    } else if (state == QLatin1String("rotated30")) {
        for (PictureGraphicItem *p : ws.pictures()) {
            if (!ws.rotateTo(p, 30))
                return QStringLiteral("rotation not taken");
        }
    } else if (state == QLatin1String("zoom2.77")) {
        ws.zoom(25);
    }
    return QString();
}

// A state is one step or several joined by commas, applied in order.
static QString applyState(BenchWorkspace &ws, const QString &state)
{
    for (const QString &step : state.split(QLatin1Char(','))) {
        const QString problem = applyStep(ws, step);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

int runChild(const QString &state, bool naive, const QStringList &jpegs)
{
    auto program = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Program);
    std::unique_ptr<BenchWorkspace> naiveWs;
    // Only borrowed: it points at whichever workspace is to be painted, and the two owners above
    // live until the function returns.
    BenchWorkspace *measured = program.get();
    if (state != QLatin1String("empty")) {
        for (const QString &path : jpegs) {
            if (program->openThroughDialog(path) < 0) {
                std::fprintf(stderr, "could not open %s\n", qPrintable(path));
                return 2;
            }
        }
        if (naive) {
            // The naive pictures share the decoded pixmaps; the program's own are taken off its
            // scene view by hiding its window, so they are never painted.
            naiveWs = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Naive);
            for (const PictureGraphicItem *p : program->pictures())
                naiveWs->addNaiveLike(p);
            program->view()->window()->hide();
            measured = naiveWs.get();
        }
        const QString problem = applyState(*measured, state);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 2;
        }
    }
    // Allocated once and used for all three paints, in the empty state too, so it weighs on every
    // state for an equal viewport size.
    QImage target(measured->view()->viewport()->size(), QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
        measured->renderViewport(target);
        if (state != QLatin1String("empty"))
            measured->hoverStep();
    }
    // Work the paints and hover steps have left in the event queue is done before the memory is
    // read.
    QCoreApplication::processEvents();

    qint64 decoded = 0;
    for (const PictureGraphicItem *p : measured->pictures()) {
        const QPixmap pm = p->pixmap();
        // Widened before multiplying, so a large picture cannot overflow an int. 6000 x 4000 at 32
        // bits comes to 96,000,000 bytes.
        decoded += qint64(pm.width()) * pm.height() * (pm.depth() / 8);
    }
    std::printf("VmHWM %lld\nVmRSS %lld\ndecoded %lld\n",
                static_cast<long long>(BenchProcess::peakResidentKiB()),
                static_cast<long long>(BenchProcess::residentKiB()), static_cast<long long>(decoded));
    std::fflush(stdout);
    return 0;
}

std::vector<Row> run(const QString &benchProgram, const QStringList &jpegs, int repetitions)
{
    std::vector<Row> rows;
    for (const QString &state : stateNames()) {
        Row row;
        row.state = state;
        for (int i = 0; i < repetitions; ++i) {
            for (int k = 0; k < 2; ++k) {
                // Round 0 runs the program first and then the naive variant, round 1 the other way
                // round.
                const bool naive = (i + k) % 2 == 1;
                if (naive && state == QLatin1String("empty"))
                    continue;
                QStringList args {QStringLiteral("--child-memory"), state};
                if (naive)
                    args << QStringLiteral("--naive");
                args << jpegs;
                const BenchProcess::ChildResult r = BenchProcess::run(benchProgram, args);
                const QByteArray hwm = BenchProcess::field(r.out, "VmHWM");
                if (!r.finished || r.exitCode != 0 || hwm.isEmpty()) {
                    row.problem
                            = QStringLiteral("child failed: %1").arg(QString::fromLocal8Bit(r.err.left(300)));
                    // A failed child costs only its own sample. The remaining runs go on, and the
                    // row keeps the text of the last failure beside the samples that succeeded.
                    continue;
                }
                (naive ? row.naiveKiB : row.programKiB).add(hwm.toDouble());
                if (!naive)
                    row.decodedBytes = BenchProcess::field(r.out, "decoded").toLongLong();
            }
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace MemoryBench
