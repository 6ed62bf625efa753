// Times first opens as a user makes them: a fresh process reads the given JPEGs one after the
// other through MedicalImageReader, keeping every image, and prints each read's milliseconds.
//   firstopen FILE...               one line per file: "<ms> <path>"
//   firstopen --djpeg FILE...       the same for djpeg of each file, a process apiece, start to exit
//   firstopen --write DIR MP...     writes DIR/<MP>mp-<1..3>.jpg: three radiograph-like pictures of
//                                   MP megapixels each
//   firstopen --write-dicom DIR MP...  the same as 16-bit DICOM: DIR/<MP>mp-<1..3>.dcm uncompressed,
//                                   DIR/<MP>mp-<1..3>-lossless.dcm JPEG lossless
//   firstopen --in-process FILE...  DICOM files read in this process, not in the decoding child
//   firstopen --cold FILE...        DICOM files read in decoding children with none started ahead:
//                                   the first read waits for its child's start
//   firstopen --lang en ...         first, before any of the above: the decoding children speak
//                                   English, as they do in the program started with --lang en
// By default the decoding child is started as the program starts it and waited for (the program's
// window takes longer to show than the child to start); stderr says how long it took.
#include "tests/support/DicomTestFile.h"
#include "tests/support/JpegSeeds.h"
#include "tests/support/TestSupport.h"
#include "workspace/basics/ProgramCatalogue.h"
#include "workspace/pictures/DecoderProcess.h"
#include "workspace/pictures/DicomImageReader.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstdio>

#include <spawn.h>
#include <sys/wait.h>

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args.first() == QLatin1String("--lang")) {
        ProgramCatalogue::setInstalledCode(args.at(1));
        args = args.mid(2);
    }
    if (args.size() >= 3 && args.first() == QLatin1String("--write")) {
        const QDir dir(args.at(1));
        for (const QString &mp : args.mid(2)) {
            // 3:2 pictures, as the detectors and the sample radiographs are.
            const double pixels = mp.toDouble() * 1e6;
            const int width = int(std::lround(std::sqrt(pixels * 1.5)));
            const int height = int(std::lround(pixels / width));
            for (int n = 1; n <= 3; ++n) {
                const QByteArray bytes
                        = JpegSeeds::encode(TestSupport::makeTestImage(width, height, quint32(n)), {});
                QFile file(dir.filePath(QStringLiteral("%1mp-%2.jpg").arg(mp).arg(n)));
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    return 1;
                std::printf("%s %dx%d %lld bytes\n", qPrintable(file.fileName()), width, height,
                            static_cast<long long>(bytes.size()));
            }
        }
        return 0;
    }
    if (args.size() >= 3 && args.first() == QLatin1String("--write-dicom")) {
        const QDir dir(args.at(1));
        for (const QString &mp : args.mid(2)) {
            const double pixels = mp.toDouble() * 1e6;
            const int width = int(std::lround(std::sqrt(pixels * 1.5)));
            const int height = int(std::lround(pixels / width));
            for (int n = 1; n <= 3; ++n) {
                DicomTestFile file(width, height);
                file.photometric = QStringLiteral("MONOCHROME1");
                file.bitsStored = 14;
                file.windowCentre = QStringLiteral("8000");
                file.windowWidth = QStringLiteral("12000");
                file.seed = quint32(n);
                if (!file.write(dir.filePath(QStringLiteral("%1mp-%2.dcm").arg(mp).arg(n))))
                    return 1;
                file.encoding = DicomTestFile::Encoding::JpegLossless;
                if (!file.write(dir.filePath(QStringLiteral("%1mp-%2-lossless.dcm").arg(mp).arg(n))))
                    return 1;
                std::printf("%s %dx%d\n",
                            qPrintable(dir.filePath(QStringLiteral("%1mp-%2.dcm").arg(mp).arg(n))), width,
                            height);
            }
        }
        return 0;
    }
    const bool inProcess = !args.isEmpty() && args.first() == QLatin1String("--in-process");
    const bool cold = !args.isEmpty() && args.first() == QLatin1String("--cold");
    if (inProcess || cold)
        args.removeFirst();
    if (!inProcess && !cold) {
        DicomImageReader::startDecoder();
        const bool ready = DecoderProcess::spareReady(10000);
        std::fprintf(stderr, "decoding child %s %.1f ms after the start\n", ready ? "ready" : "NOT ready",
                     sinceStart.nsecsElapsed() / 1e6);
    }
    if (!args.isEmpty() && args.first() == QLatin1String("--djpeg")) {
        for (const QString &path : args.mid(1)) {
            const QByteArray file = QFile::encodeName(path);
            char *const command[]
                    = {const_cast<char *>("djpeg"), const_cast<char *>("-outfile"),
                       const_cast<char *>("/dev/null"), const_cast<char *>(file.constData()), nullptr};
            QElapsedTimer timer;
            timer.start();
            pid_t pid = 0;
            int status = 0;
            if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, command, environ) != 0
                || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return 1;
            std::printf("%.2f %s\n", timer.nsecsElapsed() / 1e6, qPrintable(path));
        }
        return 0;
    }
    QList<QImage> kept;
    for (const QString &path : args) {
        QElapsedTimer timer;
        timer.start();
        MedicalImageReader::Result result = inProcess && DicomImageReader::recognises(path)
                ? DicomImageReader::readHere(path)
                : MedicalImageReader::read(path);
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
