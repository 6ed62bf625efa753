#include "workspace/OpertaionFrame.h"

#include "items/BackImageQGraphics.h"
#include "items/ImageDecodeTask.h"
#include "items/PictureGraphicItem.h"
#include "items/RotatableRect.h"
#include "workspace/agreement/AgreementWindow.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/basics/GeometryHelpers.h"
#include "workspace/interaction/WorkspaceTool.h"
#include "workspace/pacs/PacsOpening.h"
#include "workspace/pictures/PictureLoader.h"
#include "workspace/record/MeasurementSaver.h"
#include "workspace/record/ReaderDialog.h"
#include "workspace/reopen/RecordReopener.h"
#include "workspace/scene/MarkLayer.h"
#include "workspace/scene/PreviewOverlay.h"
#include "workspace/session/WorkspaceSession.h"
#include "workspace/status/StatusLine.h"
#include "workspace/status/StatusTexts.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QMenu>
#include <QUrl>

namespace {
const char *const backgroundPath = ":/darkstyle/img_background.png";
} // namespace

// The frame's parts and the few things that are the frame's own: the grid, the pan, the lock.
class OpertaionFramePrivate : public QObject
{
public:
    explicit OpertaionFramePrivate(OpertaionFrame *owner);

    void slot_OnViewMousePressed(QPointF p);
    void slot_OnViewMouseMoved(QPointF p);
    void slot_OnViewMouseReleased(QPointF p);
    void slot_OnViewCurMousePos(QPointF p);
    QPointF toWorkspace(const QPointF &scenePos) const;
    // The dialog the path was chosen in goes while the file is read.
    void openImageFile(const QString &path, std::unique_ptr<QFileDialog> dialog);
    // A read picture joins the scene at its place and the session's layout, wired to the tool.
    void installPicture(PictureGraphicItem *item, const QString &file);
    // False, having said so, when the three places for pictures are taken.
    bool hasRoom();
    QAction *action(const QString &text, const QList<QKeySequence> &keys);

    OpertaionFrame *q;
    // Owned here rather than left to the end of the process, so the items go with the frame.
    std::unique_ptr<QGraphicsScene> scene;
    ElementsGraphicsView *view;
    BackImageQGraphics *background = nullptr;
    bool layersEditable = false;
    bool panning = false;
    QPointF viewCentre; // scene
    QPointF panAnchor; // viewport pixels
    QList<PictureGraphicItem *> pictures; // load order; the scene owns them
    const QList<QPointF> imageOffsets {QPointF(320, 20), QPointF(1000, 20),
                                       QPointF(1700, 20)}; // from the background
    const QPointF originMark {52.9087, 59.8888}; // background image pixels
    const QPointF endMark {2106.1087, 59.8888};
    const double gridPitch = double(int(endMark.x() - originMark.x()) / 58);

    // The history's actions live on the frame, so their shortcuts work wherever the focus is in
    // the main window (not in the file dialog, a window of its own).
    QAction *undoAction;
    QAction *redoAction;
    QAction *remeasureAction;
    QAction *cancelDragAction;
    // Ctrl+Z while 撤销 is disabled: an enabled twin, so that the key is answered. One of the two
    // holds the key at a time, so it is never ambiguous.
    QAction *nothingToUndoAction;
    QMenu *menu;
    QAction *openRecordsAction = nullptr; // 打开测量记录…
    QAction *reviseAction = nullptr; // 修改, while a reopened measurement is reviewed
    QAction *readerAction = nullptr; // 阅片者：NAME…
    QAction *agreementAction = nullptr; // 统计…
    PacsOpening pacs;

    WorkspaceSession session;
    StatusLine status;
    MarkLayer marks;
    PreviewOverlay preview;
    WorkspaceTool tool;
    MeasurementSaver saver;
    RecordReopener reopener;
};

OpertaionFramePrivate::OpertaionFramePrivate(OpertaionFrame *owner)
    : q(owner)
    , scene(std::make_unique<QGraphicsScene>())
    , view(new ElementsGraphicsView(owner))
    , undoAction(action(OpertaionFrame::tr("撤销"), {QKeySequence(Qt::CTRL | Qt::Key_Z)}))
    , redoAction(action(OpertaionFrame::tr("重做"),
                        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}))
    , remeasureAction(action(OpertaionFrame::tr("重新测量"), {QKeySequence(Qt::CTRL | Qt::Key_R)}))
    , cancelDragAction(action(QString(), {QKeySequence(Qt::Key_Escape)}))
    , nothingToUndoAction(action(QString(), {QKeySequence(Qt::CTRL | Qt::Key_Z)}))
    , menu(new QMenu(owner))
    , pacs({owner, [this]() { return hasRoom(); },
            [this](const QString &file) { openImageFile(file, nullptr); }})
    , marks(scene.get())
    , preview(scene.get())
    , tool({&session, &marks, &preview, &status, view, scene.get(), &pictures, cancelDragAction,
            remeasureAction, menu, [this](QPointF s) { return toWorkspace(s); }})
    , reopener({owner, &pictures, &status, &session, &saver, &tool,
                [this](bool enabled) { reviseAction->setEnabled(enabled); },
                [this](PictureGraphicItem *item, const QString &file) { installPicture(item, file); },
                [this]() {
                    for (PictureGraphicItem *picture : qAsConst(pictures))
                        picture->setEditable(false);
                    layersEditable = false;
                    emit q->signal_OnLockButtonStatusChanged(true);
                },
                [this]() {
                    tool.setReviewLocked(false);
                    reviseAction->setEnabled(false);
                    const QList<PictureGraphicItem *> gone = std::exchange(pictures, {});
                    session.clear();
                    qDeleteAll(gone); // each leaves the scene as it goes
                }})
{
}

QAction *OpertaionFramePrivate::action(const QString &text, const QList<QKeySequence> &keys)
{
    auto *a = new QAction(text, q);
    a->setShortcuts(keys);
    // Enabled when there is something to do; Esc only while a drag is under way, so it is not
    // taken from anything else.
    a->setEnabled(false);
    q->addAction(a);
    return a;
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
    emit q->signal_OnCurPosChanged(toWorkspace(view->mapToScene(pixel)));
}

QPointF OpertaionFramePrivate::toWorkspace(const QPointF &scenePos) const
{
    return sceneToGrid(scenePos, background->pos(), originMark, gridPitch);
}

bool OpertaionFramePrivate::hasRoom()
{
    if (pictures.size() >= imageOffsets.size()) {
        status.tip(0, StatusTexts::tooManyPictures(imageOffsets.size()));
        return false;
    }
    return true;
}

void OpertaionFramePrivate::openImageFile(const QString &path, std::unique_ptr<QFileDialog> dialog)
{
    // Taking the dialog down saves its settings and waits for its file system thread, often
    // 10-20 ms; done beside the decode, the picture does not wait for it.
    // The window goes on while the file is read, and Esc cancels the read.
    PictureLoader::Loaded loaded = PictureLoader::load(
            path, [&dialog]() { dialog.reset(); }, [this](const QString &text) { status.tip(1, text); });
    if (!loaded.item) {
        status.tip(loaded.cancelled ? 1 : 0, loaded.refusal);
        return;
    }
    PictureGraphicItem *item = loaded.item.release();
    item->setPos(background->pos() + imageOffsets.at(pictures.size()));
    installPicture(item, loaded.file);
    status.tip(1, StatusTexts::loaded(pictures.size(), item->details()));
}

void OpertaionFramePrivate::installPicture(PictureGraphicItem *item, const QString &file)
{
    scene->addItem(item);
    pictures.append(item);
    tool.reachPastPictures();
    connect(item, &PictureGraphicItem::signal_OnSelectedPoint, &tool, &WorkspaceTool::pickOnPicture);
    connect(item, &PictureGraphicItem::signal_OnWheelChanged, &tool, &WorkspaceTool::wheelOnPicture);
    // Over a picture its own menu opens: the workspace's entries come with it.
    item->setMenuActions({undoAction, redoAction, remeasureAction, reviseAction, openRecordsAction,
                          view->loupe()->toggleAction(), readerAction, agreementAction});
    WorkspaceSession::Picture picture;
    picture.file = file;
    picture.sourceSize = item->pixmap().size();
    picture.geometry = MarkLayer::geometryOf(item);
    picture.display = item->displaySettings();
    picture.pixelSpacing = item->details().pixelSpacing;
    picture.spacingTag = item->details().spacingTag;
    session.addPicture(picture);
}

void OpertaionFrame::prefetchBackground()
{
    ImageDecodeTask::prefetch(QString::fromLatin1(backgroundPath));
}

OpertaionFrame::OpertaionFrame(QWidget *parent)
    : QFrame(parent)
    , d(std::make_unique<OpertaionFramePrivate>(this))
{
    // The grid decodes on its own thread while the rest of the window is built; its first paint
    // waits for it. The scene's size comes from the picture's header.
    auto backDecoding = std::make_unique<ImageDecodeTask>(QString::fromLatin1(backgroundPath));
    const int w = backDecoding->size().width();
    const int h = backDecoding->size().height();

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->view, 0);

    // The top row's grips, and the ring drawn there while hovered (2-wide pen), stand above the
    // background: the scene reaches past them from the start, so the view shows them as it comes
    // up and pans above them, and no load shifts it.
    const QRectF backRect(-(w / 2), -(h / 2), w, h);
    const double gripReach = RotatableRect::GripDistance + RotatableRect::GripSize / 2 + 1;
    QRectF reach = backRect;
    for (const QPointF &offset : d->imageOffsets)
        reach |= QRectF(backRect.topLeft() + offset - QPointF(0, gripReach), QSizeF(1, 1));
    d->scene->setSceneRect(reach);
    d->view->setScene(d->scene.get());
    d->view->centerOn(d->viewCentre);

    d->background = new BackImageQGraphics;
    d->background->setPixmap(std::move(backDecoding));
    d->background->setSize(w, h);
    d->background->setPos(-(w / 2), -(h / 2));
    d->scene->addItem(d->background);

    d->openRecordsAction = d->action(tr("打开测量记录…"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)});
    d->openRecordsAction->setEnabled(true);
    d->reviseAction = d->action(tr("修改"), {});
    d->menu->addActions({d->undoAction, d->redoAction, d->remeasureAction});
    d->menu->addSeparator();
    d->menu->addActions({d->reviseAction, d->openRecordsAction});
    d->menu->addSeparator();
    d->menu->addAction(d->view->loupe()->toggleAction());
    d->menu->addSeparator();
    d->readerAction = ReaderDialog::addTo(d->menu, this);
    d->agreementAction = AgreementWindow::addTo(d->menu, this);
    connect(d->openRecordsAction, &QAction::triggered, this, &OpertaionFrame::slot_OnOpenRecordList);
    connect(d->reviseAction, &QAction::triggered, this, &OpertaionFrame::slot_OnRevise);
    d->menu->addSeparator();
    d->pacs.addTo(d->menu);
    connect(&d->pacs, &PacsOpening::signal_OnTipChanged, &d->status, &StatusLine::tip);

    OpertaionFramePrivate *p = d.get();
    connect(d->view, &ElementsGraphicsView::singal_OnMousePressed, p,
            &OpertaionFramePrivate::slot_OnViewMousePressed);
    connect(d->view, &ElementsGraphicsView::singal_OnMouseMoved, p,
            &OpertaionFramePrivate::slot_OnViewMouseMoved);
    connect(d->view, &ElementsGraphicsView::singal_OnMouseReleased, p,
            &OpertaionFramePrivate::slot_OnViewMouseReleased);
    connect(d->view, &ElementsGraphicsView::singal_OnCurMousePos, p,
            &OpertaionFramePrivate::slot_OnViewCurMousePos);
    // A screen pixel spans another distance in the scene now: the sensitivity warning follows.
    connect(d->view, &ElementsGraphicsView::singal_OnZoomChanged, &d->tool, &WorkspaceTool::zoomChanged);

    QUndoStack *history = d->session.undoStack();
    d->nothingToUndoAction->setEnabled(true);
    connect(d->undoAction, &QAction::triggered, &d->tool, &WorkspaceTool::undo);
    connect(d->nothingToUndoAction, &QAction::triggered, &d->tool, &WorkspaceTool::undo);
    connect(d->redoAction, &QAction::triggered, &d->tool, &WorkspaceTool::redo);
    connect(history, &QUndoStack::canUndoChanged, d->nothingToUndoAction,
            [this](bool canUndo) { d->nothingToUndoAction->setEnabled(!canUndo); });
    connect(d->remeasureAction, &QAction::triggered, &d->tool, &WorkspaceTool::remeasure);
    // M (or the menu) switches the loupe, and the choice is kept for the next run: both are said.
    connect(d->view->loupe()->toggleAction(), &QAction::triggered, this,
            [this](bool on) { d->status.tip(1, StatusTexts::loupeSwitched(on)); });
    connect(d->cancelDragAction, &QAction::triggered, &d->tool, &WorkspaceTool::cancelDrag);
    connect(history, &QUndoStack::canUndoChanged, d->undoAction, &QAction::setEnabled);
    connect(history, &QUndoStack::canRedoChanged, d->redoAction, &QAction::setEnabled);

    connect(&d->status, &StatusLine::tipChanged, this, &OpertaionFrame::signal_OnTipChanged);
    connect(&d->status, &StatusLine::warningChanged, this, &OpertaionFrame::signal_OnRatioWarningChanged);
    connect(&d->tool, &WorkspaceTool::largeTip, this, &OpertaionFrame::signal_OnShowLargeTip);
    // The first landmark locks the pictures, unless the user cleared the lock box before.
    connect(&d->tool, &WorkspaceTool::firstPick, this, [this]() {
        if (!d->layersEditable)
            emit signal_OnLockButtonStatusChanged(true);
    });

    // Focus given to the frame goes to the view, whose keys the tool reads.
    setFocusProxy(d->view);
    setProperty("IsNoBorder", true);
}

OpertaionFrame::~OpertaionFrame() = default;

const Measurement &OpertaionFrame::measurement() const
{
    return d->session.measurement();
}

QUndoStack *OpertaionFrame::undoStack() const
{
    return d->session.undoStack();
}

void OpertaionFrame::addMenuEntry(QAction *action)
{
    d->menu->addSeparator();
    d->menu->addAction(action);
}

void OpertaionFrame::contextMenuEvent(QContextMenuEvent *event)
{
    d->menu->popup(event->globalPos());
    event->accept();
}

void OpertaionFrame::resizeEvent(QResizeEvent *)
{
    d->viewCentre = QPointF(width() / 2 - 2500, height() / 2 - 2500);
    d->view->centerOn(d->viewCentre);
}

void OpertaionFrame::slot_OnOpenImage(bool)
{
    // There are three places for images; a fourth is refused before any dialog is shown.
    if (d->pictures.size() >= d->imageOffsets.size()) {
        d->status.tip(0, StatusTexts::tooManyPictures(d->imageOffsets.size()));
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
    d->tool.absorbScene();
    // How each picture is shown is set on the picture itself; the row keeps it as it is now.
    for (int i = 0; i < d->pictures.size(); ++i)
        d->session.setDisplay(i, d->pictures.at(i)->displaySettings());
    MeasurementSaver::View view;
    view.toGrid = [this](QPointF s) { return d->toWorkspace(s); };
    view.pictureAt = [this](QPointF s) { return d->tool.pictureAt(s); };
    view.toSource = [this](int picture, QPointF s) { return d->pictures.at(picture)->mapSceneToSource(s); };
    view.sceneUnitsPerPixel = 1.0 / d->view->zoomFactor();
    const MeasurementSaver::Outcome outcome = d->saver.save(d->session, view, d->scene.get());
    d->status.tip(outcome.code, outcome.text);
    d->pacs.sendSaved(outcome.report, outcome.captures);
    d->reopener.saved(outcome);
}

void OpertaionFrame::slot_OnCombineOperate(bool) { }

void OpertaionFrame::slot_OnShowCoordinates(bool shown)
{
    d->view->loupe()->setCoordinatesShown(shown);
}

bool OpertaionFrame::reopenRecord(const QString &tablePath, const QString &rowId, bool blind)
{
    return d->reopener.reopenRecord(tablePath, rowId, blind);
}

bool OpertaionFrame::isReviewLocked() const
{
    return d->tool.isReviewLocked();
}

QString OpertaionFrame::revisedRow() const
{
    return d->saver.revises();
}

void OpertaionFrame::slot_OnOpenRecordList()
{
    d->reopener.openRecordList();
}

void OpertaionFrame::slot_OnRevise()
{
    d->reopener.revise();
}

void OpertaionFrame::slot_OnLockItems(int state)
{
    const bool editable = state != Qt::Checked;
    if (editable && d->tool.isReviewLocked()) {
        // The lock box shows the review: it is ticked again, and nothing is unlocked.
        emit signal_OnLockButtonStatusChanged(true);
        d->status.tip(0, tr("重新打开的测量仅供查看：请先在右键菜单中点击“修改”"));
        return;
    }
    for (PictureGraphicItem *picture : qAsConst(d->pictures))
        picture->setEditable(editable);
    d->layersEditable = editable;
    d->status.tip(1, StatusTexts::locked(!editable));
}
