/*
 * Builds the history actions and wires them to the tool and the undo stack. The constructor leaves
 * them in the state that fits an empty history; after connectTo() the stack's signals switch undo,
 * its twin and redo, while remeasure and cancelDrag only have their triggers connected here. The
 * stack signals changes alone, so connectTo() belongs before the first command is pushed.
 */
#include "workspace/interaction/HistoryActions.h"

#include "workspace/interaction/WorkspaceMenu.h"
#include "workspace/interaction/WorkspaceTool.h"

#include <QAction>
#include <QCoreApplication>
#include <QUndoStack>
#include <QWidget>

namespace {

// An action without text or menu entry; adding it to the owner is what makes its shortcut live.
QAction *keyOnly(QWidget *owner, const QKeySequence &key)
{
    auto *action = new QAction(owner);
    action->setShortcut(key);
    owner->addAction(action);
    return action;
}

} // namespace

// The texts keep the frame's own translation context: they are the workspace's.
HistoryActions::HistoryActions(QWidget *owner, WorkspaceMenu *menu)
    : undo(menu->add(WorkspaceMenu::Group::History, QCoreApplication::translate("OpertaionFrame", "撤销"),
                     {QKeySequence(Qt::CTRL | Qt::Key_Z)}, WorkspaceMenu::Reach::AlsoOnPictures))
    , redo(menu->add(WorkspaceMenu::Group::History, QCoreApplication::translate("OpertaionFrame", "重做"),
                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
                     WorkspaceMenu::Reach::AlsoOnPictures))
    , remeasure(menu->add(WorkspaceMenu::Group::History,
                          QCoreApplication::translate("OpertaionFrame", "重新测量"),
                          {QKeySequence(Qt::CTRL | Qt::Key_R)}, WorkspaceMenu::Reach::AlsoOnPictures))
    // Only while a drag is under way, so Esc is not taken from anything else.
    , cancelDrag(keyOnly(owner, QKeySequence(Qt::Key_Escape)))
    , nothingToUndo(keyOnly(owner, QKeySequence(Qt::CTRL | Qt::Key_Z)))
{
    // nothingToUndo is left out on purpose: it stays enabled, so Ctrl+Z is answered before the
    // first step exists.
    for (QAction *action : {undo, redo, remeasure, cancelDrag})
        action->setEnabled(false);
}

void HistoryActions::connectTo(WorkspaceTool *tool, QUndoStack *history)
{
    QObject::connect(undo, &QAction::triggered, tool, &WorkspaceTool::undo);
    QObject::connect(nothingToUndo, &QAction::triggered, tool, &WorkspaceTool::undo);
    QObject::connect(redo, &QAction::triggered, tool, &WorkspaceTool::redo);
    QObject::connect(remeasure, &QAction::triggered, tool, &WorkspaceTool::remeasure);
    QObject::connect(cancelDrag, &QAction::triggered, tool, &WorkspaceTool::cancelDrag);
    // The lambda holds the action itself, not this, so the connection does not depend on the
    // HistoryActions object staying alive.
    QAction *twin = nothingToUndo;
    // Both slots run within one emission of canUndoChanged, so no key press can fall between the
    // twin's switch and undo's.
    QObject::connect(history, &QUndoStack::canUndoChanged, twin,
                     [twin](bool canUndo) { twin->setEnabled(!canUndo); });
    QObject::connect(history, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    QObject::connect(history, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
}
