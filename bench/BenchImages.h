#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Test pictures for the benchmarks: radiograph-like content (gradients, a bright shaft, edges,
// noise) so that the JPEG decoder and the scalers see realistic data, not a flat colour.
namespace BenchImages {

// Width and height of a 3:2 picture with about the given number of megapixels.
QSize sizeForMegapixels(double megapixels);

QImage makeImage(int width, int height, quint32 seed);

// Path of the JPEG for (megapixels, seed) in dir, written (quality 90) if it is not there yet.
// Returns an empty string when it cannot be written.
QString ensureJpeg(const QString &dir, double megapixels, quint32 seed);

} // namespace BenchImages
