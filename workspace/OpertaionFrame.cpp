#include "workspace/OpertaionFrame.h"

#include "items/BackImageQGraphics.h"
#include "items/ImageDecodeTask.h"
#include "items/LineItem.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "items/RotatableRect.h"
#include "items/SelectCircleItem.h"
#include "shell/LogWriter.h"
#include "workspace/basics/GeometryHelpers.h"
#include "workspace/dicomout/MeasurementDicom.h"
#include "workspace/pictures/ImageOpening.h"
#include "workspace/pictures/MedicalImageReader.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementPicture.h"
#include "workspace/record/MeasurementRecord.h"
#include "workspace/session/Measurement.h"
#include "workspace/session/WorkspaceStep.h"
#include "workspace/status/MeasurementWarnings.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QPen>
#include <QPointer>
#include <QPolygonF>
#include <QScrollBar>
#include <QUndoStack>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <system_error>

namespace {

// Shows the busy cursor for as long as it lives, whichever way the load ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

const QColor WarningColour(0xFF, 0xB0, 0x00);

// Who saved a measurement: the login name as the session gives it.
QString loginName()
{
    for (const char *name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty())
            return user;
    }
    return QString();
}

// Lower-case hex of the file's bytes as they are now; empty when they cannot be read.
QString sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

WorkspaceSnapshot::ItemGeometry geometryOf(const PictureGraphicItem *item)
{
    return {item->pos(), item->rect(), item->angle(), item->rotationCentre()};
}

WorkspaceSnapshot::ItemGeometry geometryOf(const LineItem *item)
{
    return {item->pos(), item->rect(), item->angle(), item->rotationCentre()};
}

} // namespace

class OpertaionFramePrivate : public QObject
{
public:
    using State = Measurement::State;

    explicit OpertaionFramePrivate(OpertaionFrame *owner);
    ~OpertaionFramePrivate() override;

    void slot_OnViewMousePressed(QPointF p);
    void slot_OnViewMouseMoved(QPointF p);
    void slot_OnViewMouseReleased(QPointF p);
    void slot_OnViewCurMousePos(QPointF p);
    void slot_OnImageWheel(PictureGraphicItem *item, int step);
    void slot_OnZoomChanged(double factor);

    void slot_OnSelectedPoint(PictureGraphicItem *picture, QPointF pt);
    void slot_OnHandleDoubleClicked(SelectCircleItem *handle, QPointF pt);
    void slot_OnHandleMoved(SelectCircleItem *handle);
    void slot_OnPointMoved(PointItem *point);
    void slot_OnLineDoubleClicked(LineItem *line, QPointF pt);

    bool eventFilter(QObject *watched, QEvent *event) override;
    // The dialog the path was chosen in goes while the file is read.
    void openImageFile(const QString &path, std::unique_ptr<QFileDialog> dialog);
    // What the load tip adds for a DICOM picture: its pixel spacing and source, its frames.
    static QString dicomNote(const PictureDetails &details);
    QPointF toWorkspace(const QPointF &scenePos) const;
    void tip(int code, const QString &text) { emit frame->signal_OnTipChanged(code, text); }

    static QString ratioText(double ratio)
    {
        return OpertaionFrame::tr("P1P3占P1P2的百分比为") + QString::number(ratio, 'f', 6);
    }
    static QString noCrossingText() { return MeasurementWarnings::refusal(Measurement::Refusal::NoCrossing); }
    static QString samePointText() { return MeasurementWarnings::refusal(Measurement::Refusal::SamePoint); }

    // The topmost picture under the scene point; -1 when there is none.
    int pictureAt(const QPointF &scenePos) const;
    // Grows the scene past every picture's grip and the ring drawn there while hovered, so that
    // the grips of the top row show and the view pans above them; a view at an edge stays at it.
    void reachPastPictures();

    // The model and the scene. capture() reads what the items show (a rim resize reports
    // nothing on the way) into the model and takes a snapshot; apply() puts one back.
    WorkspaceSnapshot capture();
    void apply(const WorkspaceSnapshot &snapshot);
    // Creates, moves, hides and retires the items so that they show the model.
    void syncItems();
    void pushStep(WorkspaceStep::Kind kind, int target, const QString &text, const WorkspaceSnapshot &before);
    // The ratio or the refusal of a measurement after P2, in the status line (and the large tip).
    void announce(bool largeTip);
    void showWarning(const std::optional<Measurement::Crossing> &crossing, const QPointF &p3,
                     bool toStatus = true);
    // The warning texts for the crossing at the current zoom; *notes (when given) gets the short
    // names the scene shows beside P3.
    QStringList warningTexts(const Measurement::Crossing &crossing, QStringList *notes = nullptr) const;
    // Everything a saved row holds, read off the model and the items now.
    MeasurementRecord record(const QDateTime &time) const;
    // What the save's tip adds when points of the row lie on no picture; empty when none does.
    static QString offPicturesNote(const MeasurementRecord &record);
    // The row's fields but for its time and its picture's name: equal for an unchanged measurement.
    static QStringList savedContent(MeasurementRecord record);
    double sceneUnitsPerPixel() const;

    void beginDrag();
    void finishDrag();
    void cancelDrag();
    void historyMove(const WorkspaceSnapshot &snapshot, bool undone, const QString &name);
    // Ctrl+Z and its kin: during a drag they cancel the drag only, as Esc does; with nothing to
    // undo they say so.
    void undoKey();
    void redoKey();
    void remeasure();

    void updatePreview(const QPointF &scenePos);
    // The geometry changed under a shown preview: it is drawn again for the same spot.
    void refreshPreview();
    void hidePreview();
    // Puts the last tip other than a preview's, with its warning, back in the status line.
    void withdrawPreviewTip();

    // The handle or point the arrow keys move: the one last placed or dragged, or chosen by Tab.
    struct Selection
    {
        enum Kind { None, Landmark, P1, P2 };
        Kind kind = None;
        int picture = -1; // load index, for a landmark
        bool operator==(const Selection &o) const { return kind == o.kind && picture == o.picture; }
        bool operator!=(const Selection &o) const { return !(*this == o); }
    };
    QGraphicsItem *itemOf(const Selection &s) const;
    // Handles in the landmarks' order, then P1, then P2: the order Tab goes through.
    QList<Selection> selectable() const;
    void select(const Selection &s);
    void cycleSelection(int direction);
    // One nudge of the selected item for an arrow key; false when there is nothing to move.
    bool nudge(int key, Qt::KeyboardModifiers modifiers);
    void endKeyboardMoves();
    void updateSelectionMarker();
    // Wanted while a pick is awaited with the pointer over a picture, while a handle, point or
    // line is dragged, and while the keyboard moves the selected item.
    void updateLoupe();
    bool viewKeyPress(QKeyEvent *event);

    template<typename T> void retire(T *item);
    PointItem *makePoint(const QString &label);
    // Lays line along the segment from b to a (scene coordinates) as a 1-wide rectangle; false,
    // with the line untouched, when the segment has no length or direction.
    static bool layLine(LineItem *line, const QPointF &b, const QPointF &a);
    static void restore(PictureGraphicItem *item, const WorkspaceSnapshot::ItemGeometry &g);
    static void restore(LineItem *item, const WorkspaceSnapshot::ItemGeometry &g);

    OpertaionFrame *frame;
    // Owned here rather than left to the end of the process, so the items go with the frame.
    std::unique_ptr<QGraphicsScene> scene;
    ElementsGraphicsView *view = nullptr;
    BackImageQGraphics *background = nullptr;
    QHBoxLayout *layout = nullptr;
    bool layersEditable = false;
    bool panning = false;
    double gridPitch = 35;
    QPointF viewCentre; // scene
    QPointF panAnchor; // viewport pixels
    QList<PictureGraphicItem *> images; // load order
    QStringList imageFiles; // absolute paths, load order
    QList<QPointF> imageOffsets; // relative to the background item's position
    QPointF originMark {52.9087, 59.8888}; // background image pixels
    QPointF endMark {2106.1087, 59.8888};

    Measurement model;
    QUndoStack undoStack;
    // The items that show the model; the scene owns them. Handles by picture load index.
    QMap<int, SelectCircleItem *> handles;
    LineItem *referenceLine = nullptr;
    LineItem *segment = nullptr;
    std::array<PointItem *, 3> points {}; // P1, P2, P3
    // The ends (scene) each line was last laid between; it is laid again only when they move,
    // so a line's own geometry, restored by an undo, stays.
    std::optional<std::pair<QPointF, QPointF>> referenceEnds;
    std::optional<std::pair<QPointF, QPointF>> segmentEnds;
    // Items taken off the scene by a pick or an undo: deleted on the event loop or with the frame.
    QList<QPointer<QObject>> retired;

    // A left-button press starts a drag; its release ends it with one undo step if anything moved.
    bool dragging = false;
    WorkspaceSnapshot dragBefore;

    // Shown over the pictures after P1, following the pointer; made when first needed.
    QGraphicsLineItem *previewSegment = nullptr;
    QGraphicsEllipseItem *previewP3 = nullptr;
    bool previewShown = false;
    QPointF previewEnd; // scene; the spot the preview was last drawn for
    // The status line as the last tip other than a preview's left it, so that a preview that goes
    // without another tip after it takes its ratio along.
    int realTipCode = 1;
    QString realTipText;
    QString realWarning;
    bool previewTipping = false;
    bool previewInStatus = false;
    bool ratioInStatus = false; // the last tip other than a preview's is the ratio's
    // The amber note beside P3 (or the provisional P3) naming what the warning is about.
    QGraphicsSimpleTextItem *warningNote = nullptr;

    Selection selected;
    // A ring drawn around the selected item; made when first needed.
    QGraphicsPathItem *selectionMarker = nullptr;
    // Nudges of one item with no other input between are one undo step: the steps of a burst
    // share its number.
    int nudgeBurst = 0;
    bool nudgeBurstOpen = false;
    bool pushingNudge = false; // any other move of the undo stack ends the burst
    // The loupe is on the keyboard-moved item until the pointer moves or other input comes; an
    // undo or redo leaves it on the item.
    bool keyboardFocus = false;
    QPointF pointerScenePos;

    // The last measurement written to the table with its picture, and when: saved again
    // unchanged, it gets no second row or picture.
    QStringList lastSavedContent;
    QDateTime lastSavedTime;

    QMenu *menu = nullptr;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *remeasureAction = nullptr;
    QAction *cancelDragAction = nullptr;
    // Ctrl+Z while 撤销 is disabled: an enabled twin, so that the key is answered.
    QAction *nothingToUndoAction = nullptr;
};

OpertaionFramePrivate::OpertaionFramePrivate(OpertaionFrame *owner)
    : frame(owner)
{
}

OpertaionFramePrivate::~OpertaionFramePrivate()
{
    // The steps hold the frame's apply; they go before the items they would touch.
    undoStack.clear();
    for (const QPointer<QObject> &item : qAsConst(retired))
        delete item.data();
    scene.reset();
}

void OpertaionFramePrivate::slot_OnViewMousePressed(QPointF p)
{
    panning = true;
    panAnchor = p;
}

void OpertaionFramePrivate::slot_OnViewMouseMoved(QPointF p)
{
    if (!panning)
        return;
    // Viewport pixels taken as scene units: the content follows the cursor by as many units.
    viewCentre.rx() -= p.x() - panAnchor.x();
    viewCentre.ry() -= p.y() - panAnchor.y();
    panAnchor = p;
    view->centerOn(viewCentre);
}

void OpertaionFramePrivate::slot_OnViewMouseReleased(QPointF)
{
    panning = false;
}

void OpertaionFramePrivate::slot_OnViewCurMousePos(QPointF p)
{
    const QPoint pixel(int(p.x()), int(p.y()));
    emit frame->signal_OnCurPosChanged(toWorkspace(view->mapToScene(pixel)));
}

QPointF OpertaionFramePrivate::toWorkspace(const QPointF &scenePos) const
{
    const QPointF b = background->pos();
    return QPointF((scenePos.x() - b.x() - originMark.x()) / gridPitch,
                   (scenePos.y() - b.y() - originMark.y()) / gridPitch);
}

void OpertaionFramePrivate::slot_OnZoomChanged(double)
{
    // The note beside P3 follows the zoom; the status line's warning only while that line shows
    // the ratio it belongs to, not a later tip.
    if (const std::optional<Measurement::Crossing> crossing = model.crossing())
        showWarning(crossing, crossing->p3, ratioInStatus && !previewInStatus);
}

void OpertaionFramePrivate::slot_OnImageWheel(PictureGraphicItem *item, int step)
{
    const WorkspaceSnapshot before = capture();
    const QSizeF s = item->size();
    const QPointF p = item->pos();
    const double w = s.width();
    const double h = s.height();
    if (step > 0) {
        item->setPos(p.x() - 0.05 * w, p.y() - 0.05 * h);
        item->setRect(QRectF(0, 0, 1.1 * w, 1.1 * h), true);
    } else {
        item->setPos(p.x() + 0.05 * w, p.y() + 0.05 * h);
        item->setRect(QRectF(0, 0, 0.9 * w, 0.9 * h), true);
    }
    pushStep(WorkspaceStep::Wheel, images.indexOf(item), OpertaionFrame::tr("缩放影像"), before);
    refreshPreview();
    reachPastPictures();
}

void OpertaionFramePrivate::openImageFile(const QString &path, std::unique_ptr<QFileDialog> dialog)
{
    PictureGraphicItem *item = nullptr;
    {
        // Taking the dialog down saves its settings and waits for its file system thread, often
        // 10-20 ms; done beside the decode, the picture does not wait for it. The window goes on
        // while the file is read, and Esc cancels the read.
        MedicalImageReader::Result loaded = ImageOpening::read(
                path, [&dialog]() { dialog.reset(); }, [this](const QString &text) { tip(1, text); });
        if (loaded.error == MedicalImageReader::Error::Cancelled) {
            tip(1, loaded.message);
            return;
        }
        if (!loaded.isOk()) {
            tip(0, loaded.message);
            return;
        }
        const int width = loaded.image.width();
        const int height = loaded.image.height();
        item = new PictureGraphicItem;
        item->setRect(QRectF(0, 0, width / 5, height / 5), true);
        // The decoded buffer moves into the item; no full-size copy is made on the way.
        item->setImage(std::move(loaded.image));
        item->setDetails(loaded.details);
    }
    item->setPos(background->pos() + imageOffsets.at(images.size()));
    scene->addItem(item);
    images.append(item);
    imageFiles.append(QFileInfo(path).absoluteFilePath());
    reachPastPictures();
    connect(item, &PictureGraphicItem::signal_OnSelectedPoint, this,
            &OpertaionFramePrivate::slot_OnSelectedPoint);
    connect(item, &PictureGraphicItem::signal_OnWheelChanged, this,
            &OpertaionFramePrivate::slot_OnImageWheel);
    // Over a picture its own menu opens: the workspace's entries come with it.
    item->setMenuActions({undoAction, redoAction, remeasureAction, view->loupe()->toggleAction()});
    // Loading is no undo step (the three places are fixed). Steps taken before it hold no
    // geometry for this picture, so undoing them leaves it where it is.
    tip(1, OpertaionFrame::tr("第%1张医学影像加载成功！").arg(images.size()) + dicomNote(item->details()));
}

QString OpertaionFramePrivate::dicomNote(const PictureDetails &details)
{
    if (!details.dicom)
        return QString();
    const QSizeF spacing = details.pixelSpacing;
    QString note = spacing.isEmpty() ? OpertaionFrame::tr("文件未给出像素间距。")
                                     : OpertaionFrame::tr("像素间距 %1 × %2 毫米（列 × 行，取自%3）。")
                                               .arg(spacing.width())
                                               .arg(spacing.height())
                                               .arg(details.spacingSource);
    if (details.frameCount > 1)
        note += OpertaionFrame::tr("该文件共%1帧，已打开第1帧。").arg(details.frameCount);
    return note + details.windowNote;
}

bool OpertaionFramePrivate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view && event->type() == QEvent::KeyPress)
        return viewKeyPress(static_cast<QKeyEvent *>(event));
    if (watched != scene.get())
        return false;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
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
        if (move->scenePos() != pointerScenePos)
            endKeyboardMoves();
        pointerScenePos = move->scenePos();
        if (move->buttons() == Qt::NoButton)
            updatePreview(move->scenePos());
        updateLoupe();
        break;
    }
    case QEvent::Leave: // the view tells the scene that the pointer left it
        hidePreview();
        withdrawPreviewTip();
        break;
    case QEvent::GraphicsSceneContextMenu: {
        // Handles, lines and points have no menu of their own; over them the workspace's menu
        // opens, not that of the picture beneath, which would take the event otherwise.
        auto *menuEvent = static_cast<QGraphicsSceneContextMenuEvent *>(event);
        const QList<QGraphicsItem *> under = scene->items(menuEvent->scenePos());
        for (QGraphicsItem *item : under) {
            if (!(item->acceptedMouseButtons() & Qt::RightButton))
                continue;
            if (dynamic_cast<SelectCircleItem *>(item) || dynamic_cast<LineItem *>(item)
                || dynamic_cast<PointItem *>(item)) {
                menu->popup(menuEvent->screenPos());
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

int OpertaionFramePrivate::pictureAt(const QPointF &scenePos) const
{
    // Topmost first; a picture holds the point only where it is drawn, not in the margin its
    // grown bounding rectangle adds for the grip and the edge strips.
    const QList<QGraphicsItem *> under = scene->items(scenePos);
    for (QGraphicsItem *item : under) {
        auto *picture = dynamic_cast<PictureGraphicItem *>(item);
        if (picture && picture->drawnAreaContains(picture->mapFromScene(scenePos)))
            return images.indexOf(picture);
    }
    return -1;
}

void OpertaionFramePrivate::reachPastPictures()
{
    QRectF reach = scene->sceneRect();
    for (const PictureGraphicItem *picture : qAsConst(images)) {
        const RotatableRect &g = picture->geometry();
        // Item coordinates: the ring is 20 across, drawn with a 2-wide pen.
        const QPointF ring = g.gripMarkCentre();
        const QRectF r = picture->boundingRect() | g.zonePolygon(RotatableRect::Zone::Grip).boundingRect()
                | QRectF(ring - QPointF(11, 11), QSizeF(22, 22));
        reach |= picture->mapRectToScene(r);
    }
    if (!isFinite(reach) || reach == scene->sceneRect())
        return;
    QScrollBar *bars[] = {view->horizontalScrollBar(), view->verticalScrollBar()};
    bool atStart[2];
    for (int i = 0; i < 2; ++i)
        atStart[i] = bars[i]->value() == bars[i]->minimum();
    scene->setSceneRect(reach);
    for (int i = 0; i < 2; ++i) {
        if (atStart[i])
            bars[i]->setValue(bars[i]->minimum());
    }
}

void OpertaionFramePrivate::slot_OnSelectedPoint(PictureGraphicItem *picture, QPointF pt)
{
    if (images.size() != 3) {
        tip(0, OpertaionFrame::tr("请加载3张医学影像后再进行该操作！"));
        return;
    }
    // The double click reached the picture whose grown bounding rectangle is topmost there; the
    // pick belongs to the picture drawn under the point, and off every picture it places nothing.
    const QPointF scenePos = picture->pos() + pt;
    const int imageIndex = isFinite(scenePos) ? pictureAt(scenePos) : -1;
    const State state = model.state();
    const bool takesLandmark = state == State::NoLandmark || state == State::OneLandmark;
    const bool takesPoint = state == State::LineLaid || state == State::P1Placed;
    if (imageIndex < 0 || !isFinite(scenePos) || (!takesLandmark && !takesPoint))
        return;

    if (model.landmarks().isEmpty() && !layersEditable)
        emit frame->signal_OnLockButtonStatusChanged(true);

    hidePreview();
    const WorkspaceSnapshot before = capture();
    if (takesLandmark) {
        // Picked again, a picture's landmark gets a new handle; the old one leaves the scene.
        if (SelectCircleItem *replaced = handles.take(imageIndex))
            retire(replaced);
        model.placeLandmark(imageIndex, scenePos);
        syncItems();
        pushStep(WorkspaceStep::Pick, -1, OpertaionFrame::tr("选取支点"), before);
        select({Selection::Landmark, imageIndex});
        return;
    }
    model.placePoint(imageIndex, scenePos);
    syncItems();
    select({state == State::LineLaid ? Selection::P1 : Selection::P2, -1});
    pushStep(WorkspaceStep::Pick, -1,
             state == State::LineLaid ? OpertaionFrame::tr("选取P1") : OpertaionFrame::tr("选取P2"), before);
    if (state == State::P1Placed)
        announce(true);
}

void OpertaionFramePrivate::slot_OnHandleDoubleClicked(SelectCircleItem *handle, QPointF pt)
{
    const QPointF s = handle->mapToScene(pt);
    const QPointF w = toWorkspace(s);
    tip(1,
        OpertaionFrame::tr("已经选取第%1个点,坐标为(%2, %3)")
                .arg(model.landmarks().size())
                .arg(w.x())
                .arg(w.y()));
    if (model.state() != State::TwoLandmarks)
        return;
    const WorkspaceSnapshot before = capture();
    if (!model.layReferenceLine()) {
        tip(0, OpertaionFrame::tr("两个支点位于同一位置，请移动其中一个支点后再双击支点！"));
        return;
    }
    syncItems();
    pushStep(WorkspaceStep::Pick, -1, OpertaionFrame::tr("绘制参考线"), before);
}

void OpertaionFramePrivate::slot_OnHandleMoved(SelectCircleItem *handle)
{
    model.moveLandmark(handles.key(handle, -1), handle->pos());
    syncItems();
    announce(false);
    refreshPreview();
}

void OpertaionFramePrivate::slot_OnPointMoved(PointItem *point)
{
    const int which = point == points[0] ? 0 : (point == points[1] ? 1 : -1);
    model.movePoint(which, point->pos(), pictureAt(point->pos()));
    syncItems();
    announce(false);
}

void OpertaionFramePrivate::slot_OnLineDoubleClicked(LineItem *line, QPointF pt)
{
    const QPointF scenePos = line->pos() + pt;
    const int at = pictureAt(scenePos);
    if (at >= 0)
        slot_OnSelectedPoint(images.at(at), scenePos - images.at(at)->pos());
}

WorkspaceSnapshot OpertaionFramePrivate::capture()
{
    for (auto it = handles.cbegin(); it != handles.cend(); ++it) {
        model.moveLandmark(it.key(), it.value()->pos());
        model.setLandmarkDiameter(it.key(), it.value()->size().width());
    }
    WorkspaceSnapshot s;
    s.measurement = model;
    for (const PictureGraphicItem *picture : qAsConst(images))
        s.pictures.append(geometryOf(picture));
    if (referenceLine)
        s.referenceLine = geometryOf(referenceLine);
    if (segment)
        s.segment = geometryOf(segment);
    return s;
}

void OpertaionFramePrivate::apply(const WorkspaceSnapshot &snapshot)
{
    hidePreview();
    model = snapshot.measurement;
    for (int i = 0; i < images.size() && i < snapshot.pictures.size(); ++i)
        restore(images.at(i), snapshot.pictures.at(i));
    syncItems();
    if (referenceLine && snapshot.referenceLine)
        restore(referenceLine, *snapshot.referenceLine);
    if (segment && snapshot.segment)
        restore(segment, *snapshot.segment);
    reachPastPictures();
    scene->update(QRectF());
}

void OpertaionFramePrivate::restore(PictureGraphicItem *item, const WorkspaceSnapshot::ItemGeometry &g)
{
    if (geometryOf(item) == g)
        return;
    item->setPos(g.pos);
    item->setAngle(g.angle, g.centre);
    item->setRect(g.rect, false);
}

void OpertaionFramePrivate::restore(LineItem *item, const WorkspaceSnapshot::ItemGeometry &g)
{
    if (geometryOf(item) == g)
        return;
    item->setPos(g.pos);
    item->setAngle(g.angle, g.centre);
    item->setRect(g.rect, false);
}

template<typename T> void OpertaionFramePrivate::retire(T *item)
{
    disconnect(item, nullptr, this, nullptr);
    if (item->scene())
        scene->removeItem(item);
    retired.erase(std::remove_if(retired.begin(), retired.end(),
                                 [](const QPointer<QObject> &r) { return r.isNull(); }),
                  retired.end());
    retired.append(QPointer<QObject>(item));
    // It may be delivering the event that led here; it goes once that event has returned.
    item->deleteLater();
}

PointItem *OpertaionFramePrivate::makePoint(const QString &label)
{
    auto *point = new PointItem;
    point->setText(label);
    return point;
}

void OpertaionFramePrivate::syncItems()
{
    const State state = model.state();
    const QMap<int, Measurement::Landmark> &landmarks = model.landmarks();

    for (auto it = handles.begin(); it != handles.end();) {
        if (landmarks.contains(it.key())) {
            ++it;
            continue;
        }
        retire(it.value());
        it = handles.erase(it);
    }
    for (const Measurement::Landmark &landmark : landmarks) {
        SelectCircleItem *handle = handles.value(landmark.picture, nullptr);
        if (!handle) {
            handle = new SelectCircleItem;
            handle->setPos(landmark.pos);
            scene->addItem(handle);
            handles.insert(landmark.picture, handle);
            connect(handle, &SelectCircleItem::signal_OnItemDoubleClicked, this,
                    &OpertaionFramePrivate::slot_OnHandleDoubleClicked);
            connect(handle, &SelectCircleItem::signal_OnItemMoved, this,
                    &OpertaionFramePrivate::slot_OnHandleMoved);
        }
        if (handle->pos() != landmark.pos)
            handle->setPos(landmark.pos);
        if (handle->size() != QSizeF(landmark.diameter, landmark.diameter))
            handle->setSize(landmark.diameter, landmark.diameter);
    }

    const bool lineLaid = state >= State::LineLaid;
    if (lineLaid && !referenceLine) {
        referenceLine = new LineItem;
        referenceEnds.reset();
    } else if (!lineLaid && referenceLine) {
        retire(referenceLine);
        referenceLine = nullptr;
    }
    if (referenceLine) {
        const std::pair<QPointF, QPointF> ends {landmarks.first().pos, landmarks.last().pos};
        if (referenceEnds != ends) {
            // While the handles coincide there is no line to draw; it returns when they part.
            referenceLine->setVisible(layLine(referenceLine, ends.first, ends.second));
            referenceEnds = ends;
        }
        if (!referenceLine->scene()) {
            scene->addItem(referenceLine);
            connect(referenceLine, &LineItem::signal_OnLineItemDoubleClick, this,
                    &OpertaionFramePrivate::slot_OnLineDoubleClicked);
        }
    }

    const std::array<std::optional<Measurement::Point>, 2> picked {model.p1(), model.p2()};
    const bool correctable = state == State::Done || state == State::Closed;
    for (int i = 0; i < 2; ++i) {
        if (picked[i] && !points[i]) {
            points[i] = makePoint(QStringLiteral("P%1").arg(i + 1));
            points[i]->setPos(picked[i]->pos);
            scene->addItem(points[i]);
            connect(points[i], &PointItem::signal_OnItemMoved, this,
                    &OpertaionFramePrivate::slot_OnPointMoved);
        } else if (!picked[i] && points[i]) {
            retire(points[i]);
            points[i] = nullptr;
        }
        if (points[i]) {
            if (points[i]->pos() != picked[i]->pos)
                points[i]->setPos(picked[i]->pos);
            points[i]->setDraggable(correctable);
        }
    }

    // The segment is made once P1 and P2 lie apart and hidden while they coincide again.
    if (picked[1]) {
        const std::pair<QPointF, QPointF> ends {picked[0]->pos, picked[1]->pos};
        if (segmentHasDirection(ends.first, ends.second)) {
            if (!segment) {
                segment = new LineItem;
                segmentEnds.reset();
            }
            if (segmentEnds != ends) {
                layLine(segment, ends.first, ends.second);
                segmentEnds = ends;
            }
            if (!segment->scene())
                scene->addItem(segment);
            segment->setVisible(true);
        } else if (segment) {
            segment->setVisible(false);
        }
    } else if (segment) {
        retire(segment);
        segment = nullptr;
    }

    // P3 likewise: made with the first ratio, hidden while there is none after it.
    const std::optional<Measurement::Crossing> crossing = model.crossing();
    if (crossing) {
        if (!points[2]) {
            points[2] = makePoint(QStringLiteral("P3"));
            points[2]->setPos(crossing->p3);
            scene->addItem(points[2]);
        }
        points[2]->setPos(crossing->p3);
        points[2]->setVisible(true);
    } else if (points[2] && state == State::Closed) {
        points[2]->setVisible(false);
    } else if (points[2]) {
        retire(points[2]);
        points[2] = nullptr;
    }

    if (state != State::P1Placed)
        hidePreview();
    if (!previewShown && warningNote)
        warningNote->setVisible(false);
    if (crossing && !previewShown)
        showWarning(crossing, crossing->p3);
    remeasureAction->setEnabled(state != State::NoLandmark);
    updateSelectionMarker();
    updateLoupe();
}

bool OpertaionFramePrivate::layLine(LineItem *line, const QPointF &b, const QPointF &a)
{
    if (!segmentHasDirection(b, a))
        return false;
    const double length = lineLength(b.x(), b.y(), a.x(), a.y());
    const double angle = lineAngle(b.x(), b.y(), a.x(), a.y());
    const QPointF m = QPolygonF(QVector<QPointF> {b, a}).boundingRect().center();
    line->setEditable(false);
    line->setAngle(90 - angle, m);
    line->setPos(m.x(), m.y() - length / 2);
    line->setRect(QRectF(0, 0, 1, length), true);
    return true;
}

void OpertaionFramePrivate::pushStep(WorkspaceStep::Kind kind, int target, const QString &text,
                                     const WorkspaceSnapshot &before)
{
    const WorkspaceSnapshot after = capture();
    if (after == before)
        return;
    undoStack.push(new WorkspaceStep(kind, target, text, before, after,
                                     [this](const WorkspaceSnapshot &s, bool undone, const QString &name) {
                                         historyMove(s, undone, name);
                                     }));
    // A pick inside a double click is its own step; the drag it is part of starts after it.
    if (dragging)
        dragBefore = after;
}

void OpertaionFramePrivate::announce(bool largeTip)
{
    if (model.state() == State::Done) {
        const std::optional<Measurement::Crossing> crossing = model.crossing();
        const QString text = ratioText(crossing->ratio);
        tip(1, text);
        ratioInStatus = true;
        showWarning(crossing, crossing->p3);
        if (largeTip)
            emit frame->signal_OnShowLargeTip(text);
    } else if (model.state() == State::Closed) {
        tip(0, model.refusal() == Measurement::Refusal::SamePoint ? samePointText() : noCrossingText());
        showWarning(std::nullopt, QPointF());
    }
}

double OpertaionFramePrivate::sceneUnitsPerPixel() const
{
    return 1.0 / view->zoomFactor();
}

void OpertaionFramePrivate::showWarning(const std::optional<Measurement::Crossing> &crossing,
                                        const QPointF &p3, bool toStatus)
{
    QStringList reasons;
    QStringList notes;
    QString sensitivity;
    if (crossing) {
        reasons = warningTexts(*crossing, &notes);
        sensitivity = OpertaionFrame::tr("约 ±%1 个百分点/像素")
                              .arg(100 * crossing->ratioChangePerPixel(sceneUnitsPerPixel()), 0, 'f', 1);
    }
    if (!notes.isEmpty()) {
        if (!warningNote) {
            warningNote = new QGraphicsSimpleTextItem;
            warningNote->setBrush(WarningColour);
            warningNote->setAcceptedMouseButtons(Qt::NoButton);
            // Readable at every zoom, as the status line is.
            warningNote->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
            warningNote->setZValue(1000);
            scene->addItem(warningNote);
        }
        warningNote->setText(notes.join(QStringLiteral("；")));
        warningNote->setPos(p3 + QPointF(6, 4));
        warningNote->setVisible(true);
    } else if (warningNote) {
        warningNote->setVisible(false);
    }
    const QString warning = reasons.isEmpty() ? QString()
                                              : OpertaionFrame::tr("注意：%1。比例的灵敏度%2")
                                                        .arg(reasons.join(QStringLiteral("；")), sensitivity);
    if (toStatus)
        emit frame->signal_OnRatioWarningChanged(warning);
}

QStringList OpertaionFramePrivate::warningTexts(const Measurement::Crossing &crossing,
                                                QStringList *notes) const
{
    return MeasurementWarnings::reasons(crossing, crossing.warnings(sceneUnitsPerPixel()), notes);
}

MeasurementRecord OpertaionFramePrivate::record(const QDateTime &time) const
{
    MeasurementRecord r;
    r.time = time;
    r.user = loginName();
    for (int n = 0; n < images.size() && n < int(r.pictures.size()); ++n) {
        const PictureGraphicItem *item = images.at(n);
        MeasurementRecord::Picture picture;
        picture.file = imageFiles.at(n);
        // Hashed at the save rather than at the load, which stays as fast as the decoder.
        picture.sha256 = sha256Of(picture.file);
        const QSize source = item->pixmap().size();
        picture.widthPx = source.width();
        picture.heightPx = source.height();
        picture.pos = item->pos();
        picture.size = item->size();
        picture.angle = item->angle();
        picture.display = item->displaySettings();
        picture.pixelSpacing = item->details().pixelSpacing;
        picture.spacingTag = item->details().spacingTag;
        r.pictures[n] = picture;
    }
    // The picture drawn under the point as the row is written, not the one it was picked on:
    // pictures move after a pick, and a row never names a source pixel outside its picture.
    auto pickOf = [this](const QPointF &scenePos) {
        MeasurementRecord::Pick pick;
        pick.scene = scenePos;
        pick.grid = toWorkspace(scenePos);
        const int picture = pictureAt(scenePos);
        if (picture >= 0) {
            const PictureGraphicItem *item = images.at(picture);
            const QSize px = item->pixmap().size();
            const QPointF source = item->mapSceneToSource(scenePos);
            pick.picture = picture + 1;
            // On the outline the mapping may round a hair past the source's edge.
            pick.source = QPointF(qBound(0.0, source.x(), double(px.width())),
                                  qBound(0.0, source.y(), double(px.height())));
        }
        return pick;
    };
    const QMap<int, Measurement::Landmark> &landmarks = model.landmarks();
    if (!landmarks.isEmpty())
        r.landmark1 = pickOf(landmarks.first().pos);
    if (landmarks.size() == 2)
        r.landmark2 = pickOf(landmarks.last().pos);
    if (const std::optional<Measurement::Point> p1 = model.p1())
        r.p1 = pickOf(p1->pos);
    if (const std::optional<Measurement::Point> p2 = model.p2())
        r.p2 = pickOf(p2->pos);
    if (const std::optional<Measurement::Crossing> crossing = model.crossing()) {
        r.p3 = MeasurementRecord::Crossing {crossing->p3, toWorkspace(crossing->p3)};
        r.ratio = crossing->ratio;
        r.t = crossing->t;
        r.crossingAngle = crossing->angle;
        r.warnings = warningTexts(*crossing);
        // The zoom the warnings were judged at, so that the row's check can judge them again.
        r.sceneUnitsPerPixel = sceneUnitsPerPixel();
    } else if (model.state() == State::Closed) {
        r.warnings << (model.refusal() == Measurement::Refusal::SamePoint ? samePointText()
                                                                          : noCrossingText());
    }
    return r;
}

QStringList OpertaionFramePrivate::savedContent(MeasurementRecord record)
{
    record.time = QDateTime();
    record.picture.clear();
    return MeasurementCsv::fields(record);
}

QString OpertaionFramePrivate::offPicturesNote(const MeasurementRecord &record)
{
    QStringList names;
    const std::array<std::pair<const std::optional<MeasurementRecord::Pick> *, QString>, 4> picks {{
            {&record.landmark1, OpertaionFrame::tr("支点1")},
            {&record.landmark2, OpertaionFrame::tr("支点2")},
            {&record.p1, QStringLiteral("P1")},
            {&record.p2, QStringLiteral("P2")},
    }};
    for (const auto &pick : picks) {
        if (*pick.first && (*pick.first)->picture == 0)
            names << pick.second;
    }
    if (names.isEmpty())
        return QString();
    return OpertaionFrame::tr("注意：%1不在任何影像上，记录中未填其影像与源图像素。")
            .arg(names.join(OpertaionFrame::tr("、")));
}

void OpertaionFramePrivate::beginDrag()
{
    // A release that never came (a window took the mouse) ends the drag before the new one.
    if (dragging)
        finishDrag();
    dragBefore = capture();
    dragging = true;
    cancelDragAction->setEnabled(true);
}

void OpertaionFramePrivate::finishDrag()
{
    if (!dragging)
        return;
    dragging = false;
    cancelDragAction->setEnabled(false);
    QString text = OpertaionFrame::tr("拖动");
    if (QGraphicsItem *grabber = scene->mouseGrabberItem()) {
        if (dynamic_cast<PictureGraphicItem *>(grabber))
            text = OpertaionFrame::tr("调整影像");
        else if (auto *handle = dynamic_cast<SelectCircleItem *>(grabber)) {
            text = OpertaionFrame::tr("拖动支点");
            select({Selection::Landmark, handles.key(handle, -1)});
        } else if (auto *point = dynamic_cast<PointItem *>(grabber)) {
            text = OpertaionFrame::tr("拖动测量点");
            if (point == points[0] || point == points[1])
                select({point == points[0] ? Selection::P1 : Selection::P2, -1});
        } else if (dynamic_cast<LineItem *>(grabber))
            text = OpertaionFrame::tr("调整线段");
    }
    pushStep(WorkspaceStep::Drag, -1, text, dragBefore);
    reachPastPictures();
}

// Esc: everything back as it was at the press, and the item lets go of the mouse, so the moves
// and the release that follow reach nothing.
void OpertaionFramePrivate::cancelDrag()
{
    if (!dragging)
        return;
    dragging = false;
    cancelDragAction->setEnabled(false);
    if (QGraphicsItem *grabber = scene->mouseGrabberItem())
        grabber->ungrabMouse();
    if (capture() == dragBefore)
        return;
    apply(dragBefore);
    announce(false);
    // The restore hid the preview; the pointer has not moved since, so it shows what a hover
    // there shows, or gives the status line back.
    updatePreview(pointerScenePos);
}

// Whoever moves the stack (the shortcuts, the menu, the stack's own API), a drag under way is
// cancelled first, and the status line then tells where the measurement stands.
void OpertaionFramePrivate::historyMove(const WorkspaceSnapshot &snapshot, bool undone, const QString &name)
{
    nudgeBurstOpen = false;
    cancelDrag();
    const bool hadPreview = previewShown;
    apply(snapshot);
    // A loupe on the keyboard-moved item stays on it where the step puts it, or lets go with it.
    if (keyboardFocus) {
        if (QGraphicsItem *item = itemOf(selected))
            view->loupe()->focusOn(item->pos());
        else
            endKeyboardMoves();
    }
    if (model.state() == State::Done || model.state() == State::Closed) {
        announce(false);
        return;
    }
    tip(1, undone ? OpertaionFrame::tr("已撤销：%1").arg(name) : OpertaionFrame::tr("已重做：%1").arg(name));
    showWarning(std::nullopt, QPointF());
    // A preview shown before the step shows the geometry after it; the step's tip comes back
    // when the preview goes.
    if (hadPreview)
        updatePreview(previewEnd);
}

void OpertaionFramePrivate::undoKey()
{
    if (dragging)
        cancelDrag();
    else if (undoStack.canUndo())
        undoStack.undo();
    else
        tip(0, OpertaionFrame::tr("没有可撤销的操作！"));
}

void OpertaionFramePrivate::redoKey()
{
    if (dragging)
        cancelDrag();
    else
        undoStack.redo();
}

void OpertaionFramePrivate::remeasure()
{
    endKeyboardMoves();
    cancelDrag();
    if (model.state() == State::NoLandmark)
        return;
    const WorkspaceSnapshot before = capture();
    model.clear();
    syncItems();
    pushStep(WorkspaceStep::Remeasure, -1, OpertaionFrame::tr("重新测量"), before);
    tip(1, OpertaionFrame::tr("已清除所有选点，请重新选取支点！"));
    showWarning(std::nullopt, QPointF());
}

void OpertaionFramePrivate::updatePreview(const QPointF &scenePos)
{
    if (model.state() != State::P1Placed || !isFinite(scenePos) || pictureAt(scenePos) < 0) {
        hidePreview();
        withdrawPreviewTip();
        return;
    }
    if (!previewSegment) {
        previewSegment = new QGraphicsLineItem;
        previewSegment->setPen(QPen(QColor(Qt::red), 1, Qt::DashLine));
        previewP3 = new QGraphicsEllipseItem(QRectF(-2.5, -2.5, 5, 5));
        previewP3->setPen(QPen(QColor(Qt::red), 1, Qt::SolidLine));
        // Nothing of the preview takes the mouse: the double click reaches the picture beneath.
        for (QGraphicsItem *item :
             {static_cast<QGraphicsItem *>(previewSegment), static_cast<QGraphicsItem *>(previewP3)}) {
            item->setAcceptedMouseButtons(Qt::NoButton);
            item->setZValue(999);
            scene->addItem(item);
        }
    }
    const QPointF p1 = model.p1()->pos;
    previewSegment->setLine(QLineF(p1, scenePos));
    previewSegment->setVisible(true);
    previewShown = true;
    previewEnd = scenePos;
    const std::optional<Measurement::Crossing> crossing = model.preview(scenePos);
    if (!crossing) {
        previewP3->setVisible(false);
        if (warningNote)
            warningNote->setVisible(false);
        withdrawPreviewTip();
        return;
    }
    previewP3->setPos(crossing->p3);
    previewP3->setVisible(true);
    previewTipping = true;
    tip(1, OpertaionFrame::tr("预览：P1P3占P1P2的百分比为%1").arg(crossing->ratio, 0, 'f', 6));
    showWarning(crossing, crossing->p3);
    previewTipping = false;
    previewInStatus = true;
}

void OpertaionFramePrivate::refreshPreview()
{
    if (previewShown)
        updatePreview(previewEnd);
}

void OpertaionFramePrivate::withdrawPreviewTip()
{
    if (!previewInStatus)
        return;
    const QString warning = realWarning;
    tip(realTipCode, realTipText);
    emit frame->signal_OnRatioWarningChanged(warning);
}

void OpertaionFramePrivate::hidePreview()
{
    if (!previewShown)
        return;
    previewShown = false;
    previewSegment->setVisible(false);
    previewP3->setVisible(false);
    if (warningNote)
        warningNote->setVisible(false);
}

QGraphicsItem *OpertaionFramePrivate::itemOf(const Selection &s) const
{
    switch (s.kind) {
    case Selection::Landmark:
        return handles.value(s.picture, nullptr);
    case Selection::P1:
        return points[0];
    case Selection::P2:
        return points[1];
    case Selection::None:
        break;
    }
    return nullptr;
}

QList<OpertaionFramePrivate::Selection> OpertaionFramePrivate::selectable() const
{
    QList<Selection> list;
    for (auto it = handles.cbegin(); it != handles.cend(); ++it)
        list.append({Selection::Landmark, it.key()});
    if (points[0])
        list.append({Selection::P1, -1});
    if (points[1])
        list.append({Selection::P2, -1});
    return list;
}

void OpertaionFramePrivate::select(const Selection &s)
{
    if (s != selected)
        nudgeBurstOpen = false;
    selected = s;
    updateSelectionMarker();
}

void OpertaionFramePrivate::cycleSelection(int direction)
{
    const QList<Selection> list = selectable();
    if (list.isEmpty())
        return;
    const int at = list.indexOf(selected);
    const int next
            = at < 0 ? (direction > 0 ? 0 : list.size() - 1) : (at + direction + list.size()) % list.size();
    select(list.at(next));
    keyboardFocus = true;
    updateLoupe();
    if (QGraphicsItem *item = itemOf(selected))
        view->loupe()->focusOn(item->pos());
}

bool OpertaionFramePrivate::nudge(int key, Qt::KeyboardModifiers modifiers)
{
    QGraphicsItem *item = itemOf(selected);
    if (!item)
        return false;
    // One screen pixel at the zoom; one loupe pixel while the loupe is up (the nudge keeps it
    // up, so the first nudge counts it too); ten of either with Shift.
    Loupe *loupe = view->loupe();
    const bool loupeShown = loupe->isVisible() || loupe->isAvailable();
    const double step = sceneUnitsPerPixel() * (loupeShown ? 0.25 : 1.0)
            * ((modifiers & Qt::ShiftModifier) ? 10.0 : 1.0);
    QPointF delta;
    switch (key) {
    case Qt::Key_Left:
        delta = QPointF(-step, 0);
        break;
    case Qt::Key_Right:
        delta = QPointF(step, 0);
        break;
    case Qt::Key_Up:
        delta = QPointF(0, -step);
        break;
    case Qt::Key_Down:
        delta = QPointF(0, step);
        break;
    default:
        return false;
    }
    const QPointF to = item->pos() + delta;
    if (!isFinite(to))
        return true;
    if (!nudgeBurstOpen)
        ++nudgeBurst;
    nudgeBurstOpen = true;
    const WorkspaceSnapshot before = capture();
    item->setPos(to);
    if (selected.kind == Selection::Landmark)
        model.moveLandmark(selected.picture, to);
    else
        model.movePoint(selected.kind == Selection::P1 ? 0 : 1, to, pictureAt(to));
    keyboardFocus = true;
    syncItems();
    announce(false);
    refreshPreview();
    pushingNudge = true;
    pushStep(WorkspaceStep::Nudge, nudgeBurst, OpertaionFrame::tr("微调位置"), before);
    pushingNudge = false;
    loupe->focusOn(to);
    return true;
}

void OpertaionFramePrivate::endKeyboardMoves()
{
    nudgeBurstOpen = false;
    if (keyboardFocus) {
        keyboardFocus = false;
        view->loupe()->releaseFocus();
        updateLoupe();
    }
}

bool OpertaionFramePrivate::viewKeyPress(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // With nothing to choose Tab is still the workspace's: the focus stays here.
        if (!selectable().isEmpty())
            cycleSelection(event->key() == Qt::Key_Tab ? 1 : -1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return nudge(event->key(), event->modifiers());
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return false;
    default:
        endKeyboardMoves();
        return false;
    }
}

void OpertaionFramePrivate::updateSelectionMarker()
{
    QGraphicsItem *item = itemOf(selected);
    if (!item || !item->isVisible()) {
        if (selectionMarker)
            selectionMarker->setVisible(false);
        return;
    }
    if (!selectionMarker) {
        selectionMarker = new QGraphicsPathItem;
        QPen pen(QColor(0, 190, 255), 2);
        pen.setCosmetic(true);
        selectionMarker->setPen(pen);
        selectionMarker->setAcceptedMouseButtons(Qt::NoButton);
        selectionMarker->setZValue(998);
        scene->addItem(selectionMarker);
    }
    // A ring just outside the item: the handle's rim or the point's dot stays visible inside it.
    const double r = selected.kind == Selection::Landmark ? item->boundingRect().width() / 2 + 4 : 6;
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), r, r);
    selectionMarker->setPath(ring);
    selectionMarker->setPos(item->pos());
    selectionMarker->setVisible(true);
}

void OpertaionFramePrivate::updateLoupe()
{
    bool itemDrag = false;
    if (dragging) {
        QGraphicsItem *grabber = scene->mouseGrabberItem();
        itemDrag = dynamic_cast<SelectCircleItem *>(grabber) || dynamic_cast<PointItem *>(grabber)
                || dynamic_cast<LineItem *>(grabber);
    }
    const State state = model.state();
    const bool awaitsPick = images.size() == 3
            && (state == State::NoLandmark || state == State::OneLandmark || state == State::LineLaid
                || state == State::P1Placed);
    const bool wanted = itemDrag || keyboardFocus || (awaitsPick && pictureAt(pointerScenePos) >= 0);
    view->loupe()->setWanted(wanted);
}

namespace {
const char *const backgroundPath = ":/darkstyle/img_background.png";
} // namespace

void OpertaionFrame::prefetchBackground()
{
    ImageDecodeTask::prefetch(QString::fromLatin1(backgroundPath));
}

OpertaionFrame::OpertaionFrame(QWidget *parent)
    : QFrame(parent)
{
    auto priv = std::make_unique<OpertaionFramePrivate>(this);
    priv->imageOffsets << QPointF(320, 20) << QPointF(1000, 20) << QPointF(1700, 20);

    // The grid decodes on its own thread while the rest of the window is built; its first paint
    // waits for it. The scene's size comes from the picture's header.
    auto backDecoding = std::make_unique<ImageDecodeTask>(QString::fromLatin1(backgroundPath));
    const int w = backDecoding->size().width();
    const int h = backDecoding->size().height();

    priv->scene = std::make_unique<QGraphicsScene>();
    priv->view = new ElementsGraphicsView(this);
    priv->layout = new QHBoxLayout(this);
    priv->layout->setSpacing(0);
    priv->layout->setContentsMargins(0, 0, 0, 0);
    priv->layout->addWidget(priv->view, 0);

    // The top row's grips, and the ring drawn there while hovered (2-wide pen), stand above the
    // background: the scene reaches past them from the start, so the view shows them as it comes
    // up and pans above them, and no load shifts it.
    const QRectF backRect(-(w / 2), -(h / 2), w, h);
    const double gripReach = RotatableRect::GripDistance + RotatableRect::GripSize / 2 + 1;
    QRectF reach = backRect;
    for (const QPointF &offset : qAsConst(priv->imageOffsets))
        reach |= QRectF(backRect.topLeft() + offset - QPointF(0, gripReach), QSizeF(1, 1));
    priv->scene->setSceneRect(reach);
    priv->scene->installEventFilter(priv.get());
    // Arrow keys and Tab reach the frame before the view scrolls or moves the focus on.
    priv->view->installEventFilter(priv.get());
    priv->view->setScene(priv->scene.get());
    priv->view->centerOn(priv->viewCentre);

    priv->background = new BackImageQGraphics;
    priv->background->setPixmap(std::move(backDecoding));
    priv->background->setSize(w, h);
    priv->background->setPos(-(w / 2), -(h / 2));
    priv->scene->addItem(priv->background);

    priv->gridPitch = double(int(priv->endMark.x() - priv->originMark.x()) / 58);

    // The history's actions live on the frame, so their shortcuts work wherever the focus is in
    // the main window (not in the file dialog, a window of its own).
    priv->undoAction = new QAction(tr("撤销"), this);
    priv->undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    priv->redoAction = new QAction(tr("重做"), this);
    priv->redoAction->setShortcuts(
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    priv->remeasureAction = new QAction(tr("重新测量"), this);
    priv->remeasureAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    priv->cancelDragAction = new QAction(this);
    priv->cancelDragAction->setShortcut(QKeySequence(Qt::Key_Escape));
    // Only while a drag is under way, so Esc is not taken from anything else.
    priv->cancelDragAction->setEnabled(false);
    priv->undoAction->setEnabled(false);
    priv->redoAction->setEnabled(false);
    priv->remeasureAction->setEnabled(false);
    // One of the two holds Ctrl+Z at a time, so the key is never ambiguous.
    priv->nothingToUndoAction = new QAction(this);
    priv->nothingToUndoAction->setShortcut(priv->undoAction->shortcut());
    addActions({priv->undoAction, priv->redoAction, priv->remeasureAction, priv->cancelDragAction,
                priv->nothingToUndoAction});
    priv->menu = new QMenu(this);
    priv->menu->addActions({priv->undoAction, priv->redoAction, priv->remeasureAction});
    priv->menu->addSeparator();
    priv->menu->addAction(priv->view->loupe()->toggleAction());

    OpertaionFramePrivate *p = priv.get();
    connect(priv->view, &ElementsGraphicsView::singal_OnMousePressed, p,
            &OpertaionFramePrivate::slot_OnViewMousePressed);
    connect(priv->view, &ElementsGraphicsView::singal_OnMouseMoved, p,
            &OpertaionFramePrivate::slot_OnViewMouseMoved);
    connect(priv->view, &ElementsGraphicsView::singal_OnMouseReleased, p,
            &OpertaionFramePrivate::slot_OnViewMouseReleased);
    connect(priv->view, &ElementsGraphicsView::singal_OnCurMousePos, p,
            &OpertaionFramePrivate::slot_OnViewCurMousePos);
    // A screen pixel spans another distance in the scene now: the sensitivity warning follows.
    connect(priv->view, &ElementsGraphicsView::singal_OnZoomChanged, p,
            &OpertaionFramePrivate::slot_OnZoomChanged);

    connect(priv->undoAction, &QAction::triggered, p, &OpertaionFramePrivate::undoKey);
    connect(priv->nothingToUndoAction, &QAction::triggered, p, &OpertaionFramePrivate::undoKey);
    connect(priv->redoAction, &QAction::triggered, p, &OpertaionFramePrivate::redoKey);
    connect(priv->remeasureAction, &QAction::triggered, p, &OpertaionFramePrivate::remeasure);
    // M (or the menu) switches the loupe, and the choice is kept for the next run: both are said.
    connect(priv->view->loupe()->toggleAction(), &QAction::triggered, p, [p](bool on) {
        p->tip(1,
               on ? OpertaionFrame::tr("放大镜已开启（按M切换，此选择在下次启动时保留）")
                  : OpertaionFrame::tr("放大镜已关闭（按M切换，此选择在下次启动时保留）"));
    });
    connect(priv->cancelDragAction, &QAction::triggered, p, &OpertaionFramePrivate::cancelDrag);
    connect(&priv->undoStack, &QUndoStack::canUndoChanged, priv->undoAction, &QAction::setEnabled);
    connect(&priv->undoStack, &QUndoStack::canUndoChanged, p,
            [p](bool canUndo) { p->nothingToUndoAction->setEnabled(!canUndo); });
    connect(&priv->undoStack, &QUndoStack::canRedoChanged, priv->redoAction, &QAction::setEnabled);
    connect(this, &OpertaionFrame::signal_OnTipChanged, p, [p](int code, const QString &text) {
        if (p->previewTipping)
            return;
        p->realTipCode = code;
        p->realTipText = text;
        p->realWarning.clear();
        p->previewInStatus = false;
        p->ratioInStatus = false;
    });
    connect(this, &OpertaionFrame::signal_OnRatioWarningChanged, p, [p](const QString &warning) {
        if (!p->previewTipping)
            p->realWarning = warning;
    });
    connect(&priv->undoStack, &QUndoStack::indexChanged, p, [p]() {
        if (!p->pushingNudge)
            p->nudgeBurstOpen = false;
    });

    // Focus given to the frame goes to the view, whose keys the frame reads.
    setFocusProxy(priv->view);
    d = std::move(priv);
    setProperty("IsNoBorder", true);
}

OpertaionFrame::~OpertaionFrame() = default;

const Measurement &OpertaionFrame::measurement() const
{
    return d->model;
}

QUndoStack *OpertaionFrame::undoStack() const
{
    return &d->undoStack;
}

void OpertaionFrame::contextMenuEvent(QContextMenuEvent *event)
{
    d->menu->popup(event->globalPos());
    event->accept();
}

void OpertaionFrame::resizeEvent(QResizeEvent *)
{
    if (!d)
        return;
    d->viewCentre = QPointF(width() / 2 - 2500, height() / 2 - 2500);
    d->view->centerOn(d->viewCentre);
}

void OpertaionFrame::slot_OnOpenImage(bool)
{
    // There are three places for images; a fourth is refused before any dialog is shown.
    if (d->images.size() >= d->imageOffsets.size()) {
        emit signal_OnTipChanged(0, tr("已加载%1张医学影像，不能再加载更多！").arg(d->imageOffsets.size()));
        return;
    }
    // The dialog QFileDialog::getOpenFileName shows, kept beyond its answer so that it can be
    // taken down while the file is read.
    auto dialog = std::make_unique<QFileDialog>(
            this, tr("选择医学影像"), QStringLiteral("."),
            tr("影像文件 files(*.jpg);;DICOM 影像 (*.dcm *.dicom);;所有文件 (*)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setSupportedSchemes({QStringLiteral("file")});
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QUrl url = dialog->selectedUrls().value(0);
    const QString path = url.isLocalFile() || url.isEmpty() ? url.toLocalFile() : url.toString();
    if (path.isEmpty())
        return;
    d->openImageFile(path, std::move(dialog));
}

void OpertaionFrame::slot_OnSaveDatas(bool)
{
    if (d->handles.isEmpty()) {
        emit signal_OnTipChanged(0, tr("请选择完支点后保存！"));
        return;
    }
    QString text = QStringLiteral(";");
    for (auto it = d->handles.cbegin(); it != d->handles.cend(); ++it) {
        const PictureGraphicItem *picture = d->images.at(it.key());
        const QRectF bounds = it.value()->boundingRect();
        text += QStringLiteral("%1,%2,%3,%4,%5,%6,%7;")
                        .arg(picture->pos().x())
                        .arg(picture->pos().y())
                        .arg(picture->size().width())
                        .arg(picture->size().height())
                        .arg(picture->angle())
                        .arg(bounds.x())
                        .arg(bounds.y());
    }
    if (d->images.size() == 3) {
        const PictureGraphicItem *second = d->images.at(1);
        text += QStringLiteral("%1,%2,%3,%4,%5")
                        .arg(second->pos().x())
                        .arg(second->pos().y())
                        .arg(second->size().width())
                        .arg(second->size().height())
                        .arg(second->angle());
    }
    QString logError;
    const bool logSaved = writeLog(text, "", 4, &logError);
    // Rendering and writing the picture at its full size takes a moment.
    BusyCursor busy;

    // The row and the picture carry one time, so the row names the picture saved with it.
    MeasurementRecord record = d->record(logClockNow());
    const QString offPictures = OpertaionFramePrivate::offPicturesNote(record);
    // The same measurement saved again would count twice as a repeat reading: the log line above
    // is written as for every save, the table and the pictures get nothing.
    const QStringList content = OpertaionFramePrivate::savedContent(record);
    if (!d->lastSavedContent.isEmpty() && content == d->lastSavedContent) {
        const QString unchanged
                = tr("该测量自%1保存后未改变，未重复写入测量记录表和标注图片。")
                          .arg(d->lastSavedTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (logSaved)
            emit signal_OnTipChanged(1, tr("保存数据成功！") + unchanged + offPictures);
        else
            emit signal_OnTipChanged(0, tr("测量数据未保存：%1").arg(logError) + unchanged);
        return;
    }
    // DICOM, step 1: the pictures' identities and the JPEGs' captures' UIDs, which the row records;
    // nothing is written yet. Only a measurement with a ratio has a report to reference them.
    std::optional<MeasurementDicom::Case> dicom;
    if (record.ratio)
        dicom = MeasurementDicom::prepare(&record);
    QString pictureError;
    const QImage annotated = MeasurementPicture::render(
            d->scene.get(), record.ratio ? OpertaionFramePrivate::ratioText(*record.ratio) : QString(),
            record.warnings);
    const bool pictureSaved
            = MeasurementPicture::write(annotated, record.time, &record.picture, &pictureError);
    QString rowError;
    const bool rowSaved = MeasurementCsv::append(record, &rowError);
    // DICOM, step 2: the captures and the report, after the row so that they never cost it, and
    // only with it: a report without its row would be sent twice when the user saves again.
    MeasurementDicom::Written written;
    if (dicom && rowSaved)
        written = MeasurementDicom::write(record, *dicom);
    else if (dicom)
        written.reportError = tr("测量记录表未保存，未写入 DICOM 报告");
    const QString &reportError = written.reportError;
    const QString &dicomError = written.captureError;
    // Said only of a report that was written.
    const QString patientNote
            = dicom && reportError.isEmpty() ? MeasurementDicom::patientNote(dicom->subject) : QString();

    if (rowSaved && pictureSaved) {
        d->lastSavedContent = content;
        d->lastSavedTime = record.time;
    }
    if (logSaved && rowSaved && pictureSaved && reportError.isEmpty() && dicomError.isEmpty()) {
        emit signal_OnTipChanged(1, tr("保存数据成功！") + offPictures + patientNote);
        return;
    }
    QStringList saved;
    QStringList failed;
    (logSaved ? saved : failed) << tr("日志");
    (rowSaved ? saved : failed) << tr("测量记录表");
    (pictureSaved ? saved : failed) << tr("标注图片");
    if (dicom) {
        (reportError.isEmpty() ? saved : failed) << tr("DICOM 报告");
        if (!dicomError.isEmpty())
            failed << tr("DICOM 影像引用");
    }
    QStringList reasons;
    for (const QString &reason : {logError, rowError, pictureError, reportError, dicomError}) {
        if (!reason.isEmpty())
            reasons << reason;
    }
    if (saved.isEmpty()) {
        emit signal_OnTipChanged(0, tr("测量数据未保存：%1").arg(reasons.join(tr("；"))));
        return;
    }
    emit signal_OnTipChanged(
            0,
            tr("测量数据未完整保存：已保存%1，未保存%2：%3")
                            .arg(saved.join(tr("、")), failed.join(tr("、")), reasons.join(tr("；")))
                    + offPictures + (offPictures.isEmpty() && !patientNote.isEmpty() ? tr("。") : QString())
                    + patientNote);
}

void OpertaionFrame::slot_OnCombineOperate(bool) { }

void OpertaionFrame::slot_OnShowCoordinates(bool shown)
{
    d->view->loupe()->setCoordinatesShown(shown);
}

void OpertaionFrame::slot_OnLockItems(int state)
{
    const bool editable = state != Qt::Checked;
    for (PictureGraphicItem *picture : qAsConst(d->images))
        picture->setEditable(editable);
    d->layersEditable = editable;
    emit signal_OnTipChanged(1, editable ? tr("所有医学影像图层被解锁！") : tr("所有医学影像图层被锁定！"));
}
