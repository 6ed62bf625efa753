// tarnwick_loupe_bench: what the loupe adds to a frame of the workspace. Three 24-megapixel
// pictures placed as the workspace places them, a 1920 x 1080 viewport; in each state the viewport
// is repainted with the loupe hidden and with it shown beside the pointer, alternating, and the
// medians are printed side by side with their ratio, with the heap allocated by one frame.
//   tarnwick_loupe_bench [--reps N]

#include "bench/AllocCounter.h"
#include "items/PictureGraphicItem.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double Pi = 3.141592653589793;

// Radiograph-like content: a soft gradient with structure and noise, not a flat colour.
QImage makePicture(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A small generator whose unsigned arithmetic wraps by design. The seed makes the pictures
    // differ from each other and keeps each the same from run to run.
    quint32 state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const double r = std::hypot(x - width / 2.0, y - height / 2.0) / width;
            // The top four bits of the state add noise of 0 to 15. At 6000 x 4000 the sum runs
            // from about 37 in the corners to at most 245 near the centre, so the clamp matters
            // only for other shapes.
            const int v = std::clamp(
                    int(200 * std::exp(-3 * r * r) + 30 * std::sin(x / 37.0 + y / 53.0) + int(state >> 28)),
                    0, 255);
            line[x] = qRgb(v, v, v);
        }
    }
    return image;
}

// Takes a copy, so the caller's order survives the sort. An even count gives the upper of the two
// middle values, {1, 2, 3, 4} giving 3, and an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Hands the event straight to the scene, without a view in between, and returns once it has been
// handled. A move is caused by no button, so button is NoButton there while buttons still tells
// which one is held.
void sendSceneMouse(QGraphicsScene *scene, QEvent::Type type, const QPointF &pos, Qt::MouseButtons buttons,
                    const QPointF &down)
{
    QGraphicsSceneMouseEvent e(type);
    e.setScenePos(pos);
    e.setLastScenePos(pos);
    e.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    e.setButtons(buttons);
    e.setButtonDownScenePos(Qt::LeftButton, down);
    QCoreApplication::sendEvent(scene, &e);
}

// Turns a picture by its grip to a whole angle, as a user's drag does.
void turn(QGraphicsScene *scene, PictureGraphicItem *picture, double angle)
{
    const QRectF r = picture->rect();
    const QPointF centre = picture->pos() + r.center();
    const QPointF grip = picture->pos() + QPointF(r.center().x(), r.top() - 15);
    // The pointer ends half a degree short of the asked angle. Angles run clockwise from straight
    // up because scene y grows downwards: for 30 the aim is 29.5 degrees, which puts the pointer
    // 98.5 right of the centre and 174.1 above it.
    const double aim = (angle - 0.5) * Pi / 180;
    const QPointF to = centre + 200 * QPointF(std::sin(aim), -std::cos(aim));
    sendSceneMouse(scene, QEvent::GraphicsSceneMousePress, grip, Qt::LeftButton, grip);
    sendSceneMouse(scene, QEvent::GraphicsSceneMouseMove, to, Qt::LeftButton, grip);
    sendSceneMouse(scene, QEvent::GraphicsSceneMouseRelease, to, Qt::NoButton, grip);
}

struct Frame
{
    double ms;
    AllocCounter::Figures alloc;
};

// Pending events are handled before the clock starts, so earlier work is not charged to this
// frame. repaint() paints before it returns, where update() would only queue the paint and leave
// nothing to time.
Frame repaint(QWidget *viewport)
{
    QCoreApplication::processEvents();
    AllocCounter::start();
    QElapsedTimer timer;
    timer.start();
    viewport->repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    return {ms, AllocCounter::stop()};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int reps = 21;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--reps"));
    // Index 0 is the program's own name and -1 means the option is absent. A value that is no
    // number reads as 0 and is raised to one repetition.
    if (at > 0 && at + 1 < args.size())
        reps = std::max(1, args.at(at + 1).toInt());

    OpertaionFrame frame;
    frame.resize(1920, 1080);
    frame.show();
    auto *view = frame.findChild<ElementsGraphicsView *>();
    QGraphicsScene *scene = view->scene();
    Loupe *loupe = view->loupe();
    QCoreApplication::processEvents();

    // The workspace's three places, one fifth of the pixel size, locked as while picking.
    const QPointF background(-1082, -459);
    const QPointF offsets[] = {{320, 20}, {1000, 20}, {1700, 20}};
    std::vector<PictureGraphicItem *> pictures;
    for (int i = 0; i < 3; ++i) {
        auto *picture = new PictureGraphicItem;
        // 1200 x 800 in scene units. With the offsets above, the first picture lands at (-762,
        // -439).
        picture->setRect(QRectF(0, 0, 6000 / 5, 4000 / 5), true);
        picture->setImage(makePicture(6000, 4000, quint32(i + 1)));
        picture->setPos(background + offsets[i]);
        scene->addItem(picture);
        pictures.push_back(picture);
    }
    for (PictureGraphicItem *p : pictures)
        p->setEditable(false);
    QCoreApplication::processEvents();

    QTextStream out(stdout);
    out << "| state | loupe hidden (ms) | loupe shown (ms) | ratio | loupe alone (ms) | (hidden + alone) / "
           "hidden "
           "| allocated per frame, hidden / shown |\n";
    out << "|---|---|---|---|---|---|---|\n";

    struct State
    {
        QString name;
        int zoomNotches;
        double angle;
        bool shift;
    };
    const std::vector<State> states {{QStringLiteral("as loaded"), 0, 0, false},
                                     {QStringLiteral("as loaded, Shift (8x)"), 0, 0, true},
                                     {QStringLiteral("zoomed in fully (2.77)"), 25, 0, false},
                                     {QStringLiteral("zoomed out fully (0.52)"), -17, 0, false},
                                     {QStringLiteral("middle picture turned 30"), 0, 30, false}};
    for (const State &s : states) {
        // The view carries its zoom from one state to the next, so it is brought back to level 1
        // before the notches are counted; otherwise the zoomed-out state would start from the
        // zoomed-in one.
        while (view->zoomLevel() > 1)
            view->zoomOut(2);
        while (view->zoomLevel() < 1)
            view->zoomIn(2);
        for (int i = 0; i < std::abs(s.zoomNotches); ++i)
            s.zoomNotches > 0 ? view->zoomIn(2) : view->zoomOut(2);
        PictureGraphicItem *middle = pictures[1];
        // The angle is carried over too, so a drag is made only when it differs. The picture is
        // unlocked for the drag alone, so that it is painted locked like its neighbours.
        if (middle->angle() != s.angle) {
            middle->setEditable(true);
            turn(scene, middle, s.angle == 0 ? 360 : s.angle);
            middle->setEditable(false);
        }
        // A point a little off the centre of the middle picture. Its viewport position must be
        // asked for after centerOn, because scrolling changes the mapping.
        const QPointF target = middle->pos() + middle->rect().center() + QPointF(37.3, -21.7);
        view->centerOn(target);
        const QPoint pointer = view->mapFromScene(target);

        std::vector<double> hidden, shown, alone;
        AllocCounter::Figures hiddenAlloc, shownAlloc;
        // Rounds -3 to -1 are the warm-up; the measured ones start at 0.
        for (int rep = -3; rep < reps; ++rep) {
            // Alternating which goes first, so neither gains from what the other left behind.
            Frame h {}, w {};
            for (int k = 0; k < 2; ++k) {
                // In even rounds the shown frame is painted first, in odd rounds the hidden one.
                // The remainder of a negative odd number is -1, which is also not 0, so the
                // warm-up alternates as well.
                const bool showIt = (k == 0) == (rep % 2 == 0);
                loupe->setWanted(showIt);
                loupe->followPointer(pointer, s.shift ? Qt::ShiftModifier : Qt::NoModifier);
                (showIt ? w : h) = repaint(view->viewport());
                // The loupe is painted by itself after the viewport's frame has been timed, so
                // this extra paint is in neither h nor w.
                if (showIt)
                    alone.push_back(repaint(loupe).ms);
            }
            if (rep < 0) {
                // Only this list is filled inside the inner loop, so only this one has to be
                // emptied; the others are skipped by the continue.
                alone.clear();
                continue; // warm-up: copies made, caches filled
            }
            hidden.push_back(h.ms);
            shown.push_back(w.ms);
            // Allocation is reported as the largest frame, not the median, so a single costly
            // frame stays visible.
            hiddenAlloc.bytes = std::max(hiddenAlloc.bytes, h.alloc.bytes);
            shownAlloc.bytes = std::max(shownAlloc.bytes, w.alloc.bytes);
        }
        const double mh = median(hidden);
        const double ms = median(shown);
        const double ma = median(alone);
        // The two ratios answer different questions. With 4 ms hidden, 5 ms shown and 0.8 ms
        // alone, the first is 1.25 and the second (4 + 0.8) / 4 = 1.20; the gap is what showing
        // the loupe costs beyond its own paint.
        out << "| " << s.name << " | " << QString::number(mh, 'f', 2) << " | " << QString::number(ms, 'f', 2)
            << " | " << QString::number(ms / mh, 'f', 2) << " | " << QString::number(ma, 'f', 2) << " | "
            << QString::number((mh + ma) / mh, 'f', 2) << " | "
            << QString::number(hiddenAlloc.bytes / 1024.0, 'f', 0) << " KiB / "
            << QString::number(shownAlloc.bytes / 1024.0, 'f', 0) << " KiB |\n";
        // Flushed for each state, so finished rows can be read while the next state is still
        // running.
        out.flush();
    }
    loupe->setWanted(false);
    return 0;
}
