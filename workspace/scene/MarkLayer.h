#pragma once

#include "workspace/session/WorkspaceSession.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <array>

class LineItem;
class PictureGraphicItem;
class PointItem;
class QGraphicsItem;
class QGraphicsPathItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class SelectCircleItem;

// The marks of a measurement in the workspace scene, drawn from a session state: a handle per
// landmark, the reference line and the segment P1P2, the points P1 to P3, the amber note naming
// what a warning is about, and the ring around the selected handle or point. The scene owns the
// items; the layer makes, moves, hides and retires them, and says what the user did to them in
// scene coordinates.
class MarkLayer : public QObject
{
    Q_OBJECT

public:
    using Target = WorkspaceSession::Target;

    explicit MarkLayer(QGraphicsScene *scene, QObject *parent = nullptr);
    ~MarkLayer() override;

    // Makes the items show the session's marks.
    void sync(const WorkspaceSession &session);
    // The landmark of this picture is picked again: the next sync gives it a new handle.
    void retireHandle(int picture);
    // What the handles and lines show of what they move themselves, with the pictures' geometry.
    WorkspaceSession::Reading reading(const QList<PictureGraphicItem *> &pictures) const;

    // The amber note beside P3 (or the provisional P3); hidden when there is nothing to note.
    void showNote(const QStringList &notes, QPointF p3);
    void hideNote();

    // The handle or point the arrow keys move. True when the selection changed.
    bool select(const Target &target);
    Target selection() const;
    QGraphicsItem *itemOf(const Target &target) const;
    // Handles in the landmarks' order, then P1, then P2: the order Tab goes through.
    QList<Target> selectable() const;
    void updateSelectionRing();
    // Whether the handles and points take presses (a drag, a rim resize); not while reviewed.
    void setItemsEnabled(bool enabled);

    // What an item under the mouse is, for the name of a drag and for the selection it gives.
    bool isMark(const QGraphicsItem *item) const;
    Target targetOf(const QGraphicsItem *item) const;

    static void restore(PictureGraphicItem *item, const WorkspaceSession::Geometry &g);
    static void restore(LineItem *item, const WorkspaceSession::Geometry &g);
    static WorkspaceSession::Geometry geometryOf(const PictureGraphicItem *item);
    static WorkspaceSession::Geometry geometryOf(const LineItem *item);

signals:
    // Scene coordinates.
    void handleDoubleClicked(QPointF centre);
    void handleMoved(int picture, QPointF pos);
    void pointMoved(int which, QPointF pos);
    void referenceLineDoubleClicked(QPointF scenePos);

private:
    template<typename T> void retire(T *item);
    LineItem *makeLine();
    void placeLine(LineItem *&item, const std::optional<WorkspaceSession::Line> &line, bool connectClicks);

    QGraphicsScene *m_scene;
    QMap<int, SelectCircleItem *> m_handles; // by picture load index
    LineItem *m_referenceLine = nullptr;
    LineItem *m_segment = nullptr;
    std::array<PointItem *, 3> m_points {}; // P1, P2, P3
    QGraphicsSimpleTextItem *m_note = nullptr;
    QGraphicsPathItem *m_ring = nullptr;
    Target m_selected;
    // Items taken off the scene: deleted on the event loop or with the layer.
    QList<QPointer<QObject>> m_retired;
};
