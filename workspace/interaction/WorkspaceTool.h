#pragma once

#include "workspace/session/Measurement.h"
#include "workspace/session/WorkspaceSession.h"

#include <QList>
#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

class CrosshairMark;
class ElementsGraphicsView;
class MarkLayer;
class PictureGraphicItem;
class PreviewOverlay;
class QAction;
class QGraphicsScene;
class QKeyEvent;
class QMenu;
class StatusLine;

// Turns the pointer and the keys in the workspace into session calls: picks on pictures and on
// the reference line, left-button drags (one undo step each, Esc puts them back), the arrow keys'
// nudges and Tab's selection, the keyboard's crosshair and its picks, the wheel on a picture, the
// preview after P1, and whether the loupe is wanted. It is the one place where a scene point
// becomes a pick: pictureAt(). It watches the scene and the view as an event filter and draws
// through the mark layer, the preview and the crosshair.
class WorkspaceTool : public QObject
{
    Q_OBJECT

public:
    // What it works on; the frame owns every part.
    struct Parts
    {
        WorkspaceSession *session = nullptr;
        MarkLayer *marks = nullptr;
        PreviewOverlay *preview = nullptr;
        StatusLine *status = nullptr;
        ElementsGraphicsView *view = nullptr;
        QGraphicsScene *scene = nullptr;
        const QList<PictureGraphicItem *> *pictures = nullptr; // load order
        QAction *cancelDragAction = nullptr; // Esc, enabled while a drag is open
        QAction *remeasureAction = nullptr;
        QMenu *menu = nullptr; // the workspace's own menu
        std::function<QPointF(QPointF)> toGrid; // scene to workspace coordinates
    };

    WorkspaceTool(const Parts &parts, QObject *parent = nullptr);
    ~WorkspaceTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The topmost picture under the scene point, as its load index; -1 when there is none.
    int pictureAt(const QPointF &scenePos) const;
    // A double click a picture reported, in its item coordinates.
    void pickOnPicture(PictureGraphicItem *picture, QPointF pt);
    void wheelOnPicture(PictureGraphicItem *picture, int step);
    void cancelDrag();
    // Ctrl+Z and its kin: during a drag they cancel the drag only, as Esc does; with nothing to
    // undo the status line says so.
    void undo();
    void redo();
    void remeasure();
    // Takes what the items show into the session (they move themselves while dragged, and may be
    // placed from outside); every edit starts with it, as does a save.
    void absorbScene();
    // Grows the scene past every picture's grip and the ring drawn there while hovered, so that
    // the grips of the top row show and the view pans above them; a view at an edge stays at it.
    void reachPastPictures();
    // The view's zoom changed: a screen pixel spans another distance, the warning follows.
    void zoomChanged();
    // A reopened measurement under review: picks, nudges, drags and 重新测量 are refused (the marks
    // take no press) until it is unlocked for a revision.
    void setReviewLocked(bool locked);
    bool isReviewLocked() const;
    // The ratio (or its refusal) of a restored measurement, in the status line and the large tip.
    void announceRestored();

signals:
    // The first landmark is about to be placed: the owner asks for the lock.
    void firstPick();
    void largeTip(const QString &text);

private:
    void pick(int picture, QPointF scenePos);
    void sessionChanged(WorkspaceSession::Parts parts);
    void historyMoved(bool undone, const QString &text);
    void handleDoubleClicked(QPointF centre);
    void lineDoubleClicked(QPointF scenePos);
    void beginDrag();
    void finishDrag();
    // The ratio or the refusal of a measurement after P2, in the status line (and the large tip).
    void announce(bool largeTip);
    // toStatus: the status line's warning too, not only the note beside P3.
    void showWarning(const std::optional<Measurement::Crossing> &crossing, bool toStatus = true);
    double sceneUnitsPerPixel() const;
    void updatePreview(const QPointF &scenePos);
    // The geometry changed under a shown preview: it is drawn again for the same spot.
    void refreshPreview();
    void hidePreview();
    void select(const WorkspaceSession::Target &target);
    void cycleSelection(int direction);
    bool nudge(int key, Qt::KeyboardModifiers modifiers);
    // The keyboard's crosshair (scene coordinates): shown by the arrows while a pick is awaited
    // and nothing is chosen; Enter or Space there does what a double click there does.
    bool isCrosshairShown() const;
    // An arrow key's step in scene units (none for another key).
    QPointF keyStep(int key, Qt::KeyboardModifiers modifiers) const;
    bool crosshairWanted() const;
    void moveCrosshair(int key, Qt::KeyboardModifiers modifiers);
    void hideCrosshair();
    void pickAtCrosshair();
    // The Menu key and Shift+F10: the right button's menu at the crosshair or the view's middle.
    void openMenuByKeys();
    void endKeyboardMoves();
    void updateLoupe();
    bool viewKeyPress(QKeyEvent *event);

    Parts m;
    // Made when first shown; the scene owns it.
    CrosshairMark *crosshair = nullptr;
    // While the view scrolls after the crosshair: the pointer's replayed move is not the user's.
    bool scrollingForKeys = false;
    // The loupe is on the keyboard-moved item until the pointer moves or other input comes; an
    // undo or redo leaves it on the item.
    bool keyboardFocus = false;
    bool reviewLocked = false;
    // Says that the review refuses an edit; true when it does.
    bool refusedForReview();
    QPointF pointerScenePos;
    // Whether a preview was shown when an undo or redo put a state back: it is drawn again after.
    bool previewBeforeRestore = false;
};
