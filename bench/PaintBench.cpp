#include "bench/PaintBench.h"

#include "bench/BenchProcess.h"
#include "bench/BenchWorkspace.h"
#include "items/PictureGraphicItem.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QCoreApplication>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>

#include <functional>
#include <memory>

namespace PaintBench {

namespace {

using Frame = std::function<double()>;

struct State
{
    QString name;
    // Brings a workspace into the state; returns an empty string or what went wrong.
    std::function<QString(BenchWorkspace &)> apply;
};

// The scene grows past grown and turned pictures, and a view at the scene's edge stays at the edge,
// off what it showed; a user scrolls back, and so does this, so that a state is measured on the
// part of the scene it was made on.
QString keepingTheView(BenchWorkspace &ws, const std::function<QString()> &step)
{
    const QPointF centre = ws.centre();
    const QRectF reach = ws.scene()->sceneRect();
    const QString problem = step();
    if (ws.scene()->sceneRect() != reach)
        ws.centreOn(centre);
    return problem;
}

QString wheelAll(BenchWorkspace &ws, int steps)
{
    return keepingTheView(ws, [&]() {
        for (PictureGraphicItem *p : ws.pictures()) {
            if (!ws.wheel(p, steps))
                return QStringLiteral("a picture did not take %1 wheel steps").arg(steps);
        }
        return QString();
    });
}

QString rotateAll(BenchWorkspace &ws, int degrees)
{
    return keepingTheView(ws, [&]() {
        for (PictureGraphicItem *p : ws.pictures()) {
            if (!ws.rotateTo(p, degrees))
                return QStringLiteral("a picture ended at %1 degrees, not %2").arg(p->angle()).arg(degrees);
        }
        return QString();
    });
}

// Steps applied in order; each returns an empty string or what went wrong.
QString chain(BenchWorkspace &ws, const std::vector<std::function<QString(BenchWorkspace &)>> &steps)
{
    for (const auto &step : steps) {
        const QString problem = step(ws);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString zoomMax(BenchWorkspace &ws)
{
    // 25 Ctrl + wheel notches from the start: zoom factor 2.7729, the view's largest.
    ws.zoom(25);
    return QString();
}

// Every state the frames are measured in; a new capability joins with one line here.
std::vector<State> states()
{
    const auto up15 = [](BenchWorkspace &ws) { return wheelAll(ws, 15); };
    const auto turn30 = [](BenchWorkspace &ws) { return rotateAll(ws, 30); };
    return {
            {QStringLiteral("as loaded"), [](BenchWorkspace &) { return QString(); }},
            {QStringLiteral("10 wheel steps down on each"),
             [](BenchWorkspace &ws) { return wheelAll(ws, -10); }},
            {QStringLiteral("15 wheel steps up on each"), up15},
            {QStringLiteral("each rotated 30 degrees"), turn30},
            {QStringLiteral("15 wheel steps up, rotated 30"),
             [=](BenchWorkspace &ws) {
                 return chain(ws, {up15, turn30});
             }},
            // A narrow window and the inversion: the lookup table goes into the screen copy once.
            {QStringLiteral("display adjusted on each"),
             [](BenchWorkspace &ws) {
                 for (PictureGraphicItem *p : ws.pictures())
                     p->setDisplaySettings({100, 120, true});
                 return QString();
             }},
            {QStringLiteral("view zoomed to 2.77"), zoomMax},
            {QStringLiteral("zoomed 2.77, rotated 30"),
             [=](BenchWorkspace &ws) {
                 return chain(ws, {zoomMax, turn30});
             }},
            {QStringLiteral("zoomed 2.77, 15 wheel steps up, rotated 30"),
             [=](BenchWorkspace &ws) {
                 return chain(ws, {zoomMax, up15, turn30});
             }},
    };
}

// The least a workspace frame draws, with the painter's fastest path: the view's background
// colour, the grid background one to one, and three layers the size of the viewport blended at
// the pictures' opacity, all untransformed and in the raster engine's own formats.
class Floor
{
public:
    explicit Floor(const QSize &viewport)
        : m_target(viewport, QImage::Format_RGB32)
        , m_background(QStringLiteral(":/darkstyle/img_background.png"))
    {
        for (int i = 0; i < 3; ++i) {
            QImage layer(viewport, QImage::Format_RGB32);
            layer.fill(QColor(60 + 40 * i, 70 + 30 * i, 80 + 20 * i));
            m_layers.push_back(layer);
        }
    }

    double frame()
    {
        const qint64 t0 = BenchProcess::monotonicNs();
        QPainter p(&m_target);
        p.fillRect(m_target.rect(), QColor(45, 48, 52));
        p.drawPixmap(QPoint((m_target.width() - m_background.width()) / 2,
                            (m_target.height() - m_background.height()) / 2),
                     m_background);
        p.setOpacity(0.7);
        for (const QImage &layer : m_layers)
            p.drawImage(QPoint(0, 0), layer);
        p.end();
        return (BenchProcess::monotonicNs() - t0) / 1e6;
    }

private:
    QImage m_target;
    QPixmap m_background;
    std::vector<QImage> m_layers;
};

// A failed row says why where the workspace knows more than that a frame did not paint.
void explain(QString &problem, BenchWorkspace &ws)
{
    const QString why = ws.takeProblem();
    if (!problem.isEmpty() && !why.isEmpty())
        problem = why;
}

// Program, floor (and naive, when given) frames in turn, which goes first rotating, after two
// warm-up frames of each.
void measure(Row &row, int repetitions, const Frame &program, Floor &floor, const Frame &naive = Frame())
{
    std::vector<std::function<bool()>> turns;
    turns.push_back([&]() {
        const double ms = program();
        if (ms < 0)
            return false;
        row.program.add(ms);
        return true;
    });
    turns.push_back([&]() {
        row.floor.add(floor.frame());
        return true;
    });
    if (naive) {
        turns.push_back([&]() {
            const double ms = naive();
            if (ms < 0)
                return false;
            row.naive.add(ms);
            return true;
        });
    }
    for (int i = 0; i < 2; ++i) {
        program();
        floor.frame();
        if (naive)
            naive();
    }
    AllocCounter::start();
    const double first = program();
    row.programAlloc = AllocCounter::stop();
    if (first < 0) {
        row.problem = QStringLiteral("a frame did not paint");
        return;
    }
    const size_t n = turns.size();
    for (int i = 0; i < repetitions; ++i) {
        for (size_t k = 0; k < n; ++k) {
            if (!turns[(size_t(i) + k) % n]()) {
                row.problem = QStringLiteral("a frame did not paint");
                return;
            }
        }
    }
}

// The program's workspace with the three pictures, and a naive one placed alike.
QString openBoth(const QStringList &jpegs, std::unique_ptr<BenchWorkspace> &program,
                 std::unique_ptr<BenchWorkspace> &naive)
{
    program = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Program);
    for (const QString &path : jpegs) {
        if (program->openThroughDialog(path) < 0)
            return QStringLiteral("could not open %1").arg(path);
    }
    naive = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Naive);
    for (const PictureGraphicItem *p : program->pictures())
        naive->addNaiveLike(p);
    return QString();
}

// A capability and the two workspaces it is measured in: both open the same pictures (the
// third replaced where the capability says) and are brought into the same state, and "with"
// gets the capability on top.
struct Capability
{
    QString name;
    bool dicomThird;
    std::function<QString(BenchWorkspace &)> without;
    std::function<QString(BenchWorkspace &)> with;
    QStringList frames;
};

QString loupeSwitched(BenchWorkspace &ws, bool on)
{
    Loupe *loupe = ws.view()->loupe();
    loupe->setSwitchedOn(on);
    // The loupe follows the pointer: one hover move puts it beside the pointer.
    if (ws.hoverStep() < 0)
        return QStringLiteral("no hover move painted");
    QCoreApplication::processEvents();
    if (loupe->isVisible() != on)
        return on ? QStringLiteral("the loupe is not shown") : QStringLiteral("the loupe is shown");
    return QString();
}

// A scene point where the picture is the topmost item (pictures overlap as loaded), nearest its
// centre; false if there is none.
bool pickPoint(BenchWorkspace &ws, PictureGraphicItem *picture, QPointF *at)
{
    const QRectF r = picture->rect();
    for (int ring = 0; ring < 5; ++ring) {
        for (int k = -ring; k <= ring; ++k) {
            for (const QPointF &f :
                 {QPointF(k, -ring), QPointF(k, ring), QPointF(-ring, k), QPointF(ring, k)}) {
                const QPointF p = picture->mapToScene(r.center()
                                                      + QPointF(f.x() * r.width(), f.y() * r.height()) / 10);
                const QList<QGraphicsItem *> under = ws.scene()->items(p);
                if (!under.isEmpty() && under.first() == picture) {
                    *at = p;
                    return true;
                }
            }
        }
    }
    return false;
}

// Landmarks on the first two pictures, then a double click on the first landmark's handle, which
// lays the reference line.
QString layLine(BenchWorkspace &ws)
{
    const QList<PictureGraphicItem *> pictures = ws.pictures();
    QPointF first;
    for (int i = 0; i < 2; ++i) {
        QPointF at;
        if (!pickPoint(ws, pictures.at(i), &at))
            return QStringLiteral("no free point on picture %1").arg(i + 1);
        ws.doubleClick(at);
        if (i == 0)
            first = at;
    }
    ws.doubleClick(first);
    return QString();
}

bool previewShown(BenchWorkspace &ws)
{
    for (QGraphicsItem *item : ws.scene()->items()) {
        auto *line = dynamic_cast<QGraphicsLineItem *>(item);
        if (line && line->isVisible() && line->pen().style() == Qt::DashLine)
            return true;
    }
    return false;
}

// A scene point under the viewport near its lower right corner where a picture is the topmost
// item; false if there is none.
bool cornerPoint(BenchWorkspace &ws, QPointF *at)
{
    const QSize vs = ws.view()->viewport()->size();
    for (int in = 40; in < vs.height() / 2; in += 16) {
        const QPointF p = ws.view()->mapToScene(QPoint(vs.width() - in, vs.height() - in));
        const QList<QGraphicsItem *> under = ws.scene()->items(p);
        if (!under.isEmpty() && dynamic_cast<PictureGraphicItem *>(under.first())) {
            *at = p;
            return true;
        }
    }
    return false;
}

enum class PreviewP1 { None, OnThirdPicture, NearCorner };

// The landmarks and the line laid, P1 placed where given, and a hover move with the loupe
// switched off: a pick awaited with the pointer over a picture would show the loupe, which is a
// capability of its own. With P1 near the corner the segment to the hover pixel, near the
// viewport's centre, crosses the viewport diagonally.
QString previewState(BenchWorkspace &ws, PreviewP1 p1)
{
    const QString laid = layLine(ws);
    if (!laid.isEmpty())
        return laid;
    if (p1 != PreviewP1::None) {
        QPointF at;
        const bool found = p1 == PreviewP1::NearCorner ? cornerPoint(ws, &at)
                                                       : pickPoint(ws, ws.pictures().at(2), &at);
        if (!found)
            return QStringLiteral("no free point for P1");
        ws.doubleClick(at);
    }
    const QString off = loupeSwitched(ws, false);
    if (!off.isEmpty() || p1 == PreviewP1::None)
        return off;
    return previewShown(ws) ? QString() : QStringLiteral("no preview after P1");
}

std::vector<Capability> capabilities()
{
    const QStringList all {QStringLiteral("render"), QStringLiteral("hover move"),
                           QStringLiteral("drag step"), QStringLiteral("wheel step")};
    const auto nothing = [](BenchWorkspace &) { return QString(); };
    const auto adjust = [](BenchWorkspace &ws) {
        for (PictureGraphicItem *p : ws.pictures())
            p->setDisplaySettings({100, 120, true});
        return QString();
    };
    return {
            {QStringLiteral("loupe shown"),
             false,
             [](BenchWorkspace &ws) { return loupeSwitched(ws, false); },
             [](BenchWorkspace &ws) { return loupeSwitched(ws, true); },
             {QStringLiteral("render"), QStringLiteral("hover move"), QStringLiteral("drag step")}},
            {QStringLiteral("loupe shown, view zoomed to 2.77"),
             false,
             [](BenchWorkspace &ws) {
                 zoomMax(ws);
                 return loupeSwitched(ws, false);
             },
             [](BenchWorkspace &ws) {
                 zoomMax(ws);
                 return loupeSwitched(ws, true);
             },
             {QStringLiteral("render"), QStringLiteral("hover move")}},
            {QStringLiteral("preview after P1"),
             false,
             [](BenchWorkspace &ws) { return previewState(ws, PreviewP1::None); },
             [](BenchWorkspace &ws) { return previewState(ws, PreviewP1::OnThirdPicture); },
             {QStringLiteral("render"), QStringLiteral("hover move")}},
            {QStringLiteral("preview after P1 across, zoomed 2.77"),
             false,
             [](BenchWorkspace &ws) {
                 zoomMax(ws);
                 return previewState(ws, PreviewP1::None);
             },
             [](BenchWorkspace &ws) {
                 zoomMax(ws);
                 return previewState(ws, PreviewP1::NearCorner);
             },
             {QStringLiteral("render"), QStringLiteral("hover move")}},
            {QStringLiteral("a DICOM picture third"), true, nothing, nothing, all},
            {QStringLiteral("display adjusted on each"), false, nothing, adjust, all},
    };
}

// The frame of the given kind in a workspace; the wheel steps go up, up, down, down, ... on the
// last picture, so it stays within a step of its state.
Frame frameOf(const QString &kind, BenchWorkspace *ws, QImage &target, int &turn)
{
    if (kind == QLatin1String("hover move"))
        return [ws]() { return ws->hoverStep(); };
    if (kind == QLatin1String("drag step"))
        return [ws]() { return ws->dragStep(); };
    if (kind == QLatin1String("wheel step")) {
        return [ws, &target, &turn]() {
            ws->wheel(ws->pictures().last(), (turn++ / 2) % 2 ? -1 : 1);
            return ws->renderViewport(target);
        };
    }
    return [ws, &target]() { return ws->renderViewport(target); };
}

// Without and with in turn, which goes first alternating, after two warm-up frames of each.
void measurePair(CapabilityRow &row, int repetitions, const Frame &without, const Frame &with)
{
    for (int i = 0; i < 2; ++i) {
        without();
        with();
    }
    AllocCounter::start();
    const double first = with();
    row.withAlloc = AllocCounter::stop();
    if (first < 0) {
        row.problem = QStringLiteral("a frame did not paint");
        return;
    }
    for (int i = 0; i < repetitions; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool withFirst = i % 2 == 1;
            const bool takeWith = (k == 0) == withFirst;
            const double ms = takeWith ? with() : without();
            if (ms < 0) {
                row.problem = QStringLiteral("a frame did not paint");
                return;
            }
            (takeWith ? row.with : row.without).add(ms);
        }
    }
}

} // namespace

std::vector<CapabilityRow> runCapabilities(const QStringList &jpegs, const QString &dicom, int repetitions)
{
    std::vector<CapabilityRow> rows;
    for (const Capability &c : capabilities()) {
        QString problem;
        std::unique_ptr<BenchWorkspace> workspaces[2];
        for (int k = 0; k < 2 && problem.isEmpty(); ++k) {
            workspaces[k] = std::make_unique<BenchWorkspace>(BenchWorkspace::Kind::Program);
            QStringList files = jpegs;
            if (k == 1 && c.dicomThird)
                files[2] = dicom;
            for (const QString &path : files) {
                if (workspaces[k]->openThroughDialog(path) < 0) {
                    problem = QStringLiteral("could not open %1").arg(path);
                    break;
                }
            }
            if (problem.isEmpty())
                problem = (k == 0 ? c.without : c.with)(*workspaces[k]);
            QCoreApplication::processEvents();
        }
        QImage target;
        if (problem.isEmpty())
            target = QImage(workspaces[0]->view()->viewport()->size(), QImage::Format_RGB32);
        for (const QString &kind : c.frames) {
            CapabilityRow row;
            row.capability = c.name;
            row.frame = kind;
            row.problem = problem;
            if (problem.isEmpty()) {
                int turns[2] = {0, 0};
                measurePair(row, repetitions, frameOf(kind, workspaces[0].get(), target, turns[0]),
                            frameOf(kind, workspaces[1].get(), target, turns[1]));
                for (const auto &ws : workspaces) {
                    explain(row.problem, *ws);
                    ws->endDrag();
                }
            }
            rows.push_back(row);
        }
        // Leaves the loupe switched on, as the user's setting is by default.
        for (const auto &ws : workspaces) {
            if (ws)
                ws->view()->loupe()->setSwitchedOn(true);
        }
    }
    return rows;
}

QStringList stateNames()
{
    QStringList names;
    for (const State &state : states())
        names.append(state.name);
    return names;
}

std::vector<Row> run(const QStringList &jpegs, int repetitions, const QString &onlyState)
{
    std::vector<Row> rows;
    std::unique_ptr<Floor> floor;
    for (const State &state : states()) {
        if (!onlyState.isEmpty() && state.name != onlyState)
            continue;
        Row rendered, hovered, dragged, wheeled;
        rendered.frame = QStringLiteral("render");
        hovered.frame = QStringLiteral("hover move");
        dragged.frame = QStringLiteral("drag step");
        wheeled.frame = QStringLiteral("wheel step");
        std::unique_ptr<BenchWorkspace> program, naive;
        QString problem = openBoth(jpegs, program, naive);
        if (problem.isEmpty())
            problem = state.apply(*program);
        if (problem.isEmpty())
            problem = state.apply(*naive);
        QCoreApplication::processEvents();
        for (Row *row : {&rendered, &hovered, &dragged, &wheeled}) {
            row->state = state.name;
            row->problem = problem;
        }
        if (problem.isEmpty()) {
            const QSize size = program->view()->viewport()->size();
            if (!floor)
                floor = std::make_unique<Floor>(size);
            QImage target(size, QImage::Format_RGB32);
            BenchWorkspace *p = program.get();
            BenchWorkspace *n = naive.get();
            measure(
                    rendered, repetitions, [&]() { return p->renderViewport(target); }, *floor,
                    [&]() { return n->renderViewport(target); });
            measure(
                    hovered, repetitions, [p]() { return p->hoverStep(); }, *floor);
            measure(
                    dragged, repetitions, [p]() { return p->dragStep(); }, *floor);
            explain(dragged.problem, *p);
            p->endDrag();
            // Up, up, down, down, ...: the first picture stays within a step of the state, and its
            // copy is rebuilt on every step.
            int turn = 0;
            measure(
                    wheeled, repetitions,
                    [&]() {
                        p->wheel(p->pictures().first(), (turn++ / 2) % 2 ? -1 : 1);
                        return p->renderViewport(target);
                    },
                    *floor);
        }
        rows.push_back(rendered);
        rows.push_back(hovered);
        rows.push_back(dragged);
        rows.push_back(wheeled);
    }

    return rows;
}

} // namespace PaintBench
