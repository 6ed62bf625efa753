#pragma once

class QAction;
class QUndoStack;
class QWidget;
class WorkspaceMenu;
class WorkspaceTool;

// The history's keys: 撤销 (Ctrl+Z), 重做 (Ctrl+Shift+Z, Ctrl+Y) and 重新测量 (Ctrl+R), entries of
// the workspace's menu and of each picture's, and two without an entry: Esc while a drag is open,
// and an enabled twin of Ctrl+Z while 撤销 is disabled, so that the key is answered (one of the two
// holds the key at a time, so it is never ambiguous). Each is enabled when there is something to
// do. The actions belong to the owner widget, so their shortcuts work wherever the focus is in its
// window (not in the file dialog, a window of its own).
class HistoryActions
{
public:
    HistoryActions(QWidget *owner, WorkspaceMenu *menu);

    // Their triggers go to the tool; 撤销 and 重做 follow the stack.
    void connectTo(WorkspaceTool *tool, QUndoStack *history);

    QAction *const undo;
    QAction *const redo;
    QAction *const remeasure;
    QAction *const cancelDrag;

private:
    QAction *const nothingToUndo;
};
