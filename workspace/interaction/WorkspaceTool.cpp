/*
 * Turns scene events, key presses, menu triggers and the marks' signals into calls on the session,
 * and shows the session's answers on the scene, the status line and the loupe. Before a pick, a
 * wheel step, a drag or a new measurement, the positions on the scene are read into the session,
 * so that it works from what is visible. Changes come back through sessionChanged(), which places
 * pictures and marks again; historyMoved() and announce() then choose the text. The pointer's last
 * scene position is shared by the preview and the loupe, so it is stored before either is updated.
 */
#include "workspace/interaction/WorkspaceTool.h"

#include "items/LineItem.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/RotatableRect.h"
#include "items/SelectCircleItem.h"
#include "workspace/basics/GeometryHelpers.h"
#include "workspace/scene/MarkLayer.h"
#include "workspace/scene/PreviewOverlay.h"
#include "workspace/status/StatusLine.h"
#include "workspace/status/StatusTexts.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

namespace {
using State = Measurement::State;
using Target = WorkspaceSession::Target;

// Looks the text up at run time in the frame's translation context; callers mark their literals
// with QT_TRANSLATE_NOOP so that the translation tools still find them.
QString frameText(const char *text)
{
    return QCoreApplication::translate("OpertaionFrame", text);
}
} // namespace

WorkspaceTool::WorkspaceTool(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m(parts)
{
    connect(m.session, &WorkspaceSession::changed, this, &WorkspaceTool::sessionChanged);
    connect(m.session, &WorkspaceSession::historyMoved, this, &WorkspaceTool::historyMoved);
    // The session ended the drag by itself, so the item must let go of the mouse too, or it would
    // go on following the pointer.
    connect(m.session, &WorkspaceSession::dragAborted, this, [this]() {
        m.cancelDragAction->setEnabled(false);
        if (QGraphicsItem *grabber = m.scene->mouseGrabberItem())
            grabber->ungrabMouse();
    });
    connect(m.marks, &MarkLayer::handleDoubleClicked, this, &WorkspaceTool::handleDoubleClicked);
    connect(m.marks, &MarkLayer::referenceLineDoubleClicked, this, &WorkspaceTool::lineDoubleClicked);
    // Runs for each step of a moving handle: the model follows at once, and the ratio is updated
    // without the large tip.
    connect(m.marks, &MarkLayer::handleMoved, this, [this](int picture, QPointF pos) {
        m.session->moveLandmark(picture, pos);
        announce(false);
        refreshPreview();
    });
    connect(m.marks, &MarkLayer::pointMoved, this, [this](int which, QPointF pos) {
        m.session->movePoint(which, pos, pictureAt(pos));
        announce(false);
    });
    // A filter sees an event before the scene hands it to its items. At a press the positions can
    // therefore be read before anything moves, and at a release the item that held the mouse can
    // still be asked for.
    m.scene->installEventFilter(this);
    // Arrow keys and Tab reach the tool before the view scrolls or moves the focus on.
    m.view->installEventFilter(this);
}

WorkspaceTool::~WorkspaceTool() = default;

bool WorkspaceTool::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m.view && event->type() == QEvent::KeyPress)
        return viewKeyPress(static_cast<QKeyEvent *>(event));
    if (watched != m.scene)
        return false;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
    // Qt sends the second press of a double click as this event instead of a press, so it has to
    // open a drag as well.
    case QEvent::GraphicsSceneMouseDoubleClick:
        endKeyboardMoves();
        if (static_cast<QGraphicsSceneMouseEvent *>(event)->button() == Qt::LeftButton)
            beginDrag();
        break;
    case QEvent::GraphicsSceneMouseRelease:
        endKeyboardMoves();
        if (static_cast<QGraphicsSceneMouseEvent *>(event)->button() == Qt::LeftButton)
            finishDrag();
        pointerScenePos = static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos();
        // A picture moved by the drag may have left the preview's spot, or come under it.
        refreshPreview();
        updateLoupe();
        break;
    case QEvent::GraphicsSceneWheel:
        endKeyboardMoves();
        break;
    case QEvent::GraphicsSceneMouseMove: {
        auto *move = static_cast<QGraphicsSceneMouseEvent *>(event);
        // Only a real change of position ends the keyboard moves. Scrolling the view for the keys
        // also shifts the scene under a resting pointer, which scrollingForKeys keeps from
        // counting as a mouse move.
        if (move->scenePos() != pointerScenePos && !scrollingForKeys)
            endKeyboardMoves();
        pointerScenePos = move->scenePos();
        // With a button held the pointer is dragging something, so the preview does not follow it.
        if (move->buttons() == Qt::NoButton)
            updatePreview(move->scenePos());
        updateLoupe();
        break;
    }
    case QEvent::Leave: // the view tells the scene that the pointer left it
        hidePreview();
        m.status->withdrawPreview();
        break;
    case QEvent::GraphicsSceneContextMenu: {
        // Handles, lines and points have no menu of their own; over them the workspace's menu
        // opens, not that of the picture beneath, which would take the event otherwise.
        auto *menuEvent = static_cast<QGraphicsSceneContextMenuEvent *>(event);
        const QList<QGraphicsItem *> under = m.scene->items(menuEvent->scenePos());
        // The topmost item that accepts the right button decides: a mark opens the workspace's
        // menu and the event stops here, anything else gets the event as usual.
        for (QGraphicsItem *item : under) {
            if (!(item->acceptedMouseButtons() & Qt::RightButton))
                continue;
            if (m.marks->isMark(item)) {
                m.menu->popup(menuEvent->screenPos());
                return true;
            }
            break;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

int WorkspaceTool::pictureAt(const QPointF &scenePos) const
{
    // Topmost first; a picture holds the point only where it is drawn, not in the margin its
    // grown bounding rectangle adds for the grip and the edge strips.
    const QList<QGraphicsItem *> under = m.scene->items(scenePos);
    // A picture whose margin alone covers the point is passed over, so one lying beneath it can
    // still be found. The answer is an index into the pictures, or -1 when none is drawn there.
    for (QGraphicsItem *item : under) {
        auto *picture = dynamic_cast<PictureGraphicItem *>(item);
        if (picture && picture->drawnAreaContains(picture->mapFromScene(scenePos)))
            return m.pictures->indexOf(picture);
    }
    return -1;
}

void WorkspaceTool::setReviewLocked(bool locked)
{
    reviewLocked = locked;
    m.marks->setItemsEnabled(!locked);
    m.remeasureAction->setEnabled(!locked && m.session->measurement().state() != State::NoLandmark);
    // select() hides the crosshair only when it is given a mark, so clearing the selection has to
    // be followed by hiding it here.
    if (locked) {
        select({});
        hideCrosshair();
    }
}

bool WorkspaceTool::isReviewLocked() const
{
    return reviewLocked;
}

// True means the caller must stop, and the tip has been shown already. Callers with a further
// condition test it first, so that the tip appears only where something is really refused.
bool WorkspaceTool::refusedForReview()
{
    if (!reviewLocked)
        return false;
    m.status->tip(0, tr("重新打开的测量仅供查看：请先在右键菜单中点击“修改”"));
    return true;
}

void WorkspaceTool::announceRestored()
{
    const State state = m.session->measurement().state();
    if (state == State::Done || state == State::Closed)
        announce(true);
}

// pt is an offset from the picture's position along the scene's axes, not a point in the picture's
// rotated coordinates: for a picture at (100, 50), pt (20, 10) means the scene point (120, 60).
void WorkspaceTool::pickOnPicture(PictureGraphicItem *picture, QPointF pt)
{
    if (refusedForReview())
        return;
    if (m.pictures->size() != WorkspaceSession::PictureCount) {
        m.status->tip(0, StatusTexts::needThreePictures());
        return;
    }
    // The double click reached the picture whose grown bounding rectangle is topmost there; the
    // pick belongs to the picture drawn under the point, and off every picture it places nothing.
    const QPointF scenePos = picture->pos() + pt;
    pick(isFinite(scenePos) ? pictureAt(scenePos) : -1, scenePos);
}

void WorkspaceTool::pick(int picture, QPointF scenePos)
{
    // The kind is settled before anything is touched, so a refused or ignored pick leaves the
    // preview and the marks as they are.
    const WorkspaceSession::Pick kind = m.session->classify(picture, scenePos);
    if (kind == WorkspaceSession::Pick::Refused) {
        m.status->tip(0, StatusTexts::needThreePictures());
        return;
    }
    if (kind == WorkspaceSession::Pick::Ignored)
        return;
    // Emitted while the measurement still has no landmark, ahead of the pick itself.
    if (m.session->measurement().landmarks().isEmpty())
        emit firstPick();
    hidePreview();
    absorbScene();
    if (kind == WorkspaceSession::Pick::Landmark) {
        // Picked again, a picture's landmark gets a new handle; the old one leaves the scene.
        m.marks->retireHandle(picture);
        m.session->pick(picture, scenePos);
        select({Target::Landmark, picture});
        return;
    }
    // P1 and P2 belong to no single picture in the selection, hence the -1. P2 is the pick after
    // which there is a result or a refusal to announce.
    m.session->pick(picture, scenePos);
    select({kind == WorkspaceSession::Pick::P1 ? Target::P1 : Target::P2, -1});
    if (kind == WorkspaceSession::Pick::P2)
        announce(true);
}

void WorkspaceTool::handleDoubleClicked(QPointF centre)
{
    const QPointF grid = m.toGrid(centre);
    m.status->tip(1, StatusTexts::landmarkAt(m.session->measurement().landmarks().size(), grid));
    // The landmark's position is reported even on a locked measurement. The lock is asked about
    // only in the TwoLandmarks state, so a double click on a handle in another state brings no
    // refusal tip.
    if (m.session->measurement().state() == State::TwoLandmarks && refusedForReview())
        return;
    absorbScene();
    if (m.session->layReferenceLine() == WorkspaceSession::LineOutcome::Coincide)
        m.status->tip(0, StatusTexts::coincidentLandmarks());
}

// The line lies over the pictures and takes their double clicks, so the click is passed on to the
// picture drawn beneath, as the offset pickOnPicture() expects. Off every picture it does nothing.
void WorkspaceTool::lineDoubleClicked(QPointF scenePos)
{
    const int at = pictureAt(scenePos);
    if (at >= 0)
        pickOnPicture(m.pictures->at(at), scenePos - m.pictures->at(at)->pos());
}

// The scene is read in before the step, so that the session turns the wheel on the present
// geometry; the changed picture may then alter the preview and need a larger scene.
void WorkspaceTool::wheelOnPicture(PictureGraphicItem *picture, int step)
{
    absorbScene();
    m.session->wheel(m.pictures->indexOf(picture), step);
    refreshPreview();
    reachPastPictures();
}

void WorkspaceTool::sessionChanged(WorkspaceSession::Parts parts)
{
    // Exactly these two parts together are taken as a restore, in which pictures and marks are
    // both put back.
    const bool restored = parts == (WorkspaceSession::Layout | WorkspaceSession::Marks);
    if (restored) {
        // Noted before the preview is hidden, because historyMoved() needs it afterwards to decide
        // whether to show the preview again. That works only if changed arrives before
        // historyMoved.
        previewBeforeRestore = m.preview->isShown();
        hidePreview();
    }
    if (parts & WorkspaceSession::Layout) {
        const std::vector<WorkspaceSession::Picture> &layout = m.session->pictures();
        // Bounded by both lists, since the scene and the session's layout may differ in length.
        for (int i = 0; i < m.pictures->size() && i < int(layout.size()); ++i)
            MarkLayer::restore(m.pictures->at(i), layout.at(i).geometry);
    }
    if (parts & WorkspaceSession::Marks) {
        m.marks->sync(*m.session);
        const Measurement &model = m.session->measurement();
        if (model.state() != State::P1Placed)
            hidePreview();
        // The preview and the finished measurement share one note. While a preview is shown the
        // note is its own; otherwise the old one goes first, and the model's crossing, if it has
        // one, brings up a new one.
        if (!m.preview->isShown())
            m.marks->hideNote();
        const std::optional<Measurement::Crossing> crossing = model.crossing();
        if (crossing && !m.preview->isShown())
            showWarning(crossing);
        m.remeasureAction->setEnabled(!reviewLocked && model.state() != State::NoLandmark);
        m.marks->setItemsEnabled(!reviewLocked);
        m.marks->updateSelectionRing();
        if (!crosshairWanted())
            hideCrosshair();
        updateLoupe();
    }
    if (restored) {
        reachPastPictures();
        // A null rectangle asks Qt to repaint the whole scene.
        m.scene->update(QRectF());
    }
}

void WorkspaceTool::historyMoved(bool undone, const QString &text)
{
    // A loupe on the keyboard-moved item stays on it where the step puts it, or lets go with it.
    if (keyboardFocus) {
        if (QGraphicsItem *item = m.marks->itemOf(m.marks->selection()))
            m.view->loupe()->focusOn(item->pos());
        else
            endKeyboardMoves();
    }
    // A result or a refusal is worth more than the name of the step, so it takes the status line;
    // the step is named only in the other states.
    const State state = m.session->measurement().state();
    if (state == State::Done || state == State::Closed) {
        announce(false);
        return;
    }
    m.status->tip(1, StatusTexts::history(undone, text));
    showWarning(std::nullopt);
    // A preview shown before the step shows the geometry after it; the step's tip comes back
    // when the preview goes.
    if (previewBeforeRestore)
        updatePreview(m.preview->end());
}

// During a drag the key gives up the drag and leaves the history alone. The tip for an empty
// history can be reached because the twin of the undo action triggers this method too.
void WorkspaceTool::undo()
{
    if (m.session->isDragging())
        cancelDrag();
    else if (m.session->undoStack()->canUndo())
        m.session->undoStack()->undo();
    else
        m.status->tip(0, StatusTexts::nothingToUndo());
}

void WorkspaceTool::redo()
{
    if (m.session->isDragging())
        cancelDrag();
    else
        m.session->undoStack()->redo();
}

void WorkspaceTool::absorbScene()
{
    m.session->absorb(m.marks->reading(*m.pictures));
}

// The reading is taken before the press reaches any item, so it holds the positions the drag
// starts from.
void WorkspaceTool::beginDrag()
{
    // A release that never came (a window took the mouse) ends the drag before the new one.
    if (m.session->isDragging())
        finishDrag();
    m.session->beginDrag(m.marks->reading(*m.pictures));
    m.cancelDragAction->setEnabled(true);
}

// Called from the filter before the release is delivered, while the grabber is still known; its
// class gives the undo step its name, and a moved mark becomes the selected one. Without a grabber
// the general text stays.
void WorkspaceTool::finishDrag()
{
    if (!m.session->isDragging())
        return;
    m.cancelDragAction->setEnabled(false);
    QString text = frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "拖动"));
    if (QGraphicsItem *grabber = m.scene->mouseGrabberItem()) {
        if (dynamic_cast<PictureGraphicItem *>(grabber)) {
            text = frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "调整影像"));
        } else if (dynamic_cast<SelectCircleItem *>(grabber)) {
            text = frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "拖动支点"));
            select(m.marks->targetOf(grabber));
        } else if (dynamic_cast<PointItem *>(grabber)) {
            text = frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "拖动测量点"));
            // A PointItem need not be a mark of the layer; without a target the selection is left
            // as it was.
            const Target target = m.marks->targetOf(grabber);
            if (target.kind != Target::None)
                select(target);
        } else if (dynamic_cast<LineItem *>(grabber)) {
            text = frameText(QT_TRANSLATE_NOOP("OpertaionFrame", "调整线段"));
        }
    }
    m.session->commitDrag(text, m.marks->reading(*m.pictures));
    reachPastPictures();
}

void WorkspaceTool::reachPastPictures()
{
    // Starting from the present rectangle means the scene only grows: a picture moved back inward
    // does not shrink it, which would shift the view.
    QRectF reach = m.scene->sceneRect();
    for (const PictureGraphicItem *picture : qAsConst(*m.pictures)) {
        const RotatableRect &g = picture->geometry();
        // Item coordinates: the ring is 20 across, drawn with a 2-wide pen.
        const QPointF ring = g.gripMarkCentre();
        // The ring's radius of 10 and half the pen's width, 1, give 11 on each side of the centre,
        // so a square of 22.
        const QRectF r = picture->boundingRect() | g.zonePolygon(RotatableRect::Zone::Grip).boundingRect()
                | QRectF(ring - QPointF(11, 11), QSizeF(22, 22));
        reach |= picture->mapRectToScene(r);
    }
    if (!isFinite(reach) || reach == m.scene->sceneRect())
        return;
    QScrollBar *bars[] = {m.view->horizontalScrollBar(), m.view->verticalScrollBar()};
    bool atStart[2];
    // A larger scene moves the scroll bars' minimum. A bar resting at its start is kept there: at
    // value 0 with a minimum that goes from 0 to -50, it is set to -50, while a bar at 30 is not
    // touched.
    for (int i = 0; i < 2; ++i)
        atStart[i] = bars[i]->value() == bars[i]->minimum();
    m.scene->setSceneRect(reach);
    for (int i = 0; i < 2; ++i) {
        if (atStart[i])
            bars[i]->setValue(bars[i]->minimum());
    }
}

// Esc: everything back as it was at the press, and the item lets go of the mouse, so the moves
// and the release that follow reach nothing.
void WorkspaceTool::cancelDrag()
{
    if (!m.session->isDragging())
        return;
    m.cancelDragAction->setEnabled(false);
    // The item lets go before the session puts the positions back, so no late move can pull it
    // away from its restored place.
    if (QGraphicsItem *grabber = m.scene->mouseGrabberItem())
        grabber->ungrabMouse();
    if (!m.session->cancelDrag(m.marks->reading(*m.pictures)))
        return;
    announce(false);
    // The restore hid the preview; the pointer has not moved since, so it shows what a hover
    // there shows, or gives the status line back.
    updatePreview(pointerScenePos);
}

void WorkspaceTool::remeasure()
{
    endKeyboardMoves();
    cancelDrag();
    // Keyboard moves and an open drag have been ended above, whatever the lock says. The state is
    // tested first, so an empty measurement brings no refusal tip.
    if (m.session->measurement().state() != State::NoLandmark && refusedForReview())
        return;
    absorbScene();
    if (!m.session->remeasure())
        return;
    m.status->tip(1, StatusTexts::remeasured());
    showWarning(std::nullopt);
}

void WorkspaceTool::zoomChanged()
{
    // The note beside P3 follows the zoom; the status line's warning only while that line shows
    // the ratio it belongs to, not a later tip.
    if (const std::optional<Measurement::Crossing> crossing = m.session->measurement().crossing())
        showWarning(crossing, m.status->isRatioStanding() && !m.status->isPreviewShown());
}

// Speaks only in the Done and Closed states and is silent otherwise, so the drag handlers can call
// it at each step without checking.
void WorkspaceTool::announce(bool largeTip)
{
    const Measurement &model = m.session->measurement();
    if (model.state() == State::Done) {
        // Relies on the model having a crossing whenever it is Done.
        const std::optional<Measurement::Crossing> crossing = model.crossing();
        const QString text = StatusTexts::ratio(crossing->ratio);
        m.status->ratio(text);
        showWarning(crossing);
        // The parameter hides the signal of the same name, so this-> is needed to reach the
        // signal.
        if (largeTip)
            emit this->largeTip(text);
    } else if (model.state() == State::Closed) {
        m.status->tip(0, StatusTexts::refusal(model.refusal()));
        showWarning(std::nullopt);
    }
}

// At a zoom factor of 2 a pixel covers 0.5 scene units. The warnings are worked out with this
// value, which is why zoomChanged() has to make them again.
double WorkspaceTool::sceneUnitsPerPixel() const
{
    return 1.0 / m.view->zoomFactor();
}

// Without a crossing the note is hidden and the warning is emptied. With toStatus false the status
// line keeps the warning it has and only the note beside P3 changes.
void WorkspaceTool::showWarning(const std::optional<Measurement::Crossing> &crossing, bool toStatus)
{
    QStringList notes;
    const QString warning
            = crossing ? StatusTexts::warning(*crossing, sceneUnitsPerPixel(), &notes) : QString();
    if (crossing && !notes.isEmpty())
        m.marks->showNote(notes, crossing->p3);
    else
        m.marks->hideNote();
    if (toStatus)
        m.status->setWarning(warning);
}

void WorkspaceTool::updatePreview(const QPointF &scenePos)
{
    const Measurement &model = m.session->measurement();
    // A preview needs P1 placed and an end point drawn on a picture. If either is lacking, the
    // preview and its status text go together, so callers may pass any position, even one that is
    // not finite.
    if (model.state() != State::P1Placed || !isFinite(scenePos) || pictureAt(scenePos) < 0) {
        hidePreview();
        m.status->withdrawPreview();
        return;
    }
    const std::optional<Measurement::Crossing> crossing = model.preview(scenePos);
    m.preview->show(model.p1()->pos, scenePos,
                    crossing ? std::optional<QPointF>(crossing->p3) : std::nullopt);
    // The line to the end point stays visible without a crossing, but there is no ratio to show,
    // so an earlier note and status text are taken back.
    if (!crossing) {
        m.marks->hideNote();
        m.status->withdrawPreview();
        return;
    }
    QStringList notes;
    const QString warning = StatusTexts::warning(*crossing, sceneUnitsPerPixel(), &notes);
    m.status->showPreview(StatusTexts::preview(crossing->ratio), warning);
    m.marks->showNote(notes, crossing->p3);
}

// Works from the preview's own end point, not the pointer, so it can be called after any change of
// geometry; a picture that has left that point makes the preview disappear.
void WorkspaceTool::refreshPreview()
{
    if (m.preview->isShown())
        updatePreview(m.preview->end());
}

void WorkspaceTool::hidePreview()
{
    // With no preview shown, the note may belong to the finished measurement and must stay. The
    // status line is left to the callers, which withdraw its preview text where that is needed.
    if (!m.preview->isShown())
        return;
    m.preview->hide();
    m.marks->hideNote();
}

void WorkspaceTool::select(const Target &target)
{
    if (m.marks->select(target))
        m.session->endNudgeBurst();
    // A chosen mark takes the arrows from the crosshair.
    if (target.kind != Target::None)
        hideCrosshair();
}

void WorkspaceTool::updateLoupe()
{
    bool itemDrag = false;
    if (m.session->isDragging())
        itemDrag = m.marks->isMark(m.scene->mouseGrabberItem());
    const State state = m.session->measurement().state();
    // These are the states in which a double click on a picture places the next landmark or point.
    // TwoLandmarks is not among them, as the line is laid from a handle there.
    const bool awaitsPick = m.pictures->size() == WorkspaceSession::PictureCount
            && (state == State::NoLandmark || state == State::OneLandmark || state == State::LineLaid
                || state == State::P1Placed);
    // A dragged mark or a keyboard move wants the loupe wherever the pointer is; an awaited pick
    // wants it only over a drawn picture, judged by the stored pointer position.
    const bool wanted = itemDrag || keyboardFocus || (awaitsPick && pictureAt(pointerScenePos) >= 0);
    m.view->loupe()->setWanted(wanted);
}
