#include "PaintBench.h"

#include "BenchWorkspace.h"
#include "ElementsGraphicsView.h"
#include "PictureGraphicItem.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

namespace PaintBench {

namespace {

struct State
{
    QString name;
    // Brings a workspace into the state; returns an empty string or what went wrong.
    std::function<QString(BenchWorkspace &)> apply;
};

QString wheelAll(BenchWorkspace &ws, int steps)
{
    for (PictureGraphicItem *p : ws.pictures()) {
        if (!ws.wheel(p, steps))
            return QStringLiteral("a picture did not take %1 wheel steps").arg(steps);
    }
    return QString();
}

QString rotateAll(BenchWorkspace &ws, int degrees)
{
    for (PictureGraphicItem *p : ws.pictures()) {
        if (!ws.rotateTo(p, degrees))
            return QStringLiteral("a picture ended at %1 degrees, not %2").arg(p->angle()).arg(degrees);
    }
    return QString();
}

std::vector<State> states()
{
    return {
            {QStringLiteral("as loaded"), [](BenchWorkspace &) { return QString(); }},
            {QStringLiteral("15 wheel steps up on each"),
             [](BenchWorkspace &ws) { return wheelAll(ws, 15); }},
            {QStringLiteral("each rotated 30 degrees"), [](BenchWorkspace &ws) { return rotateAll(ws, 30); }},
            {QStringLiteral("15 wheel steps, then rotated 30"),
             [](BenchWorkspace &ws) {
                 const QString problem = wheelAll(ws, 15);
                 return problem.isEmpty() ? rotateAll(ws, 30) : problem;
             }},
            // A narrow window and the inversion: the lookup table goes into the screen copy once.
            {QStringLiteral("display adjusted on each"),
             [](BenchWorkspace &ws) {
                 for (PictureGraphicItem *p : ws.pictures())
                     p->setDisplaySettings({100, 120, true});
                 return QString();
             }},
            // 25 Ctrl + wheel notches from the start: zoom factor 2.7729, the view's largest.
            {QStringLiteral("view zoomed to 2.77"),
             [](BenchWorkspace &ws) {
                 ws.zoom(25);
                 return QString();
             }},
    };
}

// Alternates program and naive frames (which goes first alternates too), after warm-up frames.
void measure(Row &row, BenchWorkspace &program, BenchWorkspace &naive, int repetitions,
             const std::function<double(BenchWorkspace &)> &frame)
{
    for (int i = 0; i < 2; ++i) {
        frame(program);
        frame(naive);
    }
    AllocCounter::start();
    const double p0 = frame(program);
    row.programAlloc = AllocCounter::stop();
    AllocCounter::start();
    const double n0 = frame(naive);
    row.naiveAlloc = AllocCounter::stop();
    if (p0 < 0 || n0 < 0) {
        row.problem = QStringLiteral("a frame did not paint");
        return;
    }
    for (int i = 0; i < repetitions; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool programTurn = (i + k) % 2 == 0;
            const double ms = frame(programTurn ? program : naive);
            if (ms < 0) {
                row.problem = QStringLiteral("a frame did not paint");
                return;
            }
            (programTurn ? row.program : row.naive).add(ms);
        }
    }
}

} // namespace

std::vector<Row> run(const QStringList &jpegs, int repetitions)
{
    std::vector<Row> rows;
    for (const State &state : states()) {
        Row still;
        still.state = state.name;
        Row hovered;
        hovered.state = state.name;
        still.frame = QStringLiteral("render");
        hovered.frame = QStringLiteral("hover move");

        auto program = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Program);
        for (const QString &path : jpegs) {
            if (program->openThroughDialog(path) < 0)
                still.problem = QStringLiteral("could not open %1").arg(path);
        }
        auto naive = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Naive);
        for (const PictureGraphicItem *p : program->pictures())
            naive->addNaiveLike(p);
        if (still.problem.isEmpty())
            still.problem = state.apply(*program);
        if (still.problem.isEmpty())
            still.problem = state.apply(*naive);
        QCoreApplication::processEvents();

        if (still.problem.isEmpty()) {
            const QSize size = program->view()->viewport()->size();
            QImage target(size, QImage::Format_RGB32);
            measure(still, *program, *naive, repetitions,
                    [&target](BenchWorkspace &ws) { return ws.renderViewport(target); });
            measure(hovered, *program, *naive, repetitions,
                    [](BenchWorkspace &ws) { return ws.hoverStep(); });
        } else {
            hovered.problem = still.problem;
        }
        rows.push_back(still);
        rows.push_back(hovered);
    }

    // Interaction: each frame follows one input step on the first picture, as loaded.
    Row wheelStep;
    wheelStep.state = QStringLiteral("as loaded");
    wheelStep.frame = QStringLiteral("wheel step");
    Row moveStep;
    moveStep.state = QStringLiteral("15 wheel steps up on each");
    moveStep.frame = QStringLiteral("move drag step");
    {
        auto program = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Program);
        for (const QString &path : jpegs) {
            if (program->openThroughDialog(path) < 0)
                wheelStep.problem = QStringLiteral("could not open %1").arg(path);
        }
        auto naive = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Naive);
        for (const PictureGraphicItem *p : program->pictures())
            naive->addNaiveLike(p);
        if (wheelStep.problem.isEmpty()) {
            const QSize size = program->view()->viewport()->size();
            QImage target(size, QImage::Format_RGB32);
            // Up and down in turn, so the pictures stay near their loaded size.
            int turn = 0;
            measure(wheelStep, *program, *naive, repetitions, [&target, &turn](BenchWorkspace &ws) {
                ws.wheel(ws.pictures().first(), (turn++ / 2) % 2 ? -1 : 1);
                return ws.renderViewport(target);
            });
            for (BenchWorkspace *ws : {program.get(), naive.get()}) {
                if (!wheelAll(*ws, 15).isEmpty())
                    moveStep.problem = QStringLiteral("wheel steps not taken");
            }
            // The first picture, grown past the viewport, dragged back and forth by 3 units.
            for (BenchWorkspace *ws : {program.get(), naive.get()})
                ws->beginMove(ws->pictures().first());
            int step = 0;
            if (moveStep.problem.isEmpty())
                measure(moveStep, *program, *naive, repetitions, [&target, &step](BenchWorkspace &ws) {
                    ws.moveStep(QPointF((step++ / 2) % 2 ? 0 : 3, 0));
                    return ws.renderViewport(target);
                });
            for (BenchWorkspace *ws : {program.get(), naive.get()})
                ws->endMove();
        }
    }
    rows.push_back(wheelStep);
    rows.push_back(moveStep);
    return rows;
}

} // namespace PaintBench
