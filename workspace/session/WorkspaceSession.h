#pragma once

#include "workspace/basics/DisplaySettings.h"
#include "workspace/session/Measurement.h"
#include "workspace/session/WorkspaceSnapshot.h"

#include <QMap>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUndoStack>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

// The workspace as plain data, with no widget or scene item in it: the pictures' layout in one
// list, the measurement, the two lines laid through it, and the undo stack whose steps put this
// session back. Every edit is a call and ends with exactly one changed(); the scene side draws
// whatever the session then holds. Positions are scene coordinates; pictures are named by their
// load index (0, 1, 2).
//
// Items move themselves while the mouse drags them (a picture's edges, a handle's rim, a line's
// edges), so during a drag the scene is ahead of the session: beginDrag() and commitDrag() take a
// reading of what the items show, and so does any edit made while a drag is open (absorb()).
class WorkspaceSessionPrivate;

class WorkspaceSession : public QObject
{
    Q_OBJECT

public:
    using Geometry = WorkspaceSnapshot::ItemGeometry;

    // One picture of the layout.
    struct Picture
    {
        QString file; // absolute path
        QSize sourceSize; // source pixels
        Geometry geometry;
        DisplaySettings display;
        QSizeF pixelSpacing; // millimetres per source pixel; empty when the file gives none
        QString spacingTag;
    };

    // A line laid between two points: where it lies, whether it is drawn (not while its two ends
    // share one spot) and the ends it was last laid between, so that it is laid again only when
    // they move and a line's own geometry, restored by an undo, stays.
    struct Line
    {
        Geometry geometry;
        bool visible = true;
        QPointF from;
        QPointF to;
    };

    // What the scene items show of what they move themselves.
    struct Reading
    {
        QVector<Geometry> pictures; // by load index
        QMap<int, Measurement::Landmark> handles; // by picture: centre and diameter
        std::optional<Geometry> referenceLine;
        std::optional<Geometry> segment;
    };

    // The handle or point a nudge moves.
    struct Target
    {
        enum Kind { None, Landmark, P1, P2 };
        Kind kind = None;
        int picture = -1; // load index, for a landmark
        bool operator==(const Target &o) const { return kind == o.kind && picture == o.picture; }
        bool operator!=(const Target &o) const { return !(*this == o); }
    };

    enum class Pick { Refused, Ignored, Landmark, P1, P2 };
    enum class LineOutcome { NotNow, Coincide, Laid };

    static constexpr int PictureCount = 3;

    explicit WorkspaceSession(QObject *parent = nullptr);
    ~WorkspaceSession() override;

    const std::vector<Picture> &pictures() const;
    const Measurement &measurement() const;
    const std::optional<Line> &referenceLine() const;
    const std::optional<Line> &segment() const;
    QUndoStack *undoStack();
    // What an undo step restores.
    WorkspaceSnapshot snapshot() const;
    bool isDragging() const;

    // A loaded picture joins the layout; no undo step (its place is fixed). Steps taken before it
    // hold no geometry for it, so undoing them leaves it where it is.
    void addPicture(const Picture &picture);
    // Not an edit: how the picture is shown, which the save reads beside the layout. The file's
    // SHA-256 is taken at each save, from the file as it is then.
    void setDisplay(int picture, const DisplaySettings &display);

    // A saved row restored: the measurement as it was saved, on the pictures already in the layout
    // at their saved places, its lines laid from it; no undo step, and no history before it.
    void restoreFromRecord(const Measurement &measurement);
    // Back to an empty workspace: no picture, no measurement, no history (the next case of a
    // repeat series comes in after it).
    void clear();

    // What a pick on picture at scenePos would do, without doing it: Refused while the layout
    // does not hold three pictures, Ignored where the measurement takes no pick.
    Pick classify(int picture, QPointF scenePos) const;
    // A landmark (replacing that picture's own), P1 or P2, as classify() says; one undo step.
    Pick pick(int picture, QPointF scenePos);
    // The reference line through the two landmarks; one undo step when laid.
    LineOutcome layReferenceLine();
    // A wheel step on a picture: 10 % about its centre; steps on one picture in quick succession
    // are one undo step.
    void wheel(int picture, int step);
    // Every pick gone, back to no landmark; one undo step. False when there was nothing to clear.
    bool remeasure();
    // The target to `to`; picture is the one a point now lies on (-1 none). The nudges of one
    // burst (one target, nothing else between) are one undo step. False when nothing moved.
    bool nudge(const Target &target, QPointF to, int picture);
    void endNudgeBurst();

    // A left-button drag: the state at the press, the moves of a handle or point on the way
    // (no step), and one undo step at the release if anything moved.
    void beginDrag(const Reading &reading);
    void moveLandmark(int picture, QPointF pos);
    void movePoint(int which, QPointF pos, int picture);
    void commitDrag(const QString &text, const Reading &reading);
    // Everything back as it was at the press; false when nothing had moved (no changed()).
    bool cancelDrag(const Reading &reading);
    // What the items show, taken in while a drag is open; no changed().
    void absorb(const Reading &reading);

    // What an edit asks the scene to draw again: the pictures' layout, the marks (handles, lines,
    // points and what follows from them), or both.
    enum Part { Layout = 0x1, Marks = 0x2 };
    Q_DECLARE_FLAGS(Parts, Part)

signals:
    // Once per edit that changed what the scene must show. A drag's own moves of a picture or a
    // line, which the items made themselves, are taken in by a reading and not said again.
    void changed(WorkspaceSession::Parts parts);
    // After an undo or redo has put a state back (and changed() has said so).
    void historyMoved(bool undone, const QString &text);
    // An undo or redo came while a drag was open: the drag is over, the items let go.
    void dragAborted();

private:
    friend class WorkspaceSessionPrivate;
    std::unique_ptr<WorkspaceSessionPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WorkspaceSession::Parts)
Q_DECLARE_METATYPE(WorkspaceSession::Parts)
