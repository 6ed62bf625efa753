/*
 * Stores the states before and after an edit and hands one of them to the apply callback on undo
 * or redo; mergeWith() lets a later step of the same kind replace the after state while the before
 * state stays, so one undo spans the whole run.
 */
#include "workspace/session/WorkspaceStep.h"

#include <QElapsedTimer>

namespace {
std::function<qint64()> &stepClock()
{
    static std::function<qint64()> c;
    return c;
}

qint64 now()
{
    if (stepClock())
        return stepClock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}
} // namespace

WorkspaceStep::WorkspaceStep(Kind kind, int target, const QString &text, WorkspaceSnapshot before,
                             WorkspaceSnapshot after, Apply apply)
    : m_kind(kind)
    , m_target(target)
    , m_time(now())
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_apply(std::move(apply))
{
    setText(text);
}

WorkspaceStep::Kind WorkspaceStep::kind() const
{
    return m_kind;
}

const WorkspaceSnapshot &WorkspaceStep::before() const
{
    return m_before;
}

const WorkspaceSnapshot &WorkspaceStep::after() const
{
    return m_after;
}

void WorkspaceStep::undo()
{
    m_apply(m_before, true, text());
}

void WorkspaceStep::redo()
{
    // QUndoStack::push() calls redo() while the state is already in place, so that first call is
    // swallowed.
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    m_apply(m_after, false, text());
}

int WorkspaceStep::id() const
{
    // The stack offers a merge only between equal ids other than -1.
    return m_kind == Wheel || m_kind == Nudge ? int(m_kind) : -1;
}

bool WorkspaceStep::mergeWith(const QUndoCommand *other)
{
    const auto *next = static_cast<const WorkspaceStep *>(other);
    if (m_kind == Nudge) {
        if (next->m_target != m_target)
            return false;
        m_after = next->m_after;
        return true;
    }
    // Wheel steps at 0, 400 and 800 ms merge, each gap being 400; one at 1301 comes 501 after the
    // last and starts anew.
    if (next->m_target != m_target || next->m_time - m_time > MergeWindowMs)
        return false;
    m_after = next->m_after;
    // The window runs from the latest step, so a steady turn stays one step.
    m_time = next->m_time;
    return true;
}

void WorkspaceStep::setClockForTesting(std::function<qint64()> c)
{
    stepClock() = std::move(c);
}
