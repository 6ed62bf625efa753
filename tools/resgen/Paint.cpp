/*
 * Supplies transparent canvases, painter settings and a soft blur for drawing images. The blur
 * works on a premultiplied copy and repeats a box pass, each one averaging rows into a scratch
 * image and then columns back. Nothing is kept between calls.
 */
#include "tools/resgen/Paint.h"

#include <algorithm>

namespace Paint {

QImage canvas(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which painting would otherwise blend with.
    img.fill(Qt::transparent);
    return img;
}

void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// One running-sum pass along rows, then one along columns, over the four premultiplied channels;
// samples beyond the edge repeat the edge pixel.
static void boxPass(QImage &img, int radius)
{
    const int w = img.width();
    const int h = img.height();
    const int span = 2 * radius + 1;
    QImage tmp(w, h, img.format());

    auto run = [&](int n, auto &&read, auto &&write) {
        auto at = [&](int i) { return read(std::min(n - 1, std::max(0, i))); };
        int a = 0, r = 0, g = 0, b = 0;
        for (int k = -radius; k <= radius; ++k) {
            const QRgb c = at(k);
            a += qAlpha(c), r += qRed(c), g += qGreen(c), b += qBlue(c);
        }
        for (int i = 0; i < n; ++i) {
            // Rounding all four sums down alike keeps each colour at or below alpha, as
            // premultiplied pixels require.
            write(i, qRgba(r / span, g / span, b / span, a / span));
            // With radius 6, the sum for i = 0 covers -6 to 6, then gains 7 and drops -6.
            const QRgb in = at(i + radius + 1);
            const QRgb out = at(i - radius);
            a += qAlpha(in) - qAlpha(out);
            r += qRed(in) - qRed(out);
            g += qGreen(in) - qGreen(out);
            b += qBlue(in) - qBlue(out);
        }
    };

    for (int y = 0; y < h; ++y) {
        const QRgb *src = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        QRgb *dst = reinterpret_cast<QRgb *>(tmp.scanLine(y));
        run(
                w, [&](int i) { return src[i]; }, [&](int i, QRgb c) { dst[i] = c; });
    }
    for (int x = 0; x < w; ++x) {
        run(
                h, [&](int i) { return reinterpret_cast<const QRgb *>(tmp.constScanLine(i))[x]; },
                [&](int i, QRgb c) { reinterpret_cast<QRgb *>(img.scanLine(i))[x] = c; });
    }
}

QImage blurred(const QImage &image, int radius, int passes)
{
    // This may still share the caller's pixels; the first scanLine() write in boxPass detaches
    // them, leaving the input unchanged.
    QImage img = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < passes; ++i)
        boxPass(img, radius);
    return img;
}

} // namespace Paint
