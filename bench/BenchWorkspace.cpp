/*
 * Drives a real workspace window with made-up input events and times how long it takes to paint.
 * The scene-level calls (wheel, rotateTo, the move calls, doubleClick) send events straight to the
 * scene, while zoom, hoverStep and dragStep send them to the viewport, through the view. Timed
 * steps that need a paint read the paint counter, send their input and run the event loop until
 * the counter changes. beginMove must come before moveStep and endMove; dragStep does its own
 * press and leaves the button down until endDrag.
 */
#include "bench/BenchWorkspace.h"

#include "bench/BenchProcess.h"
#include "bench/NaivePictureItem.h"
#include "items/PictureGraphicItem.h"
#include "items/RotatableRect.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/view/ElementsGraphicsView.h"

#include <QApplication>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace {

// Counts paint events of one widget; a paint has ended once the event loop returns after it.
class PaintCounter : public QObject
{
public:
    // Only grows: a caller notes the value and waits for it to change.
    int count = 0;

protected:
    // Runs before the widget paints, so the count goes up first. Returning false lets the event go
    // on to the widget.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Goes past the view, so the screen positions are just the rounded scene positions. The last
// position equals the current one: a receiver can measure the drag only from the button-down
// point.
void sendSceneMouse(QGraphicsScene *scene, QEvent::Type type, const QPointF &scenePos, Qt::MouseButton button,
                    Qt::MouseButtons buttons, const QPointF &downScenePos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setScreenPos(scenePos.toPoint());
    event.setLastScenePos(scenePos);
    event.setLastScreenPos(scenePos.toPoint());
    event.setButton(button);
    event.setButtons(buttons);
    event.setButtonDownScenePos(Qt::LeftButton, downScenePos);
    event.setButtonDownScreenPos(Qt::LeftButton, downScenePos.toPoint());
    event.setAccepted(false);
    QCoreApplication::sendEvent(scene, &event);
}

} // namespace

// The state kept between calls, with the pixel searches and the paint wait that the timed steps
// share.
class BenchWorkspacePrivate
{
public:
    BenchWorkspace::Kind kind;
    std::unique_ptr<OpertaionFrame> frame;
    // Belongs to frame and is valid only as long as it.
    ElementsGraphicsView *view = nullptr;
    PaintCounter paints;
    bool hoverFlip = false;
    QPointF movePress; // scene
    // Found at the first hover step and kept for the next ones; a negative x means that a search
    // is due. dragPixel works the same way.
    QPoint hoverPixel {-1, -1};
    QPoint dragPixel {-1, -1};
    PictureGraphicItem *dragged = nullptr; // the picture the drag's press took
    // True from the press to endDrag(), even when the press took no picture, so that the button is
    // still released.
    bool dragging = false;
    bool dragFlip = false;
    QString problem; // why the last frame failed, when it says more than that nothing painted

    bool waitForPaintAfter(int before, int timeoutMs = 10000)
    {
        // Widened before the multiplication: 10000 ms are 10,000,000,000 ns, too many for 32 bits.
        const qint64 limit = BenchProcess::monotonicNs() + qint64(timeoutMs) * 1000000;
        while (paints.count == before) {
            if (BenchProcess::monotonicNs() > limit)
                return false;
            // The paint is handled inside this call, so when the loop sees the new count the paint
            // has ended.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return true;
    }

    // The workspace's answer to a wheel step, for naive pictures that the workspace does not know:
    // 10 % about the centre.
    static void naiveWheel(PictureGraphicItem *item, int step)
    {
        // Size and place are both read before either changes. A picture 200 wide at x = 100 goes
        // to x = 90 and width 220 on a step up, and its centre stays at 200.
        const QSizeF s = item->size();
        const QPointF p = item->pos();
        const double f = step > 0 ? 1.1 : 0.9;
        const double shift = step > 0 ? -0.05 : 0.05;
        item->setPos(p.x() + shift * s.width(), p.y() + shift * s.height());
        item->setRect(QRectF(0, 0, f * s.width(), f * s.height()), true);
    }

    // A viewport pixel whose topmost item is a picture, for hover moves; (-1, -1) if none.
    QPoint findHoverPixel() const
    {
        const QSize vs = view->viewport()->size();
        // Searches from the centre towards the upper left in steps of 16 pixels and stops short of
        // the edges.
        for (int y = vs.height() / 2; y > 8; y -= 16) {
            for (int x = vs.width() / 2; x > 8; x -= 16) {
                const QList<QGraphicsItem *> under = view->items(QPoint(x, y));
                // The pixel to the right must show the same picture on top, because hoverStep()
                // moves between the two.
                if (!under.isEmpty() && dynamic_cast<PictureGraphicItem *>(under.first())
                    && dynamic_cast<PictureGraphicItem *>(view->itemAt(QPoint(x + 1, y))) == under.first())
                    return QPoint(x, y);
            }
        }
        return QPoint(-1, -1);
    }

    // A viewport pixel where a press drags the topmost picture as a whole, and so does the pixel
    // three to its right (the drag's other end), nearest the centre; (-1, -1) if none. The hover
    // pixel does not do: a picture's bounding rectangle reaches past what it draws (the grip, the
    // edge strips, a turned picture's corners), and a press there turns, resizes or does nothing.
    QPoint findDragPixel() const
    {
        // Gives the topmost picture at the pixel if a press there would move it, else null. With
        // expected set, another picture does not count.
        const auto movesPicture = [this](const QPoint &pixel, PictureGraphicItem *expected) {
            const QList<QGraphicsItem *> under = view->items(pixel);
            auto *picture = under.isEmpty() ? nullptr : dynamic_cast<PictureGraphicItem *>(under.first());
            if (!picture || (expected && picture != expected))
                return static_cast<PictureGraphicItem *>(nullptr);
            // pressMode() is asked in the picture's own coordinates, so the pixel goes through the
            // scene first.
            const QPointF item = picture->mapFromScene(view->mapToScene(pixel));
            return picture->geometry().pressMode(item) == RotatableRect::DragMove ? picture : nullptr;
        };
        // Rings of 16-pixel steps about the centre, over the whole viewport: a grown scene may
        // show the pictures off its centre.
        const QSize vs = view->viewport()->size();
        const QPoint centre(vs.width() / 2, vs.height() / 2);
        // The right margin is wider to leave room for the drag's other end, three pixels over.
        const QRect inside = QRect(QPoint(0, 0), vs).adjusted(8, 8, -12, -8);
        // Ring 0 is the centre alone. For a viewport 1920 wide the last ring is 59, as 59 * 16 =
        // 944 is still below 960.
        for (int ring = 0; ring * 16 < std::max(vs.width(), vs.height()) / 2; ++ring) {
            for (int dy = -ring; dy <= ring; ++dy) {
                for (int dx = -ring; dx <= ring; ++dx) {
                    // Keeps only the border of the square, as earlier rings covered the inside:
                    // ring 2 looks at 16 of its 25 places.
                    if (std::max(std::abs(dx), std::abs(dy)) != ring)
                        continue;
                    const QPoint pixel = centre + QPoint(dx, dy) * 16;
                    if (!inside.contains(pixel))
                        continue;
                    PictureGraphicItem *picture = movesPicture(pixel, nullptr);
                    if (picture && movesPicture(pixel + QPoint(3, 0), picture))
                        return pixel;
                }
            }
        }
        return QPoint(-1, -1);
    }
};

// Returns after the window's first paint or after five seconds, whichever is first, so that the
// first showing is not part of a later measurement. The frame must contain an
// ElementsGraphicsView, since the view is used at once.
BenchWorkspace::BenchWorkspace(Kind kind)
    : d(new BenchWorkspacePrivate)
{
    d->kind = kind;
    d->frame.reset(new OpertaionFrame(nullptr));
    d->view = d->frame->findChild<ElementsGraphicsView *>();
    d->frame->resize(1920, 1080);
    d->frame->show();
    // The filter sits on the viewport because that is the widget a graphics view paints its scene
    // in.
    d->view->viewport()->installEventFilter(&d->paints);
    d->waitForPaintAfter(0, 5000);
}

BenchWorkspace::~BenchWorkspace()
{
    // Done while the view still exists: frame, which owns it, is destroyed with d after this body.
    d->view->viewport()->removeEventFilter(&d->paints);
}

BenchWorkspace::Kind BenchWorkspace::kind() const
{
    return d->kind;
}

OpertaionFrame *BenchWorkspace::frame() const
{
    return d->frame.get();
}

ElementsGraphicsView *BenchWorkspace::view() const
{
    return d->view;
}

QGraphicsScene *BenchWorkspace::scene() const
{
    return d->view->scene();
}

QList<PictureGraphicItem *> BenchWorkspace::pictures() const
{
    QList<PictureGraphicItem *> result;
    // Equal z values stack by insertion, so ascending order is the order they were added.
    const QList<QGraphicsItem *> all = scene()->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : all) {
        // Leaves out whatever else the scene holds. As stacking decides the order, a picture with
        // a raised z value would change its place in the list.
        if (auto *picture = dynamic_cast<PictureGraphicItem *>(item))
            result.append(picture);
    }
    return result;
}

double BenchWorkspace::openThroughDialog(const QString &path)
{
    const int before = pictures().size();
    qint64 acceptedNs = 0;
    // The open slot is busy with its modal dialog until that is closed, so a timer running in the
    // dialog's event loop has to answer it.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the dialog is answered, so that a later tick cannot answer it a second
        // time.
        watch.stop();
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            // Closes the dialog so that the slot can return; acceptedNs stays 0 and the call
            // reports failure.
            dialog->reject();
            return;
        }
        edit->setText(path);
        // Taken just before the accept, so the checking and reading it sets off are part of the
        // time.
        acceptedNs = BenchProcess::monotonicNs();
        // QFileDialog::accept checks the typed name as a click on its Open button does.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    watch.start();
    d->frame->slot_OnOpenImage(false);
    watch.stop();
    if (acceptedNs == 0 || pictures().size() != before + 1)
        return -1;
    // The count is read after the slot has returned, so paints during the opening do not end the
    // measurement.
    if (!d->waitForPaintAfter(d->paints.count))
        return -1;
    return (BenchProcess::monotonicNs() - acceptedNs) / 1e6;
}

double BenchWorkspace::reopenRecord(const QString &table, const QString &row)
{
    const qint64 startNs = BenchProcess::monotonicNs();
    // Exactly three pictures must be in the workspace afterwards; any other number counts as a
    // failure.
    if (!d->frame->reopenRecord(table, row, false) || pictures().size() != 3)
        return -1;
    if (!d->waitForPaintAfter(d->paints.count))
        return -1;
    return (BenchProcess::monotonicNs() - startNs) / 1e6;
}

void BenchWorkspace::addNaiveLike(const PictureGraphicItem *model)
{
    auto *item = new NaivePictureItem;
    const QPixmap pm = model->pixmap();
    // One fifth of the pixmap in whole numbers: 6000 x 4000 pixels give a rectangle of 1200 x 800.
    item->setRect(QRectF(0, 0, pm.width() / 5, pm.height() / 5), true);
    item->setPixmap(pm);
    item->setPos(model->pos());
    // The scene owns the item from here on.
    scene()->addItem(item);
    QObject::connect(item, &PictureGraphicItem::signal_OnWheelChanged, &BenchWorkspacePrivate::naiveWheel);
}

bool BenchWorkspace::wheel(PictureGraphicItem *picture, int steps)
{
    const QSizeF before = picture->size();
    for (int i = 0; i < std::abs(steps); ++i) {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        // Worked out again for each step, since the step before changed the picture's rectangle.
        const QPointF centre = picture->mapToScene(picture->rect().center());
        event.setScenePos(centre);
        event.setScreenPos(centre.toPoint());
        event.setDelta(steps > 0 ? 120 : -120);
        event.setOrientation(Qt::Vertical);
        event.setAccepted(false);
        QCoreApplication::sendEvent(scene(), &event);
    }
    // Steps multiply: 200 wide and two steps up give 200 * 1.21 = 242. The tolerance is a
    // millionth of that, enough for rounding but not for a missed step.
    const double expected = before.width() * std::pow(steps > 0 ? 1.1 : 0.9, std::abs(steps));
    return std::abs(picture->size().width() - expected) < 1e-6 * std::max(1.0, expected);
}

bool BenchWorkspace::rotateTo(PictureGraphicItem *picture, int angleDegrees)
{
    // The lower half of the grip square lies inside the bounding rectangle and takes presses.
    const QRectF r = picture->rect();
    const QPointF grip = picture->mapToScene(QPointF(r.center().x(), r.top() - 15));
    // The grip turns the picture to 180 - t, t the pointer's direction from the centre
    // (atan2(dx, dy), truncated to whole degrees): aim half a degree inside the wanted one.
    const double t = (180.0 - angleDegrees + 0.5) * 3.141592653589793 / 180.0;
    // For 90 degrees t is 90.5, which truncates to 90, and 180 - 90 is the angle asked for. The
    // radius only has to keep the pointer well away from the centre, as just the direction counts.
    const double radius = r.height();
    const QPointF c = picture->rotationCentre();
    const QPointF target = picture->mapToScene(c + QPointF(radius * std::sin(t), radius * std::cos(t)));
    QGraphicsScene *s = scene();
    // Grown pictures cover each other's grips; the one being turned is lifted for the drag only
    // (equal z values stack by insertion again afterwards).
    const qreal z = picture->zValue();
    picture->setZValue(z + 1);
    // The pointer first arrives at the grip with no button down, as a real one would before it
    // presses.
    sendSceneMouse(s, QEvent::GraphicsSceneMouseMove, grip, Qt::NoButton, Qt::NoButton, grip);
    sendSceneMouse(s, QEvent::GraphicsSceneMousePress, grip, Qt::LeftButton, Qt::LeftButton, grip);
    // Four equal steps on a straight line; the last one, i = 4, lands on the target.
    for (int i = 1; i <= 4; ++i) {
        const QPointF p = grip + (target - grip) * (i / 4.0);
        sendSceneMouse(s, QEvent::GraphicsSceneMouseMove, p, Qt::NoButton, Qt::LeftButton, grip);
    }
    sendSceneMouse(s, QEvent::GraphicsSceneMouseRelease, target, Qt::LeftButton, Qt::NoButton, grip);
    picture->setZValue(z);
    // The wanted angle is brought into 0 to 359 first, so -90 is compared as 270.
    return int(std::lround(picture->angle())) == ((angleDegrees % 360) + 360) % 360;
}

void BenchWorkspace::beginMove(PictureGraphicItem *picture)
{
    d->movePress = picture->mapToScene(picture->rect().center());
    sendSceneMouse(scene(), QEvent::GraphicsSceneMousePress, d->movePress, Qt::LeftButton, Qt::LeftButton,
                   d->movePress);
}

void BenchWorkspace::moveStep(const QPointF &offset)
{
    // The offset counts from the press, not from the last step: (10, 0) sent twice leaves the
    // pointer 10 units away, not 20.
    sendSceneMouse(scene(), QEvent::GraphicsSceneMouseMove, d->movePress + offset, Qt::NoButton,
                   Qt::LeftButton, d->movePress);
}

void BenchWorkspace::endMove()
{
    sendSceneMouse(scene(), QEvent::GraphicsSceneMouseRelease, d->movePress, Qt::LeftButton, Qt::NoButton,
                   d->movePress);
}

void BenchWorkspace::doubleClick(const QPointF &scenePos)
{
    QGraphicsScene *s = scene();
    sendSceneMouse(s, QEvent::GraphicsSceneMousePress, scenePos, Qt::LeftButton, Qt::LeftButton, scenePos);
    sendSceneMouse(s, QEvent::GraphicsSceneMouseRelease, scenePos, Qt::LeftButton, Qt::NoButton, scenePos);
    sendSceneMouse(s, QEvent::GraphicsSceneMouseDoubleClick, scenePos, Qt::LeftButton, Qt::LeftButton,
                   scenePos);
    sendSceneMouse(s, QEvent::GraphicsSceneMouseRelease, scenePos, Qt::LeftButton, Qt::NoButton, scenePos);
    QCoreApplication::processEvents();
}

void BenchWorkspace::zoom(int notches)
{
    QWidget *viewport = d->view->viewport();
    const QPoint centre(viewport->width() / 2, viewport->height() / 2);
    for (int i = 0; i < std::abs(notches); ++i) {
        // One event per notch, with 120 as the angle of a usual wheel notch and Ctrl held down.
        QWheelEvent event(QPointF(centre), QPointF(viewport->mapToGlobal(centre)), QPoint(),
                          QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    // Handles the updates that the zoom queued, so that they do not fall into the next timed step.
    QCoreApplication::processEvents();
}

QPointF BenchWorkspace::centre() const
{
    return d->view->mapToScene(d->view->viewport()->rect().center());
}

void BenchWorkspace::centreOn(const QPointF &scenePos)
{
    d->view->centerOn(scenePos);
    // Other things may lie under the remembered pixels after scrolling, so the next hover or drag
    // step searches again.
    d->hoverPixel = QPoint(-1, -1);
    d->dragPixel = QPoint(-1, -1);
    QCoreApplication::processEvents();
}

double BenchWorkspace::renderViewport(QImage &target)
{
    const qint64 t0 = BenchProcess::monotonicNs();
    // render() paints directly into the image and returns when done, so no event loop or paint
    // count is needed.
    d->view->viewport()->render(&target);
    return (BenchProcess::monotonicNs() - t0) / 1e6;
}

double BenchWorkspace::hoverStep()
{
    if (d->hoverPixel.x() < 0)
        d->hoverPixel = d->findHoverPixel();
    if (d->hoverPixel.x() < 0)
        return -1;
    // Repaints still waiting are dealt with first; otherwise one of them could be taken for the
    // answer to this move.
    QCoreApplication::processEvents();
    // Each step goes to the other pixel, so the pointer has really moved.
    d->hoverFlip = !d->hoverFlip;
    const QPoint pixel = d->hoverPixel + QPoint(d->hoverFlip ? 1 : 0, 0);
    QWidget *viewport = d->view->viewport();
    // Read before the event is sent, so a paint that happens during the sending counts too.
    const int before = d->paints.count;
    const qint64 t0 = BenchProcess::monotonicNs();
    QMouseEvent event(QEvent::MouseMove, QPointF(pixel), QPointF(viewport->mapToGlobal(pixel)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
    if (!d->waitForPaintAfter(before))
        return -1;
    return (BenchProcess::monotonicNs() - t0) / 1e6;
}

double BenchWorkspace::dragStep()
{
    if (d->dragPixel.x() < 0)
        d->dragPixel = d->findDragPixel();
    if (d->dragPixel.x() < 0) {
        d->problem = QStringLiteral("no pixel where a press drags a picture");
        return -1;
    }
    QWidget *viewport = d->view->viewport();
    // Only the first step of a drag presses. Later ones go on with the button held, until
    // endDrag().
    if (!d->dragging) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(d->dragPixel),
                          QPointF(viewport->mapToGlobal(d->dragPixel)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        d->dragging = true;
        d->dragFlip = false;
        // The scene's mouse grabber is the item that accepted the press. It is null if none did,
        // and the cast gives null if it is not a picture.
        d->dragged = dynamic_cast<PictureGraphicItem *>(scene()->mouseGrabberItem());
    }
    if (!d->dragged) {
        d->problem = QStringLiteral("the drag's press took no picture");
        return -1;
    }
    QCoreApplication::processEvents();
    d->dragFlip = !d->dragFlip;
    const QPoint pixel = d->dragPixel + QPoint(d->dragFlip ? 3 : 0, 0);
    // Kept to prove afterwards that the step moved the picture and did not just cause some
    // repaint.
    const QPointF before = d->dragged->pos();
    const int paintsBefore = d->paints.count;
    const qint64 t0 = BenchProcess::monotonicNs();
    QMouseEvent event(QEvent::MouseMove, QPointF(pixel), QPointF(viewport->mapToGlobal(pixel)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
    if (!d->waitForPaintAfter(paintsBefore)) {
        d->problem = QStringLiteral("a frame did not paint");
        return -1;
    }
    // Taken before the check below, which is not part of the frame.
    const double ms = (BenchProcess::monotonicNs() - t0) / 1e6;
    // A step that moved nothing would time a repaint of nothing.
    if (d->dragged->pos() == before) {
        d->problem = QStringLiteral("the drag did not move the picture");
        return -1;
    }
    return ms;
}

void BenchWorkspace::endDrag()
{
    if (!d->dragging)
        return;
    QWidget *viewport = d->view->viewport();
    // The same pixel as the last step's, worked out from dragFlip, so the release adds no movement
    // of its own.
    const QPoint pixel = d->dragPixel + QPoint(d->dragFlip ? 3 : 0, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pixel), QPointF(viewport->mapToGlobal(pixel)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    // With this cleared, the next dragStep() starts a new drag with its own press.
    d->dragging = false;
    d->dragged = nullptr;
    QCoreApplication::processEvents();
}

QString BenchWorkspace::takeProblem()
{
    return std::exchange(d->problem, QString());
}
