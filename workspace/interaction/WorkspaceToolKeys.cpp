// The workspace tool's keys: Tab's choice of a handle or point, the arrows' nudges, and while a
// pick is awaited with nothing chosen the keyboard crosshair, which the arrows move and Enter or
// Space picks at; Esc puts the crosshair and the choice away, the Menu key opens the menu there.

#include "workspace/interaction/WorkspaceTool.h"

#include "items/PictureGraphicItem.h"
#include "workspace/basics/GeometryHelpers.h"
#include "workspace/scene/CrosshairMark.h"

#include "workspace/scene/CrosshairMark.h"
#include "workspace/scene/MarkLayer.h"
#include "workspace/status/StatusLine.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace {
using State = Measurement::State;
using Target = WorkspaceSession::Target;
} // namespace

void WorkspaceTool::cycleSelection(int direction)
{
    const QList<Target> list = m.marks->selectable();
    if (list.isEmpty())
        return;
    const int at = list.indexOf(m.marks->selection());
    const int next
            = at < 0 ? (direction > 0 ? 0 : list.size() - 1) : (at + direction + list.size()) % list.size();
    select(list.at(next));
    keyboardFocus = true;
    updateLoupe();
    if (QGraphicsItem *item = m.marks->itemOf(m.marks->selection()))
        m.view->loupe()->focusOn(item->pos());
}

bool WorkspaceTool::nudge(int key, Qt::KeyboardModifiers modifiers)
{
    const Target target = m.marks->selection();
    QGraphicsItem *item = m.marks->itemOf(target);
    if (!item || reviewLocked)
        return false;
    const QPointF to = item->pos() + keyStep(key, modifiers);
    if (!isFinite(to))
        return true;
    keyboardFocus = true;
    absorbScene();
    m.session->nudge(target, to, target.kind == Target::Landmark ? -1 : pictureAt(to));
    announce(false);
    refreshPreview();
    m.view->loupe()->focusOn(to);
    return true;
}

QPointF WorkspaceTool::keyStep(int key, Qt::KeyboardModifiers modifiers) const
{
    // One screen pixel at the zoom; one loupe pixel while the loupe is switched on (the keys put
    // it up beside what they move, so the first step counts it too); ten of either with Shift.
    const double step = sceneUnitsPerPixel() * (m.view->loupe()->isSwitchedOn() ? 0.25 : 1.0)
            * ((modifiers & Qt::ShiftModifier) ? 10.0 : 1.0);
    switch (key) {
    case Qt::Key_Left:
        return QPointF(-step, 0);
    case Qt::Key_Right:
        return QPointF(step, 0);
    case Qt::Key_Up:
        return QPointF(0, -step);
    case Qt::Key_Down:
        return QPointF(0, step);
    default:
        return QPointF();
    }
}

bool WorkspaceTool::crosshairWanted() const
{
    // Every state in which a double click places or lays something; two landmarks await one on a
    // handle, which the crosshair reaches too.
    const State state = m.session->measurement().state();
    return !reviewLocked && m.pictures->size() == WorkspaceSession::PictureCount && state != State::Done
            && state != State::Closed;
}

bool WorkspaceTool::isCrosshairShown() const
{
    return crosshair && crosshair->isVisible();
}

void WorkspaceTool::moveCrosshair(int key, Qt::KeyboardModifiers modifiers)
{
    // It comes back where it was while that spot is in sight, else in the middle of the view.
    const QRectF seen = m.view->mapToScene(m.view->viewport()->rect()).boundingRect();
    if (!crosshair) {
        crosshair = new CrosshairMark;
        crosshair->setVisible(false);
        crosshair->setPos(m.view->mapToScene(m.view->viewport()->rect().center()));
        m.scene->addItem(crosshair);
    }
    QPointF at = crosshair->pos();
    if (!crosshair->isVisible() && !seen.contains(at))
        at = m.view->mapToScene(m.view->viewport()->rect().center());
    const QPointF to = at + keyStep(key, modifiers);
    if (!isFinite(to))
        return;
    crosshair->setPos(to);
    crosshair->setVisible(true);
    {
        // The scroll makes the view send the resting pointer's last move to the scene again.
        const QScopedValueRollback<bool> scrolling(scrollingForKeys, true);
        m.view->ensureVisible(QRectF(to, QSizeF(0, 0)), 40, 40);
    }
    keyboardFocus = true;
    updateLoupe();
    m.view->loupe()->focusOn(to);
    // After P1 the crosshair shows what P2 there would give, as the pointer resting there does.
    updatePreview(to);
}

void WorkspaceTool::hideCrosshair()
{
    if (!isCrosshairShown())
        return;
    crosshair->setVisible(false);
    hidePreview();
    m.status->withdrawPreview();
}

void WorkspaceTool::pickAtCrosshair()
{
    const QPointF s = crosshair->pos();
    // What a double click at that scene point does: a handle drawn there takes it (its position
    // said, the reference line laid with two); anywhere else it is the pick on the picture drawn
    // under the point, the same call and point that pickOnPicture() makes of a double click.
    const QList<QGraphicsItem *> under = m.scene->items(s);
    for (QGraphicsItem *item : under) {
        if (!(item->acceptedMouseButtons() & Qt::LeftButton))
            continue;
        if (m.marks->targetOf(item).kind == Target::Landmark) {
            handleDoubleClicked(item->mapToScene(item->boundingRect().center()));
            return;
        }
        break;
    }
    const int at = pictureAt(s);
    if (at < 0)
        return;
    // What is placed is chosen, which puts the crosshair away: the arrows then move the new mark.
    PictureGraphicItem *picture = m.pictures->at(at);
    pickOnPicture(picture, s - picture->pos());
}

void WorkspaceTool::openMenuByKeys()
{
    // At the crosshair while it is shown, else in the middle of the view: the menu the pointer's
    // right button opens there (a picture's own, or the workspace's).
    QWidget *viewport = m.view->viewport();
    const QPoint at = isCrosshairShown() ? m.view->mapFromScene(crosshair->pos()) : viewport->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
}

void WorkspaceTool::endKeyboardMoves()
{
    m.session->endNudgeBurst();
    hideCrosshair();
    if (keyboardFocus) {
        keyboardFocus = false;
        m.view->loupe()->releaseFocus();
        updateLoupe();
    }
}

bool WorkspaceTool::viewKeyPress(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // With nothing to choose Tab is still the workspace's: the focus stays here.
        if (!m.marks->selectable().isEmpty())
            cycleSelection(event->key() == Qt::Key_Tab ? 1 : -1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m.marks->selection().kind != Target::None)
            return nudge(event->key(), event->modifiers());
        if (!crosshairWanted())
            return false;
        moveCrosshair(event->key(), event->modifiers());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (isCrosshairShown()) {
            pickAtCrosshair();
            return true;
        }
        // A chosen handle: Enter is the double click on it that lays the reference line.
        if (m.marks->selection().kind == Target::Landmark) {
            if (QGraphicsItem *handle = m.marks->itemOf(m.marks->selection()))
                handleDoubleClicked(handle->pos());
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // Reached only without a drag to cancel: the crosshair goes, else the choice, so that the
        // arrows move the crosshair next.
        if (isCrosshairShown()) {
            hideCrosshair();
        } else if (m.marks->selection().kind != Target::None) {
            select({});
        } else {
            return false;
        }
        endKeyboardMoves();
        return true;
    case Qt::Key_Menu:
        openMenuByKeys();
        return true;
    case Qt::Key_F10:
        if (event->modifiers() != Qt::ShiftModifier)
            break;
        openMenuByKeys();
        return true;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return false;
    default:
        break;
    }
    endKeyboardMoves();
    return false;
}
