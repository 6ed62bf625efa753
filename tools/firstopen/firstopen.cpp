// Times first opens as a user makes them: a fresh process reads the given JPEGs one after the
// other through MedicalImageReader, keeping every image, and prints each read's milliseconds.
//   firstopen FILE...               one line per file: "<ms> <path>"
//   firstopen --write DIR MP...     writes DIR/<MP>mp.jpg, radiograph-like pictures of MP megapixels
#include "JpegSeeds.h"
#include "MedicalImageReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args.first() == QLatin1String("--write")) {
        const QDir dir(args.at(1));
        for (const QString &mp : args.mid(2)) {
            // 3:2 pictures, as the detectors and the sample radiographs are.
            const double pixels = mp.toDouble() * 1e6;
            const int width = int(std::lround(std::sqrt(pixels * 1.5)));
            const int height = int(std::lround(pixels / width));
            const QByteArray bytes = JpegSeeds::encode(TestSupport::makeTestImage(width, height, 9), {});
            QFile file(dir.filePath(mp + QLatin1String("mp.jpg")));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
            std::printf("%s %dx%d %lld bytes\n", qPrintable(file.fileName()), width, height,
                        static_cast<long long>(bytes.size()));
        }
        return 0;
    }
    QList<QImage> kept;
    for (const QString &path : args) {
        QElapsedTimer timer;
        timer.start();
        MedicalImageReader::Result result = MedicalImageReader::read(path);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!result.isOk()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(result.message));
            return 1;
        }
        kept.append(std::move(result.image));
        std::printf("%.2f %s\n", ms, qPrintable(path));
    }
    return 0;
}
