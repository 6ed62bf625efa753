#include "workspace/record/MeasurementPicture.h"

#include "items/BackImageQGraphics.h"
#include "items/PictureGraphicItem.h"
#include "items/PointItem.h"
#include "workspace/basics/DurableFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <optional>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementPicture", text);
}

// Scene units around the marks: a point's label lies outside its item, right of and above it.
constexpr double LabelRoom = 40;

const QColor RatioColour(0x4C, 0xD9, 0x64);
const QColor WarningColour(0xFF, 0xB0, 0x00);
const QColor BandColour(0x20, 0x20, 0x20);
const QColor MarkColour(Qt::red);

bool isBackground(const QGraphicsItem *item)
{
    return dynamic_cast<const BackImageQGraphics *>(item) != nullptr;
}

// What the measurement shows: the workspace's own items and the notes written beside them. The
// workspace's aids (the selection ring, the preview while P2 is awaited) are not part of it.
bool isMeasurement(const QGraphicsItem *item)
{
    return dynamic_cast<const IItemQGraphics *>(item) != nullptr
            || dynamic_cast<const QGraphicsSimpleTextItem *>(item) != nullptr;
}

const PointItem *crossingPoint(const QGraphicsScene *scene)
{
    const QList<QGraphicsItem *> all = scene->items();
    for (const QGraphicsItem *item : all) {
        const auto *point = dynamic_cast<const PointItem *>(item);
        if (point && point->isVisible() && point->text() == QLatin1String("P3"))
            return point;
    }
    return nullptr;
}

const PointItem *firstPoint(const QGraphicsScene *scene)
{
    const QList<QGraphicsItem *> all = scene->items();
    for (const QGraphicsItem *item : all) {
        const auto *point = dynamic_cast<const PointItem *>(item);
        if (point && point->isVisible() && point->text() == QLatin1String("P1"))
            return point;
    }
    return nullptr;
}

// Scene rectangle of the pictures and marks, and whether P3 lies so far from them that taking it
// in would shrink the pictures: it is then shown by an arrow at the edge instead.
struct Layout
{
    QRectF region;
    std::optional<QPointF> farCrossing; // scene
};

Layout layoutOf(const QGraphicsScene *scene)
{
    const PointItem *p3 = crossingPoint(scene);
    QRectF core;
    const QList<QGraphicsItem *> all = scene->items();
    for (const QGraphicsItem *item : all) {
        if (item->isVisible() && !isBackground(item) && dynamic_cast<const IItemQGraphics *>(item)
            && item != p3)
            core |= item->sceneBoundingRect();
    }
    Layout layout;
    if (core.isNull()) {
        if (p3)
            core = p3->sceneBoundingRect();
        else
            return layout;
    }
    if (p3 && core != p3->sceneBoundingRect()) {
        // A quarter more on each side is room enough; beyond it P3 would cost the pictures detail.
        const QRectF near
                = core.adjusted(-core.width() / 4, -core.height() / 4, core.width() / 4, core.height() / 4);
        if (near.contains(p3->scenePos()))
            core |= p3->sceneBoundingRect();
        else
            layout.farCrossing = p3->scenePos();
    }
    layout.region = core.adjusted(-LabelRoom, -LabelRoom, LabelRoom, LabelRoom);
    return layout;
}

// The text band above the pictures: the ratio in the status line's green, each warning in amber,
// each wrapped to the width. Sizes follow the picture's width so the text stays legible when the
// picture is shown whole.
struct Band
{
    QFont font;
    QStringList lines;
    QList<QRectF> rects; // in the band
    double height = 0;
};

Band bandFor(int width, const QString &ratio, const QStringList &warnings)
{
    Band band;
    if (!ratio.isEmpty())
        band.lines << ratio;
    band.lines << warnings;
    if (band.lines.isEmpty())
        return band;
    band.font = QGuiApplication::font();
    band.font.setPixelSize(std::clamp(width / 60, 14, 160));
    const QFontMetricsF metrics(band.font);
    const double pad = metrics.height() / 3;
    double y = pad;
    for (const QString &line : qAsConst(band.lines)) {
        const QRectF room(pad, y, std::max(1.0, width - 2 * pad), 1e6);
        const QRectF used = metrics.boundingRect(room, Qt::TextWordWrap, line);
        band.rects << QRectF(room.x(), y, room.width(), used.height());
        y += used.height();
    }
    band.height = std::ceil(y + pad);
    return band;
}

void drawBand(QPainter &painter, const Band &band, int width, bool hasRatio)
{
    if (band.lines.isEmpty())
        return;
    painter.fillRect(QRectF(0, 0, width, band.height), BandColour);
    painter.setFont(band.font);
    for (int i = 0; i < band.lines.size(); ++i) {
        painter.setPen(i == 0 && hasRatio ? RatioColour : WarningColour);
        painter.drawText(band.rects.at(i), Qt::TextWordWrap, band.lines.at(i));
    }
}

// An arrow at the edge of the shown part, where the line from P1 (or the middle) towards P3 leaves
// it, pointing at P3, with P3's label. target: the shown part in image pixels; toImage maps scene
// points into it.
void drawFarCrossing(QPainter &painter, const QRectF &target, const QTransform &toImage, const QPointF &from,
                     const QPointF &p3)
{
    const QPointF start = toImage.map(from);
    const QPointF end = toImage.map(p3);
    const QPointF d = end - start;
    const double length = std::hypot(d.x(), d.y());
    if (!(length > 0))
        return;
    const QPointF u = d / length;
    const double size = std::clamp(std::min(target.width(), target.height()) / 12, 16.0, 400.0);
    const QRectF inner = target.adjusted(size / 2, size / 2, -size / 2, -size / 2);
    // Where the ray from start leaves the inner rectangle.
    double s = length;
    if (u.x() > 0)
        s = std::min(s, (inner.right() - start.x()) / u.x());
    if (u.x() < 0)
        s = std::min(s, (inner.left() - start.x()) / u.x());
    if (u.y() > 0)
        s = std::min(s, (inner.bottom() - start.y()) / u.y());
    if (u.y() < 0)
        s = std::min(s, (inner.top() - start.y()) / u.y());
    const QPointF tip = start + std::max(0.0, s) * u;
    const QPointF n(-u.y(), u.x());
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - size * u + size * 0.45 * n);
    head.lineTo(tip - size * u - size * 0.45 * n);
    head.closeSubpath();
    painter.setPen(QPen(MarkColour, std::max(2.0, size / 10)));
    painter.drawLine(tip - 2.5 * size * u, tip - size * u);
    painter.fillPath(head, MarkColour);
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(size * 0.6));
    painter.setFont(font);
    const QString label = QCoreApplication::translate("MeasurementPicture", "P3（在图外）");
    const QFontMetricsF metrics(font);
    // Beside the shaft, not on it, on a dark box so that it reads over any picture.
    QRectF box(QPointF(), QSizeF(metrics.horizontalAdvance(label) + size * 0.3, metrics.height()));
    const double across = std::abs(n.x()) * box.width() / 2 + std::abs(n.y()) * box.height() / 2;
    box.moveCenter(tip - 1.6 * size * u + (size * 0.6 + across) * n);
    // Kept inside the picture.
    box.moveLeft(
            std::clamp(box.left(), target.left(), std::max(target.left(), target.right() - box.width())));
    box.moveTop(std::clamp(box.top(), target.top(), std::max(target.top(), target.bottom() - box.height())));
    painter.fillRect(box, QColor(0, 0, 0, 160));
    painter.drawText(box, Qt::AlignCenter, label);
}

} // namespace

QString MeasurementPicture::defaultFolder()
{
    return configFolderPath() + QStringLiteral("/measurements");
}

QRectF MeasurementPicture::region(const QGraphicsScene *scene)
{
    return layoutOf(scene).region;
}

double MeasurementPicture::detail(const QGraphicsScene *scene)
{
    double most = 0;
    const QList<QGraphicsItem *> all = scene->items();
    for (const QGraphicsItem *item : all) {
        const auto *picture = dynamic_cast<const PictureGraphicItem *>(item);
        if (!picture || !picture->isVisible())
            continue;
        const QSize source = picture->pixmap().size();
        const QSizeF shown = picture->size();
        if (source.isEmpty() || shown.width() <= 0 || shown.height() <= 0)
            continue;
        most = std::max({most, source.width() / shown.width(), source.height() / shown.height()});
    }
    return most > 0 ? most : 1;
}

QImage MeasurementPicture::render(QGraphicsScene *scene, const QString &ratio, const QStringList &warnings)
{
    const Layout layout = layoutOf(scene);
    const QRectF source = layout.region;
    if (source.isEmpty())
        return QImage();
    // The pictures at the detail of the most detailed one, unless the longer side, band included,
    // would pass MaxSide.
    double scale = std::min(detail(scene), MaxSide / std::max(source.width(), source.height()));
    Band band;
    for (int attempt = 0; attempt < 4; ++attempt) {
        band = bandFor(int(std::ceil(source.width() * scale)), ratio, warnings);
        const double tallest = source.height() * scale + band.height;
        if (tallest <= MaxSide)
            break;
        scale *= (MaxSide - band.height) / (source.height() * scale) * 0.999;
    }
    const QRectF target(0, band.height, source.width() * scale, source.height() * scale);
    const QSize size(std::clamp(int(std::ceil(target.width())), 1, int(MaxSide)),
                     std::clamp(int(std::ceil(target.bottom())), 1, int(MaxSide)));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Beyond the grid the workspace shows the view's dark backdrop.
    image.fill(QColor(0x19, 0x19, 0x19));

    // For the render only: the workspace's aids are hidden, and notes that keep one size on screen
    // take the picture's scale, as the pictures and marks do.
    QList<QGraphicsItem *> hidden;
    QList<QGraphicsItem *> scaled;
    const QList<QGraphicsItem *> all = scene->items();
    for (QGraphicsItem *item : all) {
        if (item->isVisible() && !isMeasurement(item)) {
            item->setVisible(false);
            hidden << item;
        } else if (item->flags() & QGraphicsItem::ItemIgnoresTransformations) {
            item->setFlag(QGraphicsItem::ItemIgnoresTransformations, false);
            scaled << item;
        }
    }
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    painter.save();
    painter.setClipRect(target);
    scene->render(&painter, target, source, Qt::IgnoreAspectRatio);
    painter.restore();
    for (QGraphicsItem *item : qAsConst(hidden))
        item->setVisible(true);
    for (QGraphicsItem *item : qAsConst(scaled))
        item->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    drawBand(painter, band, size.width(), !ratio.isEmpty());
    if (layout.farCrossing) {
        const QTransform toImage = QTransform::fromTranslate(-source.x(), -source.y())
                * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(0, target.y());
        const PointItem *p1 = firstPoint(scene);
        const QPointF from = p1 && source.contains(p1->scenePos()) ? p1->scenePos() : source.center();
        drawFarCrossing(painter, target, toImage, from, *layout.farCrossing);
    }
    painter.end();
    return image;
}

bool MeasurementPicture::write(const QImage &image, const QDateTime &time, QString *fileName, QString *error,
                               const QString &folder)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (image.isNull())
        return fail(tr("没有可保存的标注图片"));
    // Encoded in memory first: Qt's PNG writer loses a row buffer when its device refuses a write
    // (a full disk), and so the file gets one checked write of its own.
    QByteArray png;
    {
        QBuffer buffer(&png);
        QImageWriter writer(&buffer, "png");
        // zlib's fastest level: a picture as wide as three radiographs takes a second instead of
        // four, for about a sixth more bytes.
        writer.setQuality(89);
        if (!writer.write(image))
            return fail(tr("无法生成标注图片：%1").arg(writer.errorString()));
    }
    QString reason = makeDurableFolder(folder);
    if (!reason.isEmpty())
        return fail(tr("无法创建文件夹 %1：%2").arg(QDir::toNativeSeparators(folder), reason));

    // The picture is written whole under a hidden name of its own in the same folder, then given
    // its final name only where that name is free: the final name never holds a part of a picture,
    // however the save ends. A killed save leaves at most the hidden file.
    const QString base = QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd_HHmmss"));
    static std::atomic<int> counter {0};
    QString temporary;
    QFile out;
    for (int attempt = 0;; ++attempt) {
        temporary = folder
                + QStringLiteral("/.%1.%2-%3.part")
                          .arg(base)
                          .arg(QCoreApplication::applicationPid())
                          .arg(counter.fetch_add(1));
        out.setFileName(temporary);
        errno = 0;
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        const int savedErrno = errno;
        if (savedErrno != EEXIST || attempt >= 99)
            return fail(tr("无法写入标注图片 %1：%2")
                                .arg(QDir::toNativeSeparators(temporary),
                                     savedErrno ? systemReasonText(savedErrno) : out.errorString()));
    }
    auto failAndRemove = [&](const QString &shown, const QString &why) {
        out.close();
        QFile::remove(temporary);
        return fail(tr("无法写入标注图片 %1：%2").arg(QDir::toNativeSeparators(shown), why));
    };
    reason = writeWholeFile(out.handle(), png, temporary);
    if (reason.isEmpty())
        reason = syncFileData(out.handle(), temporary);
    if (reason.isEmpty()) {
        out.close();
        if (out.error() != QFileDevice::NoError)
            reason = out.errorString();
    }
    if (!reason.isEmpty())
        return failAndRemove(temporary, reason);

    QString name;
    QString path;
    for (int n = 0;; ++n) {
        name = n == 0 ? base + QStringLiteral(".png") : QStringLiteral("%1_%2.png").arg(base).arg(n);
        path = folder + QLatin1Char('/') + name;
        bool taken = false;
        reason = moveIntoPlace(temporary, path, &taken);
        if (reason.isEmpty())
            break;
        if (!taken || n >= 9999)
            return failAndRemove(path, reason);
    }
    reason = syncDirectory(folder);
    if (!reason.isEmpty())
        return fail(tr("无法写入标注图片 %1：%2").arg(QDir::toNativeSeparators(path), reason));
    if (fileName)
        *fileName = name;
    return true;
}
