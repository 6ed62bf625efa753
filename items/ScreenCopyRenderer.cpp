#include "items/ScreenCopyRenderer.h"

#include "workspace/basics/GeometryHelpers.h"
#include "workspace/basics/PictureDetails.h"

#include <QPaintDevice>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <new>
#include <thread>
#include <vector>

class ScreenCopyRendererPrivate
{
public:
    using Drawn = ScreenCopyRenderer::Drawn;

    // The picture as it lies on the paint device, one image pixel per device pixel, so that it
    // is drawn with a whole-pixel translation only. Drawing a many-megapixel source through a
    // scaling or turning transform costs the raster engine's scalar transformed blend on every
    // paint, and rescaling it whole allocates a full copy each time; a copy on the device's pixel
    // grid takes the engine's vectorised untransformed blend (the item's opacity included) and
    // is rebuilt only when what it shows changes. Its size is bounded by the device's, whatever
    // the picture's pixel count or its size in the scene.
    struct DeviceCopy
    {
        QImage image; // RGB32, or ARGB32_Premultiplied where it has transparent parts
        QRect area; // device pixels it covers, less the whole-pixel part of the translation
        QTransform shape; // picture frame to device, less that whole-pixel translation
        QSizeF itemSize;
        qint64 sourceKey = 0;
    };

    // Prepares what paint draws to cover the picture rectangle (0, 0, w, h) of the unrotated
    // picture frame (origin at the outline's P0), for a painter whose transform from that frame
    // to the device's logical coordinates is t. On Copy, the copy's pixels *part go to the device
    // with their top-left at *at. Transforms and devices the copy cannot follow pixel for pixel (projective,
    // a device pixel ratio other than 1) draw the source as is.
    Drawn prepare(const QTransform &t, const QSizeF &itemSize, const QPaintDevice &device, QPoint *at,
                  QRect *part)
    {
        if (t.type() == QTransform::TxProject || !t.isInvertible() || device.devicePixelRatioF() != 1.0)
            return Drawn::Source;
        const double wholeX = std::floor(t.dx());
        const double wholeY = std::floor(t.dy());
        if (!(std::abs(wholeX) < 1e8) || !(std::abs(wholeY) < 1e8))
            return Drawn::Source;
        const QPoint whole {int(wholeX), int(wholeY)};
        const QTransform shape(t.m11(), t.m12(), t.m21(), t.m22(), t.dx() - wholeX, t.dy() - wholeY);
        const QRectF frame(QPointF(0, 0), itemSize);
        const QRectF mapped = shape.mapRect(frame);
        if (!isFinite(mapped))
            return Drawn::Source;
        const QRect device0(-whole, QSize(device.width(), device.height()));
        // The picture's device pixels, within a reach of the device that keeps them countable.
        const int reach = device0.width() + device0.height();
        const QRectF limit = QRectF(device0).adjusted(-reach, -reach, reach, reach);
        QRect full;
        if (isAxisAligned(shape)) {
            // The pixels whose centres lie inside the rectangle, as the rasteriser fills one.
            full = QRect(QPoint(int(std::ceil(std::max(mapped.left(), limit.left()) - 0.5)),
                                int(std::ceil(std::max(mapped.top(), limit.top()) - 0.5))),
                         QPoint(int(std::ceil(std::min(mapped.right(), limit.right()) - 0.5)) - 1,
                                int(std::ceil(std::min(mapped.bottom(), limit.bottom()) - 0.5)) - 1));
        } else {
            full = (mapped & limit).toAlignedRect();
        }
        const QRect needed = full & device0;
        if (needed.isEmpty())
            return Drawn::Nothing;
        const bool reshaped = copy.image.isNull() || !nearlyEqual(copy.shape, shape)
                || copy.itemSize != itemSize || copy.sourceKey != source.cacheKey();
        if (reshaped || !copy.area.contains(needed)) {
            // A picture no larger than the device is copied whole, so moving it never rebuilds
            // the copy. Of a larger one, a new size, turn or display (a wheel step, which comes
            // in runs) copies the part on the device only; a move out of that part copies it
            // with a margin around the device, so a drag rebuilds it only after crossing that
            // margin. Either way the copy stays within about the device's size.
            QRect area = full;
            if (qint64(full.width()) * full.height() > qint64(device0.width()) * device0.height())
                area = reshaped ? needed
                                : (full
                                   & device0.adjusted(-device0.width() / 16, -device0.height() / 16,
                                                      device0.width() / 16, device0.height() / 16));
            const size_t largest = size_t(device0.width() + 2 * (device0.width() / 16))
                    * size_t(device0.height() + 2 * (device0.height() / 16));
            QImage image = build(shape, area, itemSize, largest);
            if (image.isNull())
                return Drawn::Source;
            copy = {std::move(image), area, shape, itemSize, source.cacheKey()};
        }
        *at = needed.topLeft() + whole;
        *part = needed.translated(-copy.area.topLeft());
        return Drawn::Copy;
    }

    // Moving by whole pixels changes the translation's fraction in its last bits only; far below
    // what moves a sample from one pixel to the next, so the copy is kept.
    static bool nearlyEqual(const QTransform &a, const QTransform &b)
    {
        const double e = 1e-9;
        return std::abs(a.m11() - b.m11()) < e && std::abs(a.m12() - b.m12()) < e
                && std::abs(a.m21() - b.m21()) < e && std::abs(a.m22() - b.m22()) < e
                && std::abs(a.dx() - b.dx()) < e && std::abs(a.dy() - b.dy()) < e;
    }

    static bool isAxisAligned(const QTransform &t)
    {
        return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
    }

    // The copy's pixels: pixel (i, j) shows the picture where the centre of device pixel
    // area.topLeft() + (i, j) falls, nearest-neighbour, as the picture is shown, through the
    // display's lookup table while the display is adjusted. largest bounds the copies of this
    // device (in pixels), which the kept buffer grows to at most.
    QImage build(const QTransform &shape, const QRect &area, const QSizeF &itemSize, size_t largest)
    {
        const QImage src = source.toImage(); // on the raster platform, the pixmap's own pixels
        const bool direct = levelsShown() || src.format() == QImage::Format_RGB32
                || src.format() == QImage::Format_ARGB32_Premultiplied;
        const double kx = src.width() / itemSize.width(); // source pixels per unit
        const double ky = src.height() / itemSize.height();
        const QTransform toCopy = shape * QTransform::fromTranslate(-area.left(), -area.top());
        if (isAxisAligned(shape) && direct) {
            // Whole pixels only: each one is looked up once, no transformed blend.
            std::vector<int> columns(size_t(area.width()));
            for (int i = 0; i < area.width(); ++i) {
                const double x = (area.left() + i + 0.5 - shape.dx()) / shape.m11();
                columns[size_t(i)] = std::clamp(int(std::floor(x * kx)), 0, src.width() - 1);
            }
            std::vector<int> rows(size_t(area.height()));
            for (int j = 0; j < area.height(); ++j) {
                const double y = (area.top() + j + 0.5 - shape.dy()) / shape.m22();
                rows[size_t(j)] = std::clamp(int(std::floor(y * ky)), 0, src.height() - 1);
            }
            QImage image = target(area.size(), levelsShown() ? QImage::Format_RGB32 : src.format(), largest);
            if (!image.isNull())
                withReader(src, [&](const auto &reader) { fillAxis(&image, reader, columns, rows); });
            return image;
        }
        if (direct) {
            QImage image = target(area.size(), QImage::Format_ARGB32_Premultiplied, largest);
            if (!image.isNull()) {
                withReader(src, [&](const auto &reader) {
                    fillTurned(&image, reader, toCopy, itemSize, src.size());
                });
            }
            return image;
        }
        // Another format: the painter draws the picture once, antialiased at the outline as on
        // the device, onto a transparent copy; the blit then adds the opacity.
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return image;
        image.fill(Qt::transparent);
        const QRectF frame(QPointF(0, 0), itemSize);
        if (!(shape.inverted().mapRect(QRectF(area)) & frame).isEmpty()) {
            drawTurned(&image, toCopy, frame, src);
            if (isAdjusted()) {
                // The table needs unpremultiplied channels.
                image = std::move(image).convertToFormat(QImage::Format_ARGB32);
                applyTable(&image);
                image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
        }
        return image;
    }

    // The loupe's view of an adjusted picture: the source pixels the loupe can show (its device
    // mapped back into the picture frame, one pixel more for the smoothing) through the display,
    // in an image of their own, smoothly scaled as the unadjusted source is. The painter works in
    // the picture frame (0, 0, itemSize).
    void drawMagnifiedAdjusted(QPainter *painter, const QSizeF &itemSize) const
    {
        const QImage src = source.toImage();
        const bool readable = levelsShown() || src.format() == QImage::Format_RGB32
                || src.format() == QImage::Format_ARGB32_Premultiplied;
        const QPaintDevice *device = painter->device();
        bool invertible = false;
        const QTransform toFrame = painter->combinedTransform().inverted(&invertible);
        if (!readable || !invertible || !device)
            return;
        const double kx = src.width() / itemSize.width(); // source pixels per unit
        const double ky = src.height() / itemSize.height();
        const QRectF seen = toFrame.mapRect(QRectF(0, 0, device->width(), device->height()))
                & QRectF(QPointF(0, 0), itemSize);
        if (seen.isEmpty())
            return;
        const int x0 = std::max(0, int(std::floor(seen.left() * kx)) - 1);
        const int y0 = std::max(0, int(std::floor(seen.top() * ky)) - 1);
        const int x1 = std::min(src.width(), int(std::ceil(seen.right() * kx)) + 1);
        const int y1 = std::min(src.height(), int(std::ceil(seen.bottom() * ky)) + 1);
        if (x1 <= x0 || y1 <= y0)
            return;
        // A picture shown very small puts many source pixels under each loupe pixel: sampled
        // down to at most MaxSide a side, twice the loupe's own.
        static constexpr int MaxSide = 512;
        auto axis = [](int first, int end) {
            const int n = std::min(end - first, MaxSide);
            std::vector<int> at(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                at[size_t(i)] = first + int((i + 0.5) * (end - first) / n);
            return at;
        };
        const std::vector<int> columns = axis(x0, x1);
        const std::vector<int> rows = axis(y0, y1);
        // Over a buffer kept between the loupe's frames, which the pointer's moves resize a little.
        const size_t needed = columns.size() * rows.size();
        if (magnifiedPixels.size() < needed)
            magnifiedPixels.resize(needed);
        QImage part(reinterpret_cast<uchar *>(magnifiedPixels.data()), int(columns.size()), int(rows.size()),
                    int(columns.size()) * 4, levelsShown() ? QImage::Format_RGB32 : src.format());
        withReader(src, [&](const auto &reader) { fillAxis(&part, reader, columns, rows); });
        painter->drawImage(QRectF(x0 / kx, y0 / ky, (x1 - x0) / kx, (y1 - y0) / ky), part);
    }

    // An image of the given size over the kept pixel buffer, which is grown when it does not
    // fit (with a quarter to spare, up to largest pixels: a wheel step grows a small picture's
    // copy by a fifth); null when there is no memory for it. A wheel step then neither allocates
    // nor faults in a fresh many-megabyte image. The old copy, over the same pixels, is dropped.
    QImage target(const QSize &size, QImage::Format format, size_t largest)
    {
        copy = DeviceCopy();
        const size_t needed = size_t(size.width()) * size_t(size.height());
        if (needed > capacity) {
            pixels.reset();
            capacity = 0;
            const size_t room = std::max(needed, std::min(needed + needed / 4, largest));
            pixels.reset(new (std::nothrow) quint32[room]);
            if (!pixels)
                return QImage();
            capacity = room;
        }
        return QImage(reinterpret_cast<uchar *>(pixels.get()), size.width(), size.height(), size.width() * 4,
                      format);
    }

    // Readers of one shown pixel at a source column of a source row, as the copy holds it: the
    // source's own pixel, or through the display's table.
    struct Pixels
    {
        const uchar *bits;
        qsizetype stride;
        const QRgb *line(int y) const { return reinterpret_cast<const QRgb *>(bits + y * stride); }
        QRgb at(const QRgb *in, int x) const { return in[x]; }
    };
    // The 8-bit table on each colour channel of an opaque source.
    struct Channels : Pixels
    {
        const unsigned char *lut;
        QRgb at(const QRgb *in, int x) const
        {
            const QRgb c = in[x];
            return qRgba(lut[qRed(c)], lut[qGreen(c)], lut[qBlue(c)], qAlpha(c));
        }
    };
    // The same for a premultiplied source: the table needs unpremultiplied channels.
    struct ChannelsPremultiplied : Channels
    {
        QRgb at(const QRgb *in, int x) const
        {
            const QRgb c = qUnpremultiply(in[x]);
            return qPremultiply(qRgba(lut[qRed(c)], lut[qGreen(c)], lut[qBlue(c)], qAlpha(c)));
        }
    };
    // Full-depth levels through the table, as grey.
    struct Levels
    {
        const uchar *bits;
        qsizetype stride;
        const unsigned char *lut;
        int last;
        const quint16 *line(int y) const { return reinterpret_cast<const quint16 *>(bits + y * stride); }
        QRgb at(const quint16 *in, int x) const
        {
            const int g = lut[std::min<int>(in[x], last)];
            return qRgb(g, g, g);
        }
    };

    // Calls fill with the reader of what the display shows of src (RGB32 or
    // ARGB32_Premultiplied unless levels are shown): the table is applied while the pixels are
    // fetched, on the same threads, not in a pass of its own.
    template<typename Fill> void withReader(const QImage &src, Fill &&fill) const
    {
        if (levelsShown()) {
            fill(Levels {levels.constBits(), levels.bytesPerLine(), table.constData(), table.size() - 1});
            return;
        }
        const Pixels pixels0 {src.constBits(), src.bytesPerLine()};
        if (!isAdjusted() || table.size() != 256)
            fill(pixels0);
        else if (src.format() == QImage::Format_ARGB32_Premultiplied)
            fill(ChannelsPremultiplied {{pixels0, table.constData()}});
        else
            fill(Channels {pixels0, table.constData()});
    }

    static constexpr int RowChunk = 16;
    // Runs work(first, last) over the rows [0, rows) in chunks of RowChunk rows that the calling
    // thread and up to seven more take in turn. A copy's pixels are read scattered over a
    // many-megabyte source, and several cores' outstanding reads hide that; chunks taken in turn
    // keep one thread that a busy machine deschedules from holding up the others.
    static void forRows(int rows, const std::function<void(int, int)> &work)
    {
        constexpr int chunk = RowChunk;
        const int chunks = (rows + chunk - 1) / chunk;
        const int threads = std::clamp(std::min(QThread::idealThreadCount(), chunks / 4), 1, 8);
        std::atomic<int> next {0};
        const auto run = [&]() {
            for (int c = next++; c < chunks; c = next++)
                work(c * chunk, std::min(rows, (c + 1) * chunk));
        };
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t)
            workers.emplace_back(run);
        run();
        for (std::thread &worker : workers)
            worker.join();
    }

    // The unturned copy: row j, column i shows source pixel (columns[i], rows[j]).
    template<typename Reader>
    static void fillAxis(QImage *image, const Reader &reader, const std::vector<int> &columns,
                         const std::vector<int> &rows)
    {
        uchar *bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        const int w = image->width();
        forRows(image->height(), [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j) {
                const auto *in = reader.line(rows[size_t(j)]);
                auto *out = reinterpret_cast<QRgb *>(bits + j * stride);
                for (int i = 0; i < w; ++i)
                    out[i] = reader.at(in, columns[size_t(i)]);
            }
        });
    }

    // The share of a pixel (a unit square) on the inner side of a straight edge, its centre d
    // device pixels inside it; a >= b >= 0 are the edge normal's components (a^2 + b^2 = 1).
    static double edgeCover(double d, double a, double b)
    {
        const double half = 0.5 * (a + b);
        if (d >= half)
            return 1;
        if (d <= -half)
            return 0;
        const double flat = 0.5 * (a - b);
        if (d < -flat)
            return (d + half) * (d + half) / (2 * a * b);
        if (d > flat)
            return 1 - (half - d) * (half - d) / (2 * a * b);
        return 0.5 + d / a;
    }

    // A premultiplied pixel scaled by a / 255, rounded as the raster engine does.
    static QRgb scaled(QRgb x, uint a)
    {
        uint t = (x & 0xff00ff) * a;
        t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        x = ((x >> 8) & 0xff00ff) * a;
        x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return x | t;
    }

    // The turned copy (copy pixels through toCopy from the picture frame (0, 0, itemSize)): each
    // copy pixel shows the source pixel under its centre, nearest-neighbour, stepped along the row
    // in 32.32 fixed point; at the outline it is scaled by the share of the pixel the picture
    // covers, as the antialiased rasteriser covers a turned rectangle; transparent outside. Rows
    // on several threads, each row's pixels found from its own start, so the bands cannot show.
    template<typename Reader>
    static void fillTurned(QImage *image, const Reader &reader, const QTransform &toCopy,
                           const QSizeF &itemSize, const QSize &srcSize)
    {
        const QTransform inv = toCopy.inverted(); // copy pixels to the picture frame
        const double W = itemSize.width();
        const double H = itemSize.height();
        const double kx = srcSize.width() / W; // source pixels per unit
        const double ky = srcSize.height() / H;
        // Device pixels per unit across the edges u = 0, W (gu) and v = 0, H (gv).
        const double gu = std::hypot(inv.m11(), inv.m21());
        const double gv = std::hypot(inv.m12(), inv.m22());
        const double au = std::max(std::abs(inv.m11()), std::abs(inv.m21())) / gu;
        const double bu = std::min(std::abs(inv.m11()), std::abs(inv.m21())) / gu;
        const double av = std::max(std::abs(inv.m12()), std::abs(inv.m22())) / gv;
        const double bv = std::min(std::abs(inv.m12()), std::abs(inv.m22())) / gv;
        const double halfU = 0.5 * (au + bu);
        const double halfV = 0.5 * (av + bv);
        constexpr double one = 4294967296.0; // 1 in 32.32 fixed point
        const qint64 stepX = qint64(std::llround(inv.m11() * kx * one));
        const qint64 stepY = qint64(std::llround(inv.m12() * ky * one));
        const int lastX = srcSize.width() - 1;
        const int lastY = srcSize.height() - 1;
        uchar *bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        const int w = image->width();
        // The four edges' distances (device pixels, inside positive) at column i of a row are
        // c[k] + i * s[k].
        const double s[4] = {inv.m11() / gu, -inv.m11() / gu, inv.m12() / gv, -inv.m12() / gv};
        const double half[4] = {halfU, halfU, halfV, halfV};
        const double a[4] = {au, au, av, av};
        const double b[4] = {bu, bu, bv, bv};
        // One row's columns: transparent before cover0 and from cover1, fully inside in
        // [full0, full1), partly covered between; the source position at column 0.
        struct Row
        {
            QRgb *out;
            double c[4];
            int cover0, full0, full1, cover1;
            qint64 x0, y0;
        };
        const auto plan = [&](int j) {
            Row r;
            r.out = reinterpret_cast<QRgb *>(bits + j * stride);
            const double y = j + 0.5;
            const double u0 = inv.m11() * 0.5 + inv.m21() * y + inv.dx(); // at the row's first centre
            const double v0 = inv.m12() * 0.5 + inv.m22() * y + inv.dy();
            r.c[0] = u0 / gu;
            r.c[1] = (W - u0) / gu;
            r.c[2] = v0 / gv;
            r.c[3] = (H - v0) / gv;
            // Widened by a little: a pixel in doubt goes through the coverage, which is exact.
            double in0 = 0, in1 = w, on0 = 0, on1 = w;
            for (int k = 0; k < 4; ++k) {
                if (s[k] > 0) {
                    in0 = std::max(in0, (half[k] - r.c[k]) / s[k]);
                    on0 = std::max(on0, (-half[k] - r.c[k]) / s[k]);
                } else if (s[k] < 0) {
                    in1 = std::min(in1, (half[k] - r.c[k]) / s[k]);
                    on1 = std::min(on1, (-half[k] - r.c[k]) / s[k]);
                } else {
                    if (r.c[k] < half[k])
                        in1 = -1;
                    if (r.c[k] <= -half[k])
                        on1 = -1;
                }
            }
            r.cover0 = int(std::clamp(std::floor(on0 - 1e-6), 0.0, double(w)));
            r.cover1 = std::max(r.cover0, int(std::clamp(std::ceil(on1 + 1e-6), 0.0, double(w))));
            r.full0 = std::clamp(int(std::clamp(std::ceil(in0 + 1e-6), 0.0, double(w))), r.cover0, r.cover1);
            r.full1 = std::clamp(int(std::clamp(std::floor(in1 - 1e-6) + 1, 0.0, double(w))), r.full0,
                                 r.cover1);
            r.x0 = qint64(std::llround(u0 * kx * one));
            r.y0 = qint64(std::llround(v0 * ky * one));
            return r;
        };
        const auto sample = [&](const Row &r, int i) {
            const int sx = std::clamp(int((r.x0 + i * stepX) >> 32), 0, lastX);
            const int sy = std::clamp(int((r.y0 + i * stepY) >> 32), 0, lastY);
            return reader.at(reader.line(sy), sx);
        };
        const auto edge = [&](const Row &r, int i) {
            double share = 1;
            for (int k = 0; k < 4; ++k)
                share *= edgeCover(r.c[k] + i * s[k], a[k], b[k]);
            const uint alpha = uint(share * 255 + 0.5);
            return alpha == 0 ? QRgb(0) : scaled(sample(r, i), alpha);
        };
        // Columns [from, to) of a row.
        const auto fill = [&](const Row &r, int from, int to) {
            std::fill(r.out + from, r.out + std::max(from, std::min(to, r.cover0)), QRgb(0));
            for (int i = std::max(from, r.cover0); i < std::min(to, r.full0); ++i)
                r.out[i] = edge(r, i);
            const int i0 = std::max(from, r.full0);
            qint64 fx = r.x0 + i0 * stepX;
            qint64 fy = r.y0 + i0 * stepY;
            for (int i = i0; i < std::min(to, r.full1); ++i, fx += stepX, fy += stepY) {
                const int sx = std::clamp(int(fx >> 32), 0, lastX);
                const int sy = std::clamp(int(fy >> 32), 0, lastY);
                r.out[i] = reader.at(reader.line(sy), sx);
            }
            for (int i = std::max(from, r.full1); i < std::min(to, r.cover1); ++i)
                r.out[i] = edge(r, i);
            std::fill(r.out + std::min(to, std::max(from, r.cover1)), r.out + to, QRgb(0));
        };
        // A chunk's rows a tile of columns at a time: the source pixels a turned row reads lie
        // on a slant across many source rows; a tile's rows read them again while cached.
        constexpr int tile = 256;
        forRows(image->height(), [&](int j0, int j1) {
            Row rows[RowChunk];
            for (int j = j0; j < j1; ++j)
                rows[j - j0] = plan(j);
            for (int t0 = 0; t0 < w; t0 += tile) {
                const int t1 = std::min(w, t0 + tile);
                for (int j = j0; j < j1; ++j)
                    fill(rows[j - j0], t0, t1);
            }
        });
    }

    // Draws picture (a format the copy is not filled from) into frame (picture frame units)
    // through toCopy onto image, antialiased at the outline, in horizontal bands on as many
    // threads as there are cores, up to four. Each band's painter computes the same coverage for
    // its rows as one painter over the whole image does.
    static void drawTurned(QImage *image, const QTransform &toCopy, const QRectF &frame,
                           const QImage &picture)
    {
        const int h = image->height();
        const int bands = std::clamp(std::min(QThread::idealThreadCount(), h / 64), 1, 4);
        uchar *bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        const int w = image->width();
        const QImage::Format format = image->format();
        const auto draw = [&](int band) {
            const int j0 = band * h / bands;
            const int j1 = (band + 1) * h / bands;
            QImage rows(bits + j0 * stride, w, j1 - j0, stride, format);
            QPainter p(&rows);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setTransform(toCopy * QTransform::fromTranslate(0, -j0));
            p.drawImage(frame, picture, QRectF(picture.rect()));
        };
        std::vector<std::thread> workers;
        for (int band = 1; band < bands; ++band)
            workers.emplace_back(draw, band);
        draw(0);
        for (std::thread &worker : workers)
            worker.join();
    }

    // The adjusted display of a picture with full-depth levels reads the levels, not the pixmap.
    bool levelsShown() const
    {
        return isAdjusted() && !levels.isNull() && levels.size() == source.size() && !table.isEmpty();
    }

    bool isAdjusted() const { return adjusted; }

    // The 8-bit table on every colour channel of a copy (RGB32 or unpremultiplied ARGB32).
    void applyTable(QImage *image) const
    {
        if (table.size() != 256)
            return;
        const unsigned char *lut = table.constData();
        for (int j = 0; j < image->height(); ++j) {
            auto *line = reinterpret_cast<QRgb *>(image->scanLine(j));
            for (int i = 0; i < image->width(); ++i) {
                const QRgb c = line[i];
                line[i] = qRgba(lut[qRed(c)], lut[qGreen(c)], lut[qBlue(c)], qAlpha(c));
            }
        }
    }

    QPixmap source;
    QImage levels; // the picture's full-depth grey levels, null for 8-bit and colour pictures
    QVector<unsigned char> table; // of the display shown now
    bool adjusted = false; // the display shown now differs from the file's own
    mutable std::vector<quint32> magnifiedPixels; // the loupe's adjusted part, at most 512 x 512
    // What the copy's image is over (while it is built here); capacity in pixels. Declared
    // before the copy, which must not outlive it.
    std::unique_ptr<quint32[]> pixels;
    size_t capacity = 0;
    DeviceCopy copy;
};

ScreenCopyRenderer::ScreenCopyRenderer()
    : d(new ScreenCopyRendererPrivate)
{
    setDisplay(PictureDetails(), DisplaySettings());
}

ScreenCopyRenderer::~ScreenCopyRenderer() = default;

void ScreenCopyRenderer::setSource(const QPixmap &source)
{
    d->source = source;
    d->copy = ScreenCopyRendererPrivate::DeviceCopy();
}

void ScreenCopyRenderer::setDisplay(const PictureDetails &details, const DisplaySettings &display)
{
    d->levels = details.levels;
    // Over the levels' indices for a picture that has them, else over the 8-bit values of each
    // colour channel.
    d->table = details.levels.isNull()
            ? display.table(0, 1, 256, false)
            : display.table(details.levelFirst, details.levelStep, details.levelCount, details.monochrome1);
    d->adjusted = display != details.original;
    d->copy = ScreenCopyRendererPrivate::DeviceCopy();
    if (!d->adjusted)
        std::vector<quint32>().swap(d->magnifiedPixels);
}

ScreenCopyRenderer::Drawn ScreenCopyRenderer::prepare(const QTransform &t, const QSizeF &itemSize,
                                                      const QPaintDevice &device, QPoint *at, QRect *part)
{
    return d->prepare(t, itemSize, device, at, part);
}

const QImage &ScreenCopyRenderer::copy() const
{
    return d->copy.image;
}

void ScreenCopyRenderer::drawMagnifiedAdjusted(QPainter *painter, const QSizeF &itemSize) const
{
    d->drawMagnifiedAdjusted(painter, itemSize);
}
