#include "workspace/OpertaionFrame.h"

#include "items/PictureGraphicItem.h"
#include "workspace/agreement/AgreementWindow.h"
#include "workspace/interaction/HistoryActions.h"
#include "workspace/interaction/WorkspaceMenu.h"
#include "workspace/interaction/WorkspaceTool.h"
#include "workspace/pacs/PacsOpening.h"
#include "workspace/pictures/PictureOpener.h"
#include "workspace/record/MeasurementSaver.h"
#include "workspace/record/ReaderDialog.h"
#include "workspace/reopen/RecordReopener.h"
#include "workspace/scene/GridBackground.h"
#include "workspace/scene/MarkLayer.h"
#include "workspace/scene/PreviewOverlay.h"
#include "workspace/session/WorkspaceSession.h"
#include "workspace/status/StatusLine.h"
#include "workspace/status/StatusTexts.h"
#include "workspace/view/ElementsGraphicsView.h"
#include "workspace/view/Loupe.h"
#include "workspace/view/ViewPan.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QMenu>

#include <utility>

// The frame's parts and the one thing that is the frame's own: the lock.
class OpertaionFramePrivate : public QObject
{
public:
    explicit OpertaionFramePrivate(OpertaionFrame *owner);

    // A read picture joins the scene at its place and the session's layout, wired to the tool.
    void installPicture(PictureGraphicItem *item, const QString &file);
    // False, having said so, when the three places for pictures are taken.
    bool hasRoom();
    // An opened picture at the next of the three places.
    void placeOpened(std::unique_ptr<PictureGraphicItem> item, const QString &file);

    OpertaionFrame *q;
    // Owned here rather than left to the end of the process, so the items go with the frame.
    std::unique_ptr<QGraphicsScene> scene;
    ElementsGraphicsView *view;
    GridBackground grid;
    ViewPan pan;
    bool layersEditable = false;
    QList<PictureGraphicItem *> pictures; // load order; the scene owns them

    WorkspaceMenu menu; // the right-click menu: every entry joins it in the constructor
    HistoryActions history;
    QAction *reviseAction; // 修改, while a reopened measurement is reviewed
    QAction *openRecordsAction; // 打开测量记录…
    PictureOpener opener;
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
    , grid(scene.get())
    , pan(view)
    , menu(owner)
    , history(owner, &menu)
    , reviseAction(menu.add(WorkspaceMenu::Group::Records, OpertaionFrame::tr("修改"), {},
                            WorkspaceMenu::Reach::AlsoOnPictures))
    , openRecordsAction(menu.add(WorkspaceMenu::Group::Records, OpertaionFrame::tr("打开测量记录…"),
                                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
                                 WorkspaceMenu::Reach::AlsoOnPictures))
    , opener({owner, [this]() { return hasRoom(); },
              [this](std::unique_ptr<PictureGraphicItem> item, const QString &file) {
                  placeOpened(std::move(item), file);
              },
              [this](int code, const QString &text) { status.tip(code, text); }},
             owner)
    , pacs({owner, [this]() { return hasRoom(); }, [this](const QString &file) { opener.open(file); }})
    , marks(scene.get())
    , preview(scene.get())
    , tool({&session, &marks, &preview, &status, view, scene.get(), &pictures, history.cancelDrag,
            history.remeasure, menu.menu(), [this](QPointF s) { return grid.toGrid(s); }})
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
    reviseAction->setEnabled(false); // nothing reopened yet
    menu.add(WorkspaceMenu::Group::View, {view->loupe()->toggleAction()},
             WorkspaceMenu::Reach::AlsoOnPictures);
    // 阅片者… and 统计… are made on the menu by their own dialogs; they join its readers' group.
    menu.add(WorkspaceMenu::Group::Readers,
             {ReaderDialog::addTo(menu.menu(), q), AgreementWindow::addTo(menu.menu(), q)},
             WorkspaceMenu::Reach::AlsoOnPictures);
    menu.add(WorkspaceMenu::Group::Pacs, pacs.entries());
    history.connectTo(&tool, session.undoStack());
    connect(&pacs, &PacsOpening::signal_OnTipChanged, &status, &StatusLine::tip);
    connect(openRecordsAction, &QAction::triggered, q, &OpertaionFrame::slot_OnOpenRecordList);
    connect(reviseAction, &QAction::triggered, q, &OpertaionFrame::slot_OnRevise);
    // M (or the menu) switches the loupe, and the choice is kept for the next run: both are said.
    connect(view->loupe()->toggleAction(), &QAction::triggered, this,
            [this](bool on) { status.tip(1, StatusTexts::loupeSwitched(on)); });
}

bool OpertaionFramePrivate::hasRoom()
{
    if (pictures.size() >= grid.places()) {
        status.tip(0, StatusTexts::tooManyPictures(grid.places()));
        return false;
    }
    return true;
}

void OpertaionFramePrivate::placeOpened(std::unique_ptr<PictureGraphicItem> item, const QString &file)
{
    item->setPos(grid.place(pictures.size()));
    PictureGraphicItem *placed = item.release(); // the scene's from here on
    installPicture(placed, file);
    status.tip(1, StatusTexts::loaded(pictures.size(), placed->details()));
}

void OpertaionFramePrivate::installPicture(PictureGraphicItem *item, const QString &file)
{
    scene->addItem(item);
    pictures.append(item);
    tool.reachPastPictures();
    connect(item, &PictureGraphicItem::signal_OnSelectedPoint, &tool, &WorkspaceTool::pickOnPicture);
    connect(item, &PictureGraphicItem::signal_OnWheelChanged, &tool, &WorkspaceTool::wheelOnPicture);
    // Over a picture its own menu opens: the workspace's entries come with it.
    item->setMenuActions(menu.pictureEntries());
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
    GridBackground::prefetch();
}

OpertaionFrame::OpertaionFrame(QWidget *parent)
    : QFrame(parent)
    , d(std::make_unique<OpertaionFramePrivate>(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->view, 0);
    d->view->setScene(d->scene.get());
    d->pan.centreOn(QPointF());

    connect(d->view, &ElementsGraphicsView::singal_OnCurMousePos, this, [this](QPointF p) {
        const QPoint pixel(int(p.x()), int(p.y()));
        emit signal_OnCurPosChanged(d->grid.toGrid(d->view->mapToScene(pixel)));
    });
    // A screen pixel spans another distance in the scene now: the sensitivity warning follows.
    connect(d->view, &ElementsGraphicsView::singal_OnZoomChanged, &d->tool, &WorkspaceTool::zoomChanged);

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
    d->menu.menu()->addSeparator();
    d->menu.menu()->addAction(action);
}

void OpertaionFrame::contextMenuEvent(QContextMenuEvent *event)
{
    d->menu.popup(event->globalPos());
    event->accept();
}

void OpertaionFrame::resizeEvent(QResizeEvent *)
{
    d->pan.centreOn(QPointF(width() / 2 - 2500, height() / 2 - 2500));
}

void OpertaionFrame::slot_OnOpenImage(bool)
{
    // There are three places for images; a fourth is refused before any dialog is shown.
    d->opener.chooseAndOpen();
}

void OpertaionFrame::slot_OnSaveDatas(bool)
{
    d->tool.absorbScene();
    // How each picture is shown is set on the picture itself; the row keeps it as it is now.
    for (int i = 0; i < d->pictures.size(); ++i)
        d->session.setDisplay(i, d->pictures.at(i)->displaySettings());
    MeasurementSaver::View view;
    view.toGrid = [this](QPointF s) { return d->grid.toGrid(s); };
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
