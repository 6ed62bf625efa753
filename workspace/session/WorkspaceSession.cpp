/*
 * Keeps the measurement, the picture layout and the two laid lines, and makes the user's edits
 * undoable. Such an edit takes a snapshot, changes the model or a picture, lets settleLines()
 * bring the lines in step with a changed measurement, emits changed() and hands the earlier
 * snapshot to push(), which drops it when nothing differs. Undo and redo come back through
 * historyMove(), which puts a stored snapshot in place. A drag holds its first snapshot until the
 * release, and nudges of one burst share a number by which their steps merge.
 */
#include "workspace/session/WorkspaceSession.h"

#include "workspace/basics/GeometryHelpers.h"
#include "workspace/session/WorkspaceStep.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
// The context has to match the one in the QT_TRANSLATE_NOOP marks letter for letter, odd spelling
// included; otherwise no translation is found and the source text shows.
QString frameText(const char *text)
{
    // The step names are the workspace's own texts, in its translation context.
    return QCoreApplication::translate("OpertaionFrame", text);
}

WorkspaceSession::Geometry geometryOf(const LaidLine &line)
{
    return {line.pos, line.rect, line.angle, line.centre};
}
} // namespace

class WorkspaceSessionPrivate
{
public:
    using State = Measurement::State;

    explicit WorkspaceSessionPrivate(WorkspaceSession *owner)
        : q(owner)
    {
    }

    // Has to run after a change to the measurement and before push(), whose snapshot takes in the
    // lines.
    void settleLines();
    // Lays line between from and to when it is new or its ends moved; drawn only with a direction.
    static void lay(std::optional<WorkspaceSession::Line> &line, const QPointF &from, const QPointF &to);
    void restore(const WorkspaceSnapshot &snapshot);
    void push(WorkspaceStep::Kind kind, int target, const QString &text, const WorkspaceSnapshot &before);
    void historyMove(const WorkspaceSnapshot &snapshot, bool undone, const QString &text);

    WorkspaceSession *q;
    std::vector<WorkspaceSession::Picture> pictures;
    Measurement model;
    std::optional<WorkspaceSession::Line> referenceLine;
    std::optional<WorkspaceSession::Line> segment;
    QUndoStack undoStack;

    bool dragging = false;
    WorkspaceSnapshot dragBefore;

    // Nudges of one target with no other input between share a burst number: one undo step.
    int nudgeBurst = 0;
    bool nudgeBurstOpen = false;
    WorkspaceSession::Target nudgeTarget;
    bool pushingNudge = false; // any other move of the undo stack ends the burst
};

void WorkspaceSessionPrivate::lay(std::optional<WorkspaceSession::Line> &line, const QPointF &from,
                                  const QPointF &to)
{
    // QPointF's own comparison, as the ends have always been compared: a move below its fuzz
    // leaves the line where it is.
    if (line && line->from == from && line->to == to)
        return;
    if (!line)
        line = WorkspaceSession::Line();
    // The ends are noted even when they coincide, so the next call compares against this spot,
    // while the geometry stays the last one laid.
    line->from = from;
    line->to = to;
    const std::optional<LaidLine> laid = laidLine(from, to);
    // While the ends coincide there is no line to draw; it returns when they part.
    line->visible = bool(laid);
    if (laid)
        line->geometry = geometryOf(*laid);
}

void WorkspaceSessionPrivate::settleLines()
{
    const State state = model.state();
    const QMap<int, Measurement::Landmark> &landmarks = model.landmarks();
    // Takes in LineLaid and the states declared after it. QMap sorts by key, so the line runs from
    // the lowest key to the highest: landmarks under 2 and 0 give a line from 0 to 2, whichever
    // was picked first.
    if (state >= State::LineLaid)
        lay(referenceLine, landmarks.first().pos, landmarks.last().pos);
    else
        referenceLine.reset();

    // The segment is laid once P1 and P2 lie apart and hidden while they coincide again.
    const std::optional<Measurement::Point> p1 = model.p1();
    const std::optional<Measurement::Point> p2 = model.p2();
    if (!p2) {
        segment.reset();
    } else if (segmentHasDirection(p1->pos, p2->pos)) {
        lay(segment, p1->pos, p2->pos);
        // lay() returns early when the ends are back where it last laid them, so visibility is set
        // here: P2 moved onto P1 hides the segment without touching from and to, and P2 moved back
        // to its old spot needs only this line to show it again.
        segment->visible = true;
    } else if (segment) {
        segment->visible = false;
    }
}

void WorkspaceSessionPrivate::restore(const WorkspaceSnapshot &snapshot)
{
    model = snapshot.measurement;
    // A step taken with two pictures loaded holds two geometries; with three loaded now, index 2
    // is left alone.
    for (int i = 0; i < int(pictures.size()) && i < snapshot.pictures.size(); ++i)
        pictures[i].geometry = snapshot.pictures.at(i);
    // Comes before the geometries below: it creates or drops the lines and notes their ends, so a
    // later settleLines() finds the ends unmoved and keeps the restored geometry instead of laying
    // the line afresh.
    settleLines();
    if (referenceLine && snapshot.referenceLine)
        referenceLine->geometry = *snapshot.referenceLine;
    if (segment && snapshot.segment)
        segment->geometry = *snapshot.segment;
}

void WorkspaceSessionPrivate::push(WorkspaceStep::Kind kind, int target, const QString &text,
                                   const WorkspaceSnapshot &before)
{
    const WorkspaceSnapshot after = q->snapshot();
    if (after == before)
        return;
    // The stack owns the step and calls its redo() at once, which the step swallows the first
    // time. The callback holds this object's pointer, so no step may outlive it.
    undoStack.push(new WorkspaceStep(kind, target, text, before, after,
                                     [this](const WorkspaceSnapshot &s, bool undone, const QString &name) {
                                         historyMove(s, undone, name);
                                     }));
    // A pick inside a double click is its own step; the drag it is part of starts after it.
    if (dragging)
        dragBefore = after;
}

void WorkspaceSessionPrivate::historyMove(const WorkspaceSnapshot &snapshot, bool undone, const QString &text)
{
    nudgeBurstOpen = false;
    // Whoever moves the stack, a drag under way is over first: what it moved goes back (a picture
    // the step holds no geometry for stays as it was at the press).
    if (dragging) {
        // Cleared before the signals go out, so a commitDrag() or cancelDrag() called in answer to
        // them returns at once.
        dragging = false;
        restore(dragBefore);
        emit q->dragAborted();
    }
    restore(snapshot);
    emit q->changed(WorkspaceSession::Layout | WorkspaceSession::Marks);
    emit q->historyMoved(undone, text);
}

WorkspaceSession::WorkspaceSession(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<WorkspaceSessionPrivate>(this))
{
    qRegisterMetaType<WorkspaceSession::Parts>();
    // The stack reports its index on push, undo and redo. Without the pushingNudge check a nudge's
    // own push would end its burst, and the next nudge would become a separate step.
    connect(&d->undoStack, &QUndoStack::indexChanged, this, [this]() {
        if (!d->pushingNudge)
            d->nudgeBurstOpen = false;
    });
}

WorkspaceSession::~WorkspaceSession()
{
    // The steps call back into the session; they go while it is whole.
    d->undoStack.clear();
}

const std::vector<WorkspaceSession::Picture> &WorkspaceSession::pictures() const
{
    return d->pictures;
}

const Measurement &WorkspaceSession::measurement() const
{
    return d->model;
}

const std::optional<WorkspaceSession::Line> &WorkspaceSession::referenceLine() const
{
    return d->referenceLine;
}

const std::optional<WorkspaceSession::Line> &WorkspaceSession::segment() const
{
    return d->segment;
}

QUndoStack *WorkspaceSession::undoStack()
{
    return &d->undoStack;
}

// Whether a line is visible is not recorded; restore() has settleLines() work it out from the
// ends.
WorkspaceSnapshot WorkspaceSession::snapshot() const
{
    WorkspaceSnapshot s;
    s.measurement = d->model;
    for (const Picture &picture : d->pictures)
        s.pictures.append(picture.geometry);
    if (d->referenceLine)
        s.referenceLine = d->referenceLine->geometry;
    if (d->segment)
        s.segment = d->segment->geometry;
    return s;
}

bool WorkspaceSession::isDragging() const
{
    return d->dragging;
}

void WorkspaceSession::addPicture(const Picture &picture)
{
    d->pictures.push_back(picture);
    emit changed(Layout);
}

void WorkspaceSession::setDisplay(int picture, const DisplaySettings &display)
{
    if (picture >= 0 && picture < int(d->pictures.size()))
        d->pictures[picture].display = display;
}

void WorkspaceSession::restoreFromRecord(const Measurement &measurement)
{
    d->undoStack.clear();
    d->model = measurement;
    d->settleLines();
    emit changed(Layout | Marks);
}

void WorkspaceSession::clear()
{
    d->undoStack.clear();
    d->dragging = false;
    d->nudgeBurstOpen = false;
    d->pictures.clear();
    d->model = Measurement();
    d->settleLines();
    emit changed(Layout | Marks);
}

WorkspaceSession::Pick WorkspaceSession::classify(int picture, QPointF scenePos) const
{
    // Tested before the index, so an incomplete layout answers Refused even for a picture that
    // does not exist.
    if (int(d->pictures.size()) != PictureCount)
        return Pick::Refused;
    if (picture < 0 || picture >= int(d->pictures.size()) || !isFinite(scenePos))
        return Pick::Ignored;
    switch (d->model.state()) {
    case Measurement::State::NoLandmark:
    case Measurement::State::OneLandmark:
        return Pick::Landmark;
    case Measurement::State::LineLaid:
        return Pick::P1;
    case Measurement::State::P1Placed:
        return Pick::P2;
    // Two landmarks without a line end up here: picks are ignored until layReferenceLine()
    // succeeds.
    default:
        return Pick::Ignored;
    }
}

WorkspaceSession::Pick WorkspaceSession::pick(int picture, QPointF scenePos)
{
    const Pick kind = classify(picture, scenePos);
    if (kind == Pick::Refused || kind == Pick::Ignored)
        return kind;
    const WorkspaceSnapshot before = snapshot();
    if (kind == Pick::Landmark)
        d->model.placeLandmark(picture, scenePos);
    else
        d->model.placePoint(picture, scenePos);
    d->settleLines();
    emit changed(Marks);
    // kind was settled before the model changed; asking classify() again here would name the next
    // pick.
    const QString text = kind == Pick::Landmark
            ? frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "选取支点"))
            : (kind == Pick::P1 ? frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "选取P1"))
                                : frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "选取P2")));
    d->push(WorkspaceStep::Pick, -1, text, before);
    return kind;
}

WorkspaceSession::LineOutcome WorkspaceSession::layReferenceLine()
{
    if (d->model.state() != Measurement::State::TwoLandmarks)
        return LineOutcome::NotNow;
    const WorkspaceSnapshot before = snapshot();
    if (!d->model.layReferenceLine())
        return LineOutcome::Coincide;
    d->settleLines();
    emit changed(Marks);
    d->push(WorkspaceStep::Pick, -1, frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "绘制参考线")), before);
    return LineOutcome::Laid;
}

void WorkspaceSession::wheel(int picture, int step)
{
    if (picture < 0 || picture >= int(d->pictures.size()))
        return;
    const WorkspaceSnapshot before = snapshot();
    Geometry &g = d->pictures[picture].geometry;
    const WheelStep next = wheelStep(g.pos, g.rect.size(), step);
    g.pos = next.pos;
    // Only the size is carried over and the rectangle starts at the item's origin, so a new size
    // of 220 by 110 puts the centre at (110, 55).
    g.rect = QRectF(QPointF(0, 0), next.size);
    // The rotation centre goes to the new rectangle's centre, as an item's recentring puts it.
    g.centre = QPointF(g.rect.x() + g.rect.width() * 0.5, g.rect.y() + g.rect.height() * 0.5);
    emit changed(Layout);
    d->push(WorkspaceStep::Wheel, picture, frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "缩放影像")),
            before);
}

bool WorkspaceSession::remeasure()
{
    if (d->model.state() == Measurement::State::NoLandmark)
        return false;
    const WorkspaceSnapshot before = snapshot();
    d->model.clear();
    d->settleLines();
    emit changed(Marks);
    d->push(WorkspaceStep::Remeasure, -1, frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "重新测量")), before);
    return true;
}

bool WorkspaceSession::nudge(const Target &target, QPointF to, int picture)
{
    if (target.kind == Target::None || !isFinite(to))
        return false;
    // In a new session, moving P1 twice, then P2, then P1 again gives the burst numbers 1, 1, 2,
    // 3, which leaves three steps on the stack.
    if (!d->nudgeBurstOpen || target != d->nudgeTarget)
        ++d->nudgeBurst;
    d->nudgeBurstOpen = true;
    d->nudgeTarget = target;
    const WorkspaceSnapshot before = snapshot();
    const bool moved = target.kind == Target::Landmark
            ? d->model.moveLandmark(target.picture, to)
            : d->model.movePoint(target.kind == Target::P1 ? 0 : 1, to, picture);
    d->settleLines();
    emit changed(Marks);
    // The stack reports its index change before push() returns, so the flag needs to be up only
    // around this call.
    d->pushingNudge = true;
    d->push(WorkspaceStep::Nudge, d->nudgeBurst, frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "微调位置")),
            before);
    d->pushingNudge = false;
    return moved;
}

void WorkspaceSession::endNudgeBurst()
{
    d->nudgeBurstOpen = false;
}

void WorkspaceSession::beginDrag(const Reading &reading)
{
    // Absorbed before the snapshot, so that what the items already showed at the press does not
    // count as a move at the release.
    absorb(reading);
    d->dragBefore = snapshot();
    d->dragging = true;
}

void WorkspaceSession::moveLandmark(int picture, QPointF pos)
{
    d->model.moveLandmark(picture, pos);
    d->settleLines();
    emit changed(Marks);
}

void WorkspaceSession::movePoint(int which, QPointF pos, int picture)
{
    d->model.movePoint(which, pos, picture);
    d->settleLines();
    emit changed(Marks);
}

void WorkspaceSession::commitDrag(const QString &text, const Reading &reading)
{
    if (!d->dragging)
        return;
    d->dragging = false;
    // Picture and line moves made by the items reach the session through this reading, so it has
    // to come before push() compares the states.
    absorb(reading);
    d->push(WorkspaceStep::Drag, -1, text, d->dragBefore);
}

bool WorkspaceSession::cancelDrag(const Reading &reading)
{
    if (!d->dragging)
        return false;
    d->dragging = false;
    absorb(reading);
    // Compared after the reading, since a dragged picture may have moved only on the scene until
    // then.
    if (snapshot() == d->dragBefore)
        return false;
    d->restore(d->dragBefore);
    emit changed(Layout | Marks);
    return true;
}

// pick(), wheel() and nudge() do not call this themselves, so during a drag the caller takes the
// reading first. Lines get their geometry straight from the reading, without settleLines(),
// because a line dragged by its edges no longer follows from its ends.
void WorkspaceSession::absorb(const Reading &reading)
{
    for (auto it = reading.handles.cbegin(); it != reading.handles.cend(); ++it) {
        d->model.moveLandmark(it.key(), it->pos);
        d->model.setLandmarkDiameter(it.key(), it->diameter);
    }
    for (int i = 0; i < int(d->pictures.size()) && i < reading.pictures.size(); ++i)
        d->pictures[i].geometry = reading.pictures.at(i);
    if (d->referenceLine && reading.referenceLine)
        d->referenceLine->geometry = *reading.referenceLine;
    if (d->segment && reading.segment)
        d->segment->geometry = *reading.segment;
}
