/*
 * Makes picture files for the benchmarks on demand and hands back their paths. Both ensure
 * functions work the same way: derive the size from the megapixels, build a name from size and
 * seed, return an existing file, or else write a new one under a .part name and rename it.
 */
#include "bench/BenchImages.h"

#include "tests/support/DicomTestFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <cmath>

namespace BenchImages {

QSize sizeForMegapixels(double megapixels)
{
    // With w = 1.5 h the area is w * w / 1.5, so w is the root of 1.5 times the pixel count: 24
    // megapixels give 6000 x 4000.
    const int w = int(std::lround(std::sqrt(megapixels * 1e6 * 1.5)));
    const int h = int(std::lround(w / 1.5));
    return QSize(w, h);
}

QString ensureJpeg(const QString &dir, double megapixels, quint32 seed)
{
    const QSize size = sizeForMegapixels(megapixels);
    // The name carries everything the content depends on, so a stale file is never reused.
    const QString name
            = QStringLiteral("bench-v2-%1x%2-s%3.jpg").arg(size.width()).arg(size.height()).arg(seed);
    const QString path = QDir(dir).filePath(name);
    // size() is 0 for a file that does not exist, so only a file with content is reused.
    if (QFileInfo(path).size() > 0)
        return path;
    if (!QDir().mkpath(dir))
        return QString();
    const QImage img = TestSupport::makeTestImage(size.width(), size.height(), seed);
    const QString partial = path + QStringLiteral(".part");
    // The format is named because the .part suffix does not tell it.
    QImageWriter writer(partial, "jpg");
    writer.setQuality(90);
    // The rename comes last, so a write that breaks off never leaves a half-written file under the
    // final name.
    if (img.isNull() || !writer.write(img) || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return QString();
    }
    return path;
}

QString ensureDicom(const QString &dir, double megapixels, quint32 seed)
{
    const QSize size = sizeForMegapixels(megapixels);
    const QString name
            = QStringLiteral("bench-v1-%1x%2-s%3.dcm").arg(size.width()).arg(size.height()).arg(seed);
    const QString path = QDir(dir).filePath(name);
    if (QFileInfo(path).size() > 0)
        return path;
    if (!QDir().mkpath(dir))
        return QString();
    DicomTestFile file(size.width(), size.height());
    // Centre 32768 and width 65536 reach from 0 to 65536, the whole 16-bit range.
    file.windowCentre = QStringLiteral("32768");
    file.windowWidth = QStringLiteral("65536");
    file.pixelSpacing = QStringLiteral("0.1\\0.1");
    file.seed = seed;
    const QString partial = path + QStringLiteral(".part");
    if (!file.write(partial) || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return QString();
    }
    return path;
}

} // namespace BenchImages
