#include "OpertaionFrame.h"

#include "BackImageQGraphics.h"
#include "ElementsGraphicsView.h"
#include "GeometryHelpers.h"
#include "ImageDecodeTask.h"
#include "LineItem.h"
#include "LogWriter.h"
#include "MedicalImageReader.h"
#include "PictureGraphicItem.h"
#include "PointItem.h"
#include "SelectCircleItem.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPolygonF>

#include <cmath>

namespace {

// Centre of an item in scene coordinates: its bounding rectangle's centre plus its position.
QPointF sceneCentre(const QGraphicsItem *item)
{
    return item->pos() + item->boundingRect().center();
}

// Shows the busy cursor for as long as it lives, whichever way the load ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

class OpertaionFramePrivate : public QObject
{
public:
    explicit OpertaionFramePrivate(OpertaionFrame *owner);
    ~OpertaionFramePrivate() override;

    void slot_OnViewMousePressed(QPointF p);
    void slot_OnViewMouseMoved(QPointF p);
    void slot_OnViewMouseReleased(QPointF p);
    void slot_OnViewCurMousePos(QPointF p);
    void slot_OnImageWheel(PictureGraphicItem *item, int step);

    void slot_OnSelectedPoint(PictureGraphicItem *picture, QPointF pt);
    void slot_OnHandleDoubleClicked(SelectCircleItem *handle, QPointF pt);
    void slot_OnHandleMoved(SelectCircleItem *handle);
    void slot_OnLineDoubleClicked(LineItem *line, QPointF pt);
    void updateRatio();
    // P3 and |P1P3| / |P1P2| from the handles' and points' current places; false when the two
    // lines have no single crossing.
    bool measure(QPointF *p3, double *ratio) const;
    static QString ratioText(double ratio);
    static QString noCrossingText()
    {
        return OpertaionFrame::tr("参考线与P1P2所在直线平行或重合，两线没有唯一交点，未计算比例！");
    }
    void refreshMeasurement();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void openImageFile(const QString &path);
    // What the load tip adds for a DICOM picture: its pixel spacing and source, its frames.
    static QString dicomNote(const PictureDetails &details);
    QPointF toWorkspace(const QPointF &scenePos) const;
    void tip(int code, const QString &text) { emit frame->signal_OnTipChanged(code, text); }

    void placeHandle(int imageIndex, const QPointF &scenePos);
    void placePoint(const QPointF &scenePos);
    void retireHandle(SelectCircleItem *handle);
    void layReferenceLine();
    void relayReferenceLine();
    // Lays line along the segment from b to a (scene coordinates) as a 1-wide rectangle; false,
    // with the line untouched, when the segment has no length or direction.
    static bool layLine(LineItem *line, const QPointF &b, const QPointF &a);
    static bool canLayLine(const QPointF &b, const QPointF &a);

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
    QList<QPointF> imageOffsets; // relative to the background item's position
    QList<LineItem *> lines; // 0: reference line, 1: segment P1P2
    QList<PointItem *> points; // P1, P2, P3
    // One handle per picture, at most two, keyed by the picture's index in the load order so that
    // "first" and "last" handle and the order of saved records do not depend on addresses.
    QMap<int, SelectCircleItem *> handles;
    QPointF originMark {52.9087, 59.8888}; // background image pixels
    QPointF endMark {2106.1087, 59.8888};
    // Set when P1P2 turned out unusable (no crossing); picks are then ignored as when done.
    bool measurementClosed = false;
    // A locked picture lets a double click pass on to the pictures beneath it, and each of them
    // reports it; only the first report (the topmost picture's) of one double click is a pick.
    bool clickPicked = false;
    // Handles replaced by a new pick: off the scene, deleted on the event loop or with the frame.
    QList<QPointer<SelectCircleItem>> retiredHandles;
};

OpertaionFramePrivate::OpertaionFramePrivate(OpertaionFrame *owner)
    : frame(owner)
{
}

OpertaionFramePrivate::~OpertaionFramePrivate()
{
    for (const QPointer<SelectCircleItem> &handle : qAsConst(retiredHandles))
        delete handle.data();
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

void OpertaionFramePrivate::slot_OnImageWheel(PictureGraphicItem *item, int step)
{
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
}

void OpertaionFramePrivate::openImageFile(const QString &path)
{
    PictureGraphicItem *item = nullptr;
    {
        BusyCursor busy;
        MedicalImageReader::Result loaded = MedicalImageReader::read(path);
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
    connect(item, &PictureGraphicItem::signal_OnSelectedPoint, this,
            &OpertaionFramePrivate::slot_OnSelectedPoint);
    connect(item, &PictureGraphicItem::signal_OnWheelChanged, this,
            &OpertaionFramePrivate::slot_OnImageWheel);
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
    return note;
}

bool OpertaionFramePrivate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scene.get()) {
        switch (event->type()) {
        case QEvent::GraphicsSceneMousePress:
        case QEvent::GraphicsSceneMouseRelease:
        case QEvent::GraphicsSceneMouseDoubleClick:
            clickPicked = false;
            break;
        default:
            break;
        }
    }
    return false;
}

void OpertaionFramePrivate::slot_OnSelectedPoint(PictureGraphicItem *picture, QPointF pt)
{
    if (clickPicked)
        return;
    clickPicked = true;
    if (images.size() != 3) {
        tip(0, OpertaionFrame::tr("请加载3张医学影像后再进行该操作！"));
        return;
    }
    const int imageIndex = images.indexOf(picture);
    const QPointF scenePos = picture->pos() + pt;
    if (imageIndex < 0 || !isFinite(scenePos) || measurementClosed)
        return;

    if (handles.isEmpty() && !layersEditable)
        emit frame->signal_OnLockButtonStatusChanged(true);

    if (handles.size() <= 1) {
        placeHandle(imageIndex, scenePos);
        return;
    }
    if (lines.size() == 1 && points.size() <= 1)
        placePoint(scenePos);
}

void OpertaionFramePrivate::placeHandle(int imageIndex, const QPointF &scenePos)
{
    auto *handle = new SelectCircleItem;
    handle->setPos(scenePos);
    scene->addItem(handle);
    if (SelectCircleItem *replaced = handles.value(imageIndex, nullptr))
        retireHandle(replaced);
    handles.insert(imageIndex, handle);
    connect(handle, &SelectCircleItem::signal_OnItemDoubleClicked, this,
            &OpertaionFramePrivate::slot_OnHandleDoubleClicked);
    connect(handle, &SelectCircleItem::signal_OnItemMoved, this, &OpertaionFramePrivate::slot_OnHandleMoved);
}

void OpertaionFramePrivate::retireHandle(SelectCircleItem *handle)
{
    disconnect(handle, nullptr, this, nullptr);
    scene->removeItem(handle);
    retiredHandles.append(QPointer<SelectCircleItem>(handle));
    // It may be delivering the event that led here; it goes once that event has returned.
    handle->deleteLater();
}

void OpertaionFramePrivate::placePoint(const QPointF &scenePos)
{
    auto *point = new PointItem;
    point->setPos(scenePos);
    point->setText(QStringLiteral("P%1").arg(points.size() + 1));
    scene->addItem(point);
    points.append(point);
    if (points.size() != 2)
        return;

    const QPointF p1 = sceneCentre(points.first());
    const QPointF p2 = sceneCentre(points.last());
    if (!canLayLine(p1, p2)) {
        measurementClosed = true;
        tip(0, OpertaionFrame::tr("P1与P2位于同一位置，无法确定P1P2所在直线，未计算比例！"));
        return;
    }
    auto *segment = new LineItem;
    layLine(segment, p1, p2);
    scene->addItem(segment);
    lines.append(segment);
    updateRatio();
}

void OpertaionFramePrivate::slot_OnHandleDoubleClicked(SelectCircleItem *handle, QPointF pt)
{
    const QPointF s = handle->mapToScene(pt);
    const QPointF w = toWorkspace(s);
    tip(1, OpertaionFrame::tr("已经选取第%1个点,坐标为(%2, %3)").arg(handles.size()).arg(w.x()).arg(w.y()));
    if (handles.size() == 2 && lines.isEmpty())
        layReferenceLine();
}

void OpertaionFramePrivate::layReferenceLine()
{
    const QPointF b = sceneCentre(handles.first());
    const QPointF a = sceneCentre(handles.last());
    if (!canLayLine(b, a)) {
        tip(0, OpertaionFrame::tr("两个支点位于同一位置，请移动其中一个支点后再双击支点！"));
        return;
    }
    auto *line = new LineItem;
    layLine(line, b, a);
    scene->addItem(line);
    lines.append(line);
    connect(line, &LineItem::signal_OnLineItemDoubleClick, this,
            &OpertaionFramePrivate::slot_OnLineDoubleClicked);
}

void OpertaionFramePrivate::slot_OnHandleMoved(SelectCircleItem *)
{
    relayReferenceLine();
    if (points.size() == 3)
        refreshMeasurement();
}

// A handle dragged after the ratio was reported: P3 and the status line follow, so the numbers
// shown are those of the line drawn. The large tip is not raised again on every drag step.
void OpertaionFramePrivate::refreshMeasurement()
{
    PointItem *p3Item = points.last();
    QPointF p3;
    double ratio = 0;
    if (!measure(&p3, &ratio)) {
        p3Item->setVisible(false);
        tip(0, noCrossingText());
        return;
    }
    p3Item->setPos(p3);
    p3Item->setVisible(true);
    tip(1, ratioText(ratio));
}

void OpertaionFramePrivate::relayReferenceLine()
{
    if (lines.isEmpty() || handles.size() != 2)
        return;
    LineItem *reference = lines.first();
    const QPointF b = sceneCentre(handles.first());
    const QPointF a = sceneCentre(handles.last());
    // While the handles coincide there is no line to draw; it returns when they part.
    const bool laid = layLine(reference, b, a);
    reference->setVisible(laid);
}

bool OpertaionFramePrivate::canLayLine(const QPointF &b, const QPointF &a)
{
    if (!isFinite(b) || !isFinite(a))
        return false;
    const float length = lineLength(b.x(), b.y(), a.x(), a.y());
    const double angle = lineAngle(b.x(), b.y(), a.x(), a.y());
    return std::isfinite(length) && length > 0 && std::isfinite(angle);
}

bool OpertaionFramePrivate::layLine(LineItem *line, const QPointF &b, const QPointF &a)
{
    if (!canLayLine(b, a))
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

void OpertaionFramePrivate::slot_OnLineDoubleClicked(LineItem *line, QPointF pt)
{
    for (PictureGraphicItem *picture : qAsConst(images)) {
        const QPointF q = line->pos() + pt - picture->pos();
        if (picture->boundingRect().contains(q)) {
            slot_OnSelectedPoint(picture, q);
            return;
        }
    }
}

bool OpertaionFramePrivate::measure(QPointF *p3, double *ratio) const
{
    const QPointF a = handles.last()->pos();
    const QPointF b = handles.first()->pos();
    const QPointF c = points.at(1)->pos();
    const QPointF d = points.at(0)->pos();
    const std::optional<QPointF> crossing = lineCrossing(a, b, c, d);
    if (!crossing || !isFinite(*crossing))
        return false;
    const double d13 = std::sqrt((d.x() - crossing->x()) * (d.x() - crossing->x())
                                 + (d.y() - crossing->y()) * (d.y() - crossing->y()));
    const double d12 = std::sqrt((d.x() - c.x()) * (d.x() - c.x()) + (d.y() - c.y()) * (d.y() - c.y()));
    const double r = d13 / d12;
    if (!std::isfinite(r))
        return false;
    *p3 = *crossing;
    *ratio = r;
    return true;
}

QString OpertaionFramePrivate::ratioText(double ratio)
{
    return OpertaionFrame::tr("P1P3占P1P2的百分比为") + QString::number(ratio, 'f', 6);
}

void OpertaionFramePrivate::updateRatio()
{
    QPointF crossing;
    double ratio = 0;
    if (!measure(&crossing, &ratio)) {
        measurementClosed = true;
        tip(0, noCrossingText());
        return;
    }

    auto *p3 = new PointItem;
    p3->setPos(crossing);
    p3->setText(QStringLiteral("P3"));
    scene->addItem(p3);
    points.append(p3);

    const QString text = ratioText(ratio);
    tip(1, text);
    emit frame->signal_OnShowLargeTip(text);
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

    priv->scene->setSceneRect(-(w / 2), -(h / 2), w, h);
    priv->scene->installEventFilter(priv.get());
    priv->view->setScene(priv->scene.get());
    priv->view->centerOn(priv->viewCentre);

    priv->background = new BackImageQGraphics;
    priv->background->setPixmap(std::move(backDecoding));
    priv->background->setSize(w, h);
    priv->background->setPos(-(w / 2), -(h / 2));
    priv->scene->addItem(priv->background);

    priv->gridPitch = double(int(priv->endMark.x() - priv->originMark.x()) / 58);

    OpertaionFramePrivate *p = priv.get();
    connect(priv->view, &ElementsGraphicsView::singal_OnMousePressed, p,
            &OpertaionFramePrivate::slot_OnViewMousePressed);
    connect(priv->view, &ElementsGraphicsView::singal_OnMouseMoved, p,
            &OpertaionFramePrivate::slot_OnViewMouseMoved);
    connect(priv->view, &ElementsGraphicsView::singal_OnMouseReleased, p,
            &OpertaionFramePrivate::slot_OnViewMouseReleased);
    connect(priv->view, &ElementsGraphicsView::singal_OnCurMousePos, p,
            &OpertaionFramePrivate::slot_OnViewCurMousePos);

    d = std::move(priv);
    setProperty("IsNoBorder", true);
}

OpertaionFrame::~OpertaionFrame() = default;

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
    const QString path = QFileDialog::getOpenFileName(
            this, tr("选择医学影像"), QStringLiteral("."),
            tr("影像文件 files(*.jpg);;DICOM 影像 (*.dcm *.dicom);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    d->openImageFile(path);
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
    QString error;
    if (writeLog(text, "", 4, &error))
        emit signal_OnTipChanged(1, tr("保存数据成功！"));
    else
        emit signal_OnTipChanged(0, tr("测量数据未保存：%1").arg(error));
}

void OpertaionFrame::slot_OnCombineOperate(bool) { }

void OpertaionFrame::slot_OnLockItems(int state)
{
    const bool editable = state != Qt::Checked;
    for (PictureGraphicItem *picture : qAsConst(d->images))
        picture->setEditable(editable);
    d->layersEditable = editable;
    emit signal_OnTipChanged(1, editable ? tr("所有医学影像图层被解锁！") : tr("所有医学影像图层被锁定！"));
}
