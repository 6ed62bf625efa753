// Seeded mutations of small JPEGs of every kind, each read by the workspace's reader and judged
// against libjpeg's own djpeg: a file the reader accepts must decode in djpeg without a warning
// (but stray bytes between header segments before the first scan) and give the same pixels; a
// file djpeg decodes so cleanly must be accepted. The reader's own bounds (size, scans, memory)
// may refuse what djpeg would decode. No read may crash or take more than 5 s.
//   TARNWICK_FUZZ_READS=<n>   reads in this run (default 3000)
//   TARNWICK_FUZZ_SEED=<n>    the run's seed (default 20261218); failing files are kept in failures/

#include "JpegSeeds.h"
#include "MedicalImageReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

class tst_JpegFuzz : public QObject
{
    Q_OBJECT

private slots:
    void mutatedFilesAgreeWithDjpeg();
};

namespace {

using Error = MedicalImageReader::Error;

QList<JpegSeeds::Seed> seeds()
{
    QList<JpegSeeds::Seed> all = JpegSeeds::kinds(40, 24, 3);
    all += JpegSeeds::kinds(23, 13, 4);
    // A harmless note as cameras leave it: stray bytes before the quantisation table.
    QByteArray stray = all.first().bytes;
    stray.insert(JpegSeeds::segment(stray, 0xdb), QByteArray("\x00\x00\x00", 3));
    all.append({QStringLiteral("stray bytes in the header"), stray});
    return all;
}

// One to four changes of the kinds that damage files: bits and bytes, marker bytes, cuts,
// insertions, deletions and repeated stretches; half of them fall in the first 400 bytes, where
// the header lies.
QByteArray mutated(QByteArray bytes, QRandomGenerator &rng)
{
    const int changes = 1 + int(rng.bounded(4));
    for (int i = 0; i < changes && bytes.size() > 4; ++i) {
        const int span = rng.bounded(2) ? qMin(400, bytes.size()) : bytes.size();
        const int at = int(rng.bounded(span));
        switch (rng.bounded(8)) {
        case 0:
            bytes[at] = char(uchar(bytes.at(at)) ^ (1u << rng.bounded(8)));
            break;
        case 1:
            bytes[at] = char(rng.bounded(256));
            break;
        case 2:
            bytes[at] = rng.bounded(2) ? char(0xff) : char(0x00);
            break;
        case 3:
            bytes.truncate(qMax(2, at));
            break;
        case 4: {
            QByteArray insert(1 + int(rng.bounded(8)), '\0');
            for (char &c : insert)
                c = char(rng.bounded(256));
            bytes.insert(at, insert);
            break;
        }
        case 5:
            bytes.remove(at, 1 + int(rng.bounded(16)));
            break;
        case 6: {
            const int from = int(rng.bounded(bytes.size()));
            bytes.insert(at, bytes.mid(from, 1 + int(rng.bounded(64))));
            break;
        }
        default: {
            static const uchar markers[] = {0xd9, 0xda, 0xc4, 0xdb, 0xdd, 0xd0, 0xc0, 0xc2, 0xe1, 0x01};
            bytes.insert(at, QByteArray({char(0xff), char(markers[rng.bounded(int(sizeof markers))])}));
            break;
        }
        }
    }
    return bytes;
}

struct DjpegVerdict
{
    bool ran = false; // finished within its time
    bool clean = false; // no error, no warning but stray bytes before the first scan
    QString said; // its warnings and error, for the report
};

// The warnings libjpeg-turbo 2.1 has (its JWRN_ messages), as djpeg prints them. A trace message
// ("Warning: thumbnail image size does not match ...") looks like one but is not counted as one.
bool isWarning(const QString &line)
{
    static const char *const starts[] = {"Corrupt JPEG data",
                                         "Premature end of JPEG file",
                                         "Warning: unknown JFIF revision number",
                                         "Invalid SOS parameters",
                                         "Inconsistent progression sequence",
                                         "Application transferred too many scanlines",
                                         "Unknown Adobe color transform code"};
    for (const char *start : starts) {
        if (line.startsWith(QLatin1String(start)))
            return true;
    }
    return false;
}

DjpegVerdict djpeg(const QString &jpeg, const QString &output)
{
    DjpegVerdict verdict;
    QFile::remove(output);
    QProcess process;
    process.start(QStringLiteral("djpeg"),
                  {QStringLiteral("-v"), QStringLiteral("-v"), QStringLiteral("-v"),
                   QStringLiteral("-outfile"), output, jpeg});
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return verdict;
    }
    verdict.ran = process.exitStatus() == QProcess::NormalExit;
    // djpeg exits 0 when clean, 2 after warnings and 1 on an error.
    const int code = process.exitCode();
    bool scanBegun = false;
    bool onlyHarmless = true;
    int warnings = 0;
    const QStringList lines = QString::fromLatin1(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Start Of Scan")))
            scanBegun = true;
        if (isWarning(line)) {
            ++warnings;
            verdict.said += line + QLatin1String("; ");
            if (scanBegun || !line.contains(QLatin1String("extraneous bytes before marker")))
                onlyHarmless = false;
        }
    }
    if (code == 1) // its error is the last line it printed
        verdict.said += QLatin1String("error: ") + lines.value(lines.size() - 2);
    verdict.clean = verdict.ran && (code == 0 || (code == 2 && warnings > 0 && onlyHarmless));
    return verdict;
}

// djpeg's output, read here: Qt's PNM reader takes no side longer than 32767 pixels, which mutated
// headers often claim.
QImage readPnm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = file.readAll();
    // "P5" or "P6", width, height and 255, each followed by one white-space byte, as djpeg writes them.
    QList<QByteArray> fields;
    int at = 0;
    while (fields.size() < 4 && at < bytes.size()) {
        const int end = bytes.indexOf('\n', at) < 0 ? bytes.size() : bytes.indexOf('\n', at);
        fields += bytes.mid(at, end - at).split(' ');
        at = end + 1;
    }
    if (fields.size() != 4 || (fields.at(0) != "P5" && fields.at(0) != "P6") || fields.at(3) != "255")
        return QImage();
    const bool grey = fields.at(0) == "P5";
    const int width = fields.at(1).toInt();
    const int height = fields.at(2).toInt();
    const int depth = grey ? 1 : 3;
    if (width <= 0 || height <= 0 || qint64(bytes.size() - at) != qint64(width) * height * depth)
        return QImage();
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + at + qint64(y) * width * depth,
                    size_t(width) * depth);
    return image;
}

// The frame's number of components, or 0. djpeg mixes CMYK with rounding where Qt truncates, so
// four-component files are compared with a tolerance of 1.
int frameComponents(const QByteArray &jpeg)
{
    for (uchar sof : {0xc0, 0xc1, 0xc2, 0xc9, 0xca}) {
        const int at = JpegSeeds::segment(jpeg, sof);
        if (at >= 0 && at + 9 < jpeg.size())
            return uchar(jpeg.at(at + 9));
    }
    return 0;
}

} // namespace

void tst_JpegFuzz::mutatedFilesAgreeWithDjpeg()
{
    const int reads = qEnvironmentVariableIsSet("TARNWICK_FUZZ_READS")
            ? qEnvironmentVariableIntValue("TARNWICK_FUZZ_READS")
            : 3000;
    const quint32 runSeed = qEnvironmentVariableIsSet("TARNWICK_FUZZ_SEED")
            ? quint32(qEnvironmentVariable("TARNWICK_FUZZ_SEED").toULong())
            : 20261218u;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("mutant.jpg"));
    const QString output = dir.filePath(QStringLiteral("mutant.pnm"));
    const QList<JpegSeeds::Seed> all = seeds();
    QCOMPARE(all.size(), 37);

    // Every seed itself: accepted, and djpeg's pixels.
    for (const JpegSeeds::Seed &seed : all) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(seed.bytes) == seed.bytes.size());
        file.close();
        const MedicalImageReader::Result result = MedicalImageReader::read(path);
        QVERIFY2(result.isOk(), qPrintable(seed.kind + QLatin1String(": ") + result.message));
        const DjpegVerdict verdict = djpeg(path, output);
        QVERIFY2(verdict.clean, qPrintable(seed.kind + QLatin1String(": ") + verdict.said));
        QVERIFY2(TestSupport::largestDifference(result.image, readPnm(output))
                         <= (frameComponents(seed.bytes) == 4 ? 1 : 0),
                 qPrintable(seed.kind));
    }

    QRandomGenerator rng(runSeed);
    QMap<QString, int> counts;
    QStringList failures;
    const QString keep = QDir::current().filePath(QStringLiteral("failures"));
    qint64 slowest = 0;
    for (int i = 0; i < reads; ++i) {
        const JpegSeeds::Seed &seed = all.at(int(rng.bounded(all.size())));
        const QByteArray bytes = mutated(seed.bytes, rng);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        QElapsedTimer timer;
        timer.start();
        const MedicalImageReader::Result result = MedicalImageReader::read(path);
        slowest = qMax(slowest, timer.elapsed());
        QVERIFY2(timer.elapsed() < 5000,
                 qPrintable(QStringLiteral("read %1 took %2 ms").arg(i).arg(timer.elapsed())));

        QString problem;
        const bool ownBound = result.error == Error::TooLarge || result.error == Error::TooManyScans
                || result.error == Error::OutOfMemory;
        if (ownBound) {
            ++counts[QStringLiteral("refused by the reader's own bounds")];
        } else {
            const DjpegVerdict verdict = djpeg(path, output);
            if (!verdict.ran) {
                ++counts[QStringLiteral("djpeg ran out of time (not judged)")];
            } else if (result.isOk()) {
                ++counts[QStringLiteral("accepted")];
                if (!verdict.clean)
                    problem = QStringLiteral("accepted, but djpeg said: ") + verdict.said;
                else if (TestSupport::largestDifference(result.image, readPnm(output))
                         > (frameComponents(seed.bytes) == 4 || frameComponents(bytes) == 4 ? 1 : 0))
                    problem = QStringLiteral("accepted with pixels other than djpeg's");
            } else {
                ++counts[QStringLiteral("refused")];
                if (verdict.clean)
                    problem = QStringLiteral("refused (%1), but djpeg decodes it cleanly")
                                      .arg(result.message);
            }
        }
        if (!problem.isEmpty()) {
            QDir().mkpath(keep);
            const QString kept = QDir(keep).filePath(QStringLiteral("seed%1-read%2.jpg").arg(runSeed).arg(i));
            QFile::remove(kept);
            QFile::copy(path, kept);
            failures.append(QStringLiteral("read %1 (%2): %3 [%4]").arg(i).arg(seed.kind, problem, kept));
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        qInfo("%s: %d", qPrintable(it.key()), it.value());
    qInfo("%d reads from seed %u; slowest read %lld ms; %d disagreements", reads, runSeed, slowest,
          int(failures.size()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 10).join(QLatin1Char('\n'))));
}

TARNWICK_TEST_MAIN(tst_JpegFuzz)
#include "tst_jpegfuzz.moc"
