#include "workspace/OpertaionFrame.h"

#include "items/BackImageQGraphics.h"
#include "items/ImageDecodeTask.h"
#include "items/PictureGraphicItem.h"
#include "items/RotatableRect.h"
#include "workspace/RecordReopen.h"
#include "workspace/basics/DurableFile.h"
#include "workspace/basics/GeometryHelpers.h"
#include "workspace/interaction/WorkspaceTool.h"
#include "workspace/pacs/PacsOutboxSender.h"
#include "workspace/pacs/PacsSearchDialog.h"
#include "workspace/pacs/PacsSettingsDialog.h"
#include "workspace/pictures/PictureLoader.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/record/MeasurementSaver.h"
#include "workspace/record/RecordListDialog.h"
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
    // The workspace reopened as the request says (RecordReopen made the pictures).
    bool reopen(const ReopenRequest &request);
    void openFromPacs();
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
    QString lastTable; // the table the record list showed last
    // The PACS: pictures from it, its settings, and what waits in the outbox sent again.
    QAction *pacsOpenAction;
    QAction *pacsSettingsAction;
    QAction *pacsResendAction;
    PacsOutboxSender outboxSender;

    WorkspaceSession session;
    StatusLine status;
    MarkLayer marks;
    PreviewOverlay preview;
    WorkspaceTool tool;
    MeasurementSaver saver;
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
    , marks(scene.get())
    , preview(scene.get())
    , tool({&session, &marks, &preview, &status, view, scene.get(), &pictures, cancelDragAction,
            remeasureAction, menu, [this](QPointF s) { return toWorkspace(s); }})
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

void OpertaionFramePrivate::openFromPacs()
{
    if (pictures.size() >= imageOffsets.size()) {
        status.tip(0, StatusTexts::tooManyPictures(imageOffsets.size()));
        return;
    }
    const PacsSettings settings = PacsSettings::loadFromProgramSettings();
    if (!settings.problem().isEmpty()) {
        status.tip(0, settings.problem());
        return;
    }
    PacsSearchDialog dialog(settings, configFolderPath() + QStringLiteral("/pacs-cache"), q);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Each retrieved picture goes through the same reader and the same places as a file.
    for (const QString &file : dialog.files()) {
        if (pictures.size() >= imageOffsets.size()) {
            status.tip(0, StatusTexts::tooManyPictures(imageOffsets.size()));
            return;
        }
        openImageFile(file, nullptr);
    }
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
                          view->loupe()->toggleAction()});
    WorkspaceSession::Picture picture;
    picture.file = file;
    picture.sourceSize = item->pixmap().size();
    picture.geometry = MarkLayer::geometryOf(item);
    picture.display = item->displaySettings();
    picture.pixelSpacing = item->details().pixelSpacing;
    picture.spacingTag = item->details().spacingTag;
    session.addPicture(picture);
}

bool OpertaionFramePrivate::reopen(const ReopenRequest &request)
{
    RecordReopen::Pictures read;
    QString why;
    if (!RecordReopen::readPictures(request, &read, &why,
                                    [this](const QString &text) { status.tip(1, text); })) {
        status.tip(0, why);
        return false;
    }
    // From here on nothing can fail: the pictures and the measurement go in together.
    for (size_t n = 0; n < read.size(); ++n)
        installPicture(read.at(n).release(), QFileInfo(request.paths.at(n)).absoluteFilePath());
    session.restoreFromRecord(request.plan.measurement);
    saver.startRevising(request.plan.blind ? QString() : request.rowId);
    tool.setReviewLocked(!request.plan.blind);
    reviseAction->setEnabled(!request.plan.blind);
    // The pictures stay where the row put them, as after the first pick of a measurement.
    for (PictureGraphicItem *picture : qAsConst(pictures))
        picture->setEditable(false);
    layersEditable = false;
    emit q->signal_OnLockButtonStatusChanged(true);

    QString opened = request.plan.blind
            ? OpertaionFrame::tr("已重新打开第%1行的影像（不含支点、各点和比例），可开始新的测量。")
                      .arg(request.rowNumber)
            : OpertaionFrame::tr("已重新打开第%1行的测量，仅供查看；如需修改，请在右键菜单中点击“修改”。")
                      .arg(request.rowNumber);
    if (!request.notes.isEmpty())
        opened += request.notes.join(OpertaionFrame::tr("；")) + OpertaionFrame::tr("。");
    status.tip(1, opened);
    tool.announceRestored();
    return true;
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
    connect(d->openRecordsAction, &QAction::triggered, this, &OpertaionFrame::slot_OnOpenRecordList);
    connect(d->reviseAction, &QAction::triggered, this, &OpertaionFrame::slot_OnRevise);
    d->menu->addSeparator();
    d->pacsOpenAction = d->menu->addAction(tr("从PACS打开…"));
    d->pacsSettingsAction = d->menu->addAction(tr("PACS 设置…"));
    d->pacsResendAction = d->menu->addAction(tr("重新发送"));
    connect(d->pacsOpenAction, &QAction::triggered, this, [this] { d->openFromPacs(); });
    connect(d->pacsSettingsAction, &QAction::triggered, this, [this] {
        PacsSettingsDialog dialog(PacsSettings::loadFromProgramSettings(),
                                  configFolderPath() + QStringLiteral("/pacs-cache"), this);
        if (dialog.exec() == QDialog::Accepted)
            d->status.tip(1, tr("PACS设置已保存"));
    });
    connect(d->pacsResendAction, &QAction::triggered, this, [this] {
        const PacsSettings settings = PacsSettings::loadFromProgramSettings();
        const QString outbox = configFolderPath() + QStringLiteral("/outbox");
        if (d->outboxSender.send(settings, outbox))
            d->status.tip(1, tr("正在向PACS发送发件箱里的文件…"));
        else if (d->outboxSender.isSending())
            d->status.tip(1, tr("发件箱正在发送"));
        else if (!settings.isSet())
            d->status.tip(0, settings.problem());
        else
            d->status.tip(1, tr("发件箱是空的"));
    });
    connect(&d->outboxSender, &PacsOutboxSender::signal_OnTipChanged, &d->status, &StatusLine::tip);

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
}

void OpertaionFrame::slot_OnCombineOperate(bool) { }

void OpertaionFrame::slot_OnShowCoordinates(bool shown)
{
    d->view->loupe()->setCoordinatesShown(shown);
}

bool OpertaionFrame::reopenRecord(const QString &tablePath, const QString &rowId, bool blind)
{
    // Said before any picture is hashed or asked for.
    if (!d->pictures.isEmpty()) {
        d->status.tip(0,
                      tr("工作区中已打开影像，无法在此重新打开测量记录；请在新启动的程序中打开"
                         "（Ctrl+Shift+O 或 tarnwick --reopen）"));
        return false;
    }
    QString refusal;
    const std::optional<ReopenRequest> request
            = ReopenRequest::prepare(tablePath, rowId, blind, &refusal,
                                     [this](int number, const QString &file, const QString &sha256) {
                                         return RecordReopen::choosePicture(this, number, file, sha256);
                                     });
    if (!request) {
        d->status.tip(0, refusal);
        return false;
    }
    return d->reopen(*request);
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
    RecordListDialog dialog(this, d->lastTable.isEmpty() ? MeasurementCsv::defaultPath() : d->lastTable);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    d->lastTable = dialog.tablePath();
    if (chosen)
        reopenRecord(dialog.tablePath(), dialog.chosenRow(), dialog.blind());
}

void OpertaionFrame::slot_OnRevise()
{
    if (!d->tool.isReviewLocked())
        return;
    d->tool.setReviewLocked(false);
    d->reviseAction->setEnabled(false);
    d->status.tip(1, tr("开始修改：保存时将追加为新的一行（修订），原来的行保持不变"));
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
