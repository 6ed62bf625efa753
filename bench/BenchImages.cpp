#include "BenchImages.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

namespace BenchImages {

QSize sizeForMegapixels(double megapixels)
{
    const int w = int(std::lround(std::sqrt(megapixels * 1e6 * 1.5)));
    const int h = int(std::lround(w / 1.5));
    return QSize(w, h);
}

QImage makeImage(int width, int height, quint32 seed)
{
    QImage img(width, height, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    QRandomGenerator rng(seed);
    // Soft tissue: a vertical gradient, then a bright shaft with a darker marrow channel that
    // wanders sideways, so every row and column differs.
    const double halfShaft = std::max(1.0, width * 0.12);
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        const int base = 30 + (40 * y) / std::max(1, height);
        const double cx = width * (0.5 + 0.08 * std::sin(y * 6.0 / std::max(1, height)));
        for (int x = 0; x < width; ++x) {
            const double dist = std::abs(x - cx) / halfShaft;
            int v = base;
            if (dist < 1.0)
                v += int(150 * (1.0 - dist * dist));
            if (dist < 0.35)
                v -= 50;
            v += int(rng.bounded(17)) - 8;
            v = qBound(0, v, 255);
            line[x] = qRgb(v, v, std::min(255, v + 4));
        }
    }
    QPainter p(&img);
    p.setPen(QPen(QColor(230, 230, 230), std::max(1, width / 200)));
    p.drawEllipse(QPointF(width * 0.5, height * 0.12), width * 0.14, height * 0.07);
    p.drawEllipse(QPointF(width * 0.5, height * 0.88), width * 0.16, height * 0.07);
    // A scale bar with fine ticks: detail that nearest-neighbour sampling visibly aliases.
    p.setPen(QPen(QColor(250, 250, 250), std::max(1, width / 1500)));
    for (int i = 0; i <= 100; ++i) {
        const double x = width * (0.05 + 0.002 * i);
        p.drawLine(QPointF(x, height * 0.95), QPointF(x, height * (i % 10 == 0 ? 0.92 : 0.94)));
    }
    return img;
}

QString ensureJpeg(const QString &dir, double megapixels, quint32 seed)
{
    const QSize size = sizeForMegapixels(megapixels);
    // The name carries everything the content depends on, so a stale file is never reused.
    const QString name
            = QStringLiteral("bench-v1-%1x%2-s%3.jpg").arg(size.width()).arg(size.height()).arg(seed);
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo(path).size() > 0)
        return path;
    if (!QDir().mkpath(dir))
        return QString();
    const QImage img = makeImage(size.width(), size.height(), seed);
    const QString partial = path + QStringLiteral(".part");
    QImageWriter writer(partial, "jpg");
    writer.setQuality(90);
    if (img.isNull() || !writer.write(img) || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return QString();
    }
    return path;
}

} // namespace BenchImages
