#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QTransform>

#include <memory>

class QPaintDevice;
class QPainter;
class ScreenCopyRendererPrivate;
struct DisplaySettings;
struct PictureDetails;

// A picture's pixels as they are drawn: the copy kept between paints on the paint device's pixel
// grid, and the loupe's view of an adjusted display. Drawing a many-megapixel source through a
// scaling or turning transform costs the raster engine's scalar transformed blend on every paint;
// a copy one image pixel per device pixel is drawn with a whole-pixel translation only, and is
// rebuilt only when what it shows changes. The picture item owns one and keeps it in step with
// its source and display.
class ScreenCopyRenderer
{
public:
    // How paint covers the picture rectangle: not at all, with the copy, or with the source as is.
    enum class Drawn { Nothing, Copy, Source };

    ScreenCopyRenderer();
    ~ScreenCopyRenderer();

    // Each drops the copy, so the next paint builds it from what is set.
    void setSource(const QPixmap &source);
    // The display applied to the source: through a lookup table while it differs from the file's
    // own (details.original), reading the full-depth levels where the picture has them.
    void setDisplay(const PictureDetails &details, const DisplaySettings &display);

    // Prepares what paint draws to cover the picture rectangle (0, 0, itemSize) of the unrotated
    // picture frame, for a painter whose transform from that frame to the device's logical
    // coordinates is t. On Copy, the copy's pixels *part go to the device with their top-left at
    // *at. Transforms and devices the copy cannot follow pixel for pixel (projective, a device
    // pixel ratio other than 1) draw the source as is.
    Drawn prepare(const QTransform &t, const QSizeF &itemSize, const QPaintDevice &device, QPoint *at,
                  QRect *part);
    // The copy of the last paint (null before the first and while the source is drawn as is).
    const QImage &copy() const;

    // The loupe's view of an adjusted picture, smoothly scaled as the unadjusted source is; the
    // painter works in the picture frame (0, 0, itemSize).
    void drawMagnifiedAdjusted(QPainter *painter, const QSizeF &itemSize) const;

private:
    std::unique_ptr<ScreenCopyRendererPrivate> d;
};
