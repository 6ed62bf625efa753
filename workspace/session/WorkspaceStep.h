#pragma once

#include "workspace/session/WorkspaceSnapshot.h"

#include <QUndoCommand>

#include <functional>

// One undo step of the workspace: the state before and after it, and the frame's way of putting
// a state back on the scene. Wheel steps on one picture that follow each other within
// MergeWindowMs are merged into one step, and so are the keyboard nudges of one burst.
class WorkspaceStep : public QUndoCommand
{
public:
    enum Kind { Pick = 1, Drag = 2, Wheel = 3, Remeasure = 4, Nudge = 5 };
    static constexpr qint64 MergeWindowMs = 500;
    // Puts a state back; undone tells an undo from a redo, text names the step.
    using Apply = std::function<void(const WorkspaceSnapshot &state, bool undone, const QString &text)>;

    // target: the picture a wheel step turned (load index); for a nudge, its burst's number (the
    // frame starts a new one on other input or another item); -1 for the other kinds. The state
    // after is already on the scene when the step is pushed, so the push's redo does nothing.
    WorkspaceStep(Kind kind, int target, const QString &text, WorkspaceSnapshot before,
                  WorkspaceSnapshot after, Apply apply);

    Kind kind() const;
    const WorkspaceSnapshot &before() const;
    const WorkspaceSnapshot &after() const;

    void undo() override;
    void redo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

    // Milliseconds of a steady clock; tests replace it to step over the merge window.
    static void setClockForTesting(std::function<qint64()> clock);

private:
    Kind m_kind;
    int m_target;
    qint64 m_time;
    bool m_pushed = false;
    WorkspaceSnapshot m_before;
    WorkspaceSnapshot m_after;
    Apply m_apply;
};
