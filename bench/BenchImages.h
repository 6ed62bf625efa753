#pragma once

#include <QSize>
#include <QString>

// Test pictures for the benchmarks: the tests' radiograph-like pictures (tests/support), written
// once as JPEGs and reused between runs.
namespace BenchImages {

// Width and height of a 3:2 picture with about the given number of megapixels.
QSize sizeForMegapixels(double megapixels);

// Path of the JPEG for (megapixels, seed) in dir, written (quality 90) if it is not there yet.
// Returns an empty string when it cannot be written.
QString ensureJpeg(const QString &dir, double megapixels, quint32 seed);

// Path of a DICOM radiograph of about the given megapixels in dir (16-bit MONOCHROME2, explicit
// little endian, with a window), written by the tests' writer if it is not there yet. Returns an
// empty string when it cannot be written.
QString ensureDicom(const QString &dir, double megapixels, quint32 seed);

} // namespace BenchImages
