#include "MeasurementPicture.h"

#include "BackImageQGraphics.h"
#include "LogWriter.h"
#include "PictureGraphicItem.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementPicture", text);
}

// Scene units around the marks: a point's label lies outside its item, right of and above it.
constexpr double LabelRoom = 40;

bool isBackground(const QGraphicsItem *item)
{
    return dynamic_cast<const BackImageQGraphics *>(item) != nullptr;
}

// The corner note: the ratio in the status line's green, each warning in amber below it, on a dark
// box so that it reads on any picture. Sizes follow the picture so the note stays legible.
void drawCornerNote(QPainter &painter, const QSize &size, const QString &ratio, const QStringList &warnings)
{
    QStringList lines;
    if (!ratio.isEmpty())
        lines << ratio;
    lines << warnings;
    if (lines.isEmpty())
        return;
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(12, std::min(size.width(), size.height()) / 24));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double pad = metrics.height() / 3;
    double width = 0;
    for (const QString &line : qAsConst(lines))
        width = std::max(width, metrics.horizontalAdvance(line));
    painter.fillRect(QRectF(0, 0, width + 2 * pad, lines.size() * metrics.height() + 2 * pad),
                     QColor(0, 0, 0, 190));
    for (int i = 0; i < lines.size(); ++i) {
        painter.setPen(i == 0 && !ratio.isEmpty() ? QColor(0x4C, 0xD9, 0x64) : QColor(0xFF, 0xB0, 0x00));
        painter.drawText(QPointF(pad, pad + i * metrics.height() + metrics.ascent()), lines.at(i));
    }
}

} // namespace

QString MeasurementPicture::defaultFolder()
{
    return configFolderPath() + QStringLiteral("/measurements");
}

QRectF MeasurementPicture::region(const QGraphicsScene *scene)
{
    QRectF united;
    const QList<QGraphicsItem *> all = scene->items();
    for (const QGraphicsItem *item : all) {
        if (item->isVisible() && !isBackground(item))
            united |= item->sceneBoundingRect();
    }
    return united.isNull() ? united : united.adjusted(-LabelRoom, -LabelRoom, LabelRoom, LabelRoom);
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
    const QRectF source = region(scene);
    if (source.isEmpty())
        return QImage();
    const double scale = std::min(detail(scene), MaxSide / std::max(source.width(), source.height()));
    const QRectF target(0, 0, source.width() * scale, source.height() * scale);
    const QSize size(std::clamp(int(std::ceil(target.width())), 1, int(MaxSide)),
                     std::clamp(int(std::ceil(target.height())), 1, int(MaxSide)));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::black);

    // The grid is the workspace's backdrop, not part of the measurement; it is hidden for the
    // render only and shown again before the next screen paint.
    QList<QGraphicsItem *> hidden;
    const QList<QGraphicsItem *> all = scene->items();
    for (QGraphicsItem *item : all) {
        if (item->isVisible() && isBackground(item)) {
            item->setVisible(false);
            hidden << item;
        }
    }
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    scene->render(&painter, target, source, Qt::IgnoreAspectRatio);
    for (QGraphicsItem *item : qAsConst(hidden))
        item->setVisible(true);
    drawCornerNote(painter, size, ratio, warnings);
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

    // The name is claimed by creating it exclusively, so two saves in one second never share one;
    // the picture then replaces the empty claim in one rename.
    const QString base = QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd_HHmmss"));
    QString name;
    QString path;
    for (int n = 0;; ++n) {
        name = n == 0 ? base + QStringLiteral(".png") : QStringLiteral("%1_%2.png").arg(base).arg(n);
        path = folder + QLatin1Char('/') + name;
        QFile claim(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!QFileInfo::exists(path) || n >= 9999)
            return fail(
                    tr("无法写入标注图片 %1：%2").arg(QDir::toNativeSeparators(path), claim.errorString()));
    }
    auto failAndRelease = [&](const QString &why) {
        QFile::remove(path);
        return fail(tr("无法写入标注图片 %1：%2").arg(QDir::toNativeSeparators(path), why));
    };

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return failAndRelease(out.errorString());
    const qint64 written = out.write(png);
    if (written != png.size()) {
        const QString why = written < 0 ? out.errorString()
                                        : tr("只写入了 %1 字节，共 %2 字节").arg(written).arg(png.size());
        out.cancelWriting();
        return failAndRelease(why);
    }
    // Whatever Qt still buffers goes to the kernel first, so that the sync covers every byte.
    if (!out.flush()) {
        const QString why = out.errorString();
        out.cancelWriting();
        return failAndRelease(why);
    }
    reason = syncFileData(out.handle(), path);
    if (!reason.isEmpty()) {
        out.cancelWriting();
        return failAndRelease(reason);
    }
    if (!out.commit())
        return failAndRelease(out.errorString());
    reason = syncDirectory(folder);
    if (!reason.isEmpty())
        return fail(tr("无法写入标注图片 %1：%2").arg(QDir::toNativeSeparators(path), reason));
    if (fileName)
        *fileName = name;
    return true;
}
