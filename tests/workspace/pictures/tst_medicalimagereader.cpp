// What the reader refuses and why: damage judged by the decoder's message codes (a harmless note
// must not hide a later loss), a bad Huffman code on any of libjpeg-turbo's paths, data that ends
// early, the bound on scans, the decoder's memory bound, and a file the user may not read; what it
// loads although the decoder warns, as djpeg decodes it; and that it reads no further than the
// image data.

#include "tests/support/JpegSeeds.h"
#include "tests/support/TestSupport.h"
#include "workspace/pictures/JpegDecoder.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include <jpeglib.h>

class tst_MedicalImageReader : public QObject
{
    Q_OBJECT

private slots:
    void damage_data();
    void damage();
    void badHuffmanCode_data();
    void badHuffmanCode();
    void harmlessWarnings_data();
    void harmlessWarnings();
    void trailingBytesAreNotRead();
    void overlongFileRefusedUnread();
    void scanBound_data();
    void scanBound();
    void twentyThousandScansRefusedAtOnce();
    void decoderMemoryBound();
    void fileWithoutReadPermission();
};

namespace {

using Error = MedicalImageReader::Error;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Offsets of every start-of-scan marker, found by walking the segments and the scan data.
QList<int> scanOffsets(const QByteArray &jpeg)
{
    QList<int> offsets;
    int at = 2;
    while (at + 3 < jpeg.size()) {
        at = jpeg.indexOf(char(0xff), at);
        if (at < 0 || at + 3 >= jpeg.size())
            break;
        const uchar m = uchar(jpeg.at(at + 1));
        if (m == 0x00 || m == 0xff || (m >= 0xd0 && m <= 0xd7)) {
            at += m == 0xff ? 1 : 2;
            continue;
        }
        if (m == 0xd9)
            break;
        if (m == 0xda)
            offsets.append(at);
        at += 2 + (uchar(jpeg.at(at + 2)) << 8 | uchar(jpeg.at(at + 3)));
    }
    return offsets;
}

// A frame of two components, which is neither grey, colour nor CMYK.
QByteArray twoComponents()
{
    return JpegSeeds::compress(64, 48, 2, JCS_UNKNOWN, {}, [](int, QByteArray &row) { row.fill(char(100)); });
}

} // namespace

void tst_MedicalImageReader::damage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error");

    const QImage picture = TestSupport::makeTestImage(600, 400, 7);
    const QByteArray baseline = JpegSeeds::encode(picture, {});
    JpegSeeds::Options progressiveOptions;
    progressiveOptions.progressive = true;
    const QByteArray progressive = JpegSeeds::encode(picture, progressiveOptions);
    const QByteArray stray("\x00\x00\x00", 3);
    const int dqt = JpegSeeds::segment(baseline, 0xdb);
    const QList<int> baselineScans = scanOffsets(baseline);
    const QList<int> progressiveScans = scanOffsets(progressive);
    QVERIFY(dqt > 0);
    QCOMPARE(baselineScans.size(), 1);
    QVERIFY(progressiveScans.size() >= 6);

    auto inserted = [](QByteArray bytes, int at, const QByteArray &what) { return bytes.insert(at, what); };
    const QByteArray strayInHeader = inserted(baseline, dqt, stray);
    // Spectral selection 0..62 in a sequential file: the decoder warns and carries on.
    QByteArray badScanParameters = strayInHeader;
    const int sos = scanOffsets(badScanParameters).first();
    const int se = sos + 4 + 1 + 2 * uchar(badScanParameters.at(sos + 4)) + 1;
    QCOMPARE(uchar(badScanParameters.at(se)), uchar(63));
    badScanParameters[se] = char(62);

    const int ok = int(Error::None);
    const int damaged = int(Error::Damaged);
    QTest::newRow("stray bytes before the quantisation table") << strayInHeader << ok;
    QTest::newRow("stray bytes right before the first scan")
            << inserted(baseline, baselineScans.first(), stray) << ok;
    QTest::newRow("stray bytes in the header, then cut in half")
            << strayInHeader.left(strayInHeader.size() / 2) << damaged;
    QTest::newRow("stray bytes in the header, then invalid scan parameters") << badScanParameters << damaged;
    // Zeros there load (harmlessWarnings); other bytes are data the decoder could not place.
    QTest::newRow("stray bytes after the scan data")
            << inserted(baseline, baseline.size() - 2, QByteArray("\x5a\x13\x77", 3)) << damaged;
    QTest::newRow("stray bytes between two scans of a progressive file")
            << inserted(progressive, progressiveScans.at(3), stray) << damaged;
    QTest::newRow("progressive, cut between two scans")
            << progressive.left(progressiveScans.at(3)) << damaged;
    QTest::newRow("progressive, last scan missing") << progressive.left(progressiveScans.last()) << damaged;
    QTest::newRow("progressive, cut inside its last scan")
            << progressive.left((progressiveScans.last() + progressive.size()) / 2) << damaged;
    QTest::newRow("no end-of-image marker") << baseline.left(baseline.size() - 2) << damaged;
    QTest::newRow("two components") << twoComponents() << int(Error::Unreadable);
}

void tst_MedicalImageReader::damage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("knee.jpg"));
    QVERIFY(writeFile(path, bytes));
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QVERIFY2(int(result.error) == error,
             qPrintable(QStringLiteral("error %1: %2 (%3)")
                                .arg(int(result.error))
                                .arg(result.message, result.decoderMessages.join(QLatin1String("; ")))));
    if (error == int(Error::None)) {
        QCOMPARE(result.image.size(), QSize(600, 400));
        QVERIFY(result.message.isEmpty());
    } else {
        QVERIFY(result.image.isNull());
        QVERIFY2(result.message.contains(QLatin1String("knee.jpg")), qPrintable(result.message));
    }
    if (error == int(Error::Damaged))
        QVERIFY2(result.message.contains(QStringLiteral("已损坏")), qPrintable(result.message));
}

void tst_MedicalImageReader::badHuffmanCode_data()
{
    QTest::addColumn<QByteArray>("bytes");

    JpegSeeds::Options grey;
    grey.space = JpegSeeds::ColourSpace::Grey;
    JpegSeeds::Options full;
    full.hSampling = full.vSampling = 1;
    const QImage picture = TestSupport::makeTestImage(16, 16, 5);
    // The counts are what libjpeg-turbo 2.1's fast path reads for one MCU of one, three and six
    // blocks, each block a 17-bit bad DC code and a 17-bit bad AC code.
    QTest::newRow("grey, one block") << JpegSeeds::badHuffmanCode(
            JpegSeeds::encode(picture.copy(0, 0, 8, 8), grey), 6);
    QTest::newRow("colour 4:4:4, one MCU")
            << JpegSeeds::badHuffmanCode(JpegSeeds::encode(picture.copy(0, 0, 8, 8), full), 18);
    QTest::newRow("colour 4:2:0, one MCU") << JpegSeeds::badHuffmanCode(JpegSeeds::encode(picture, {}), 30);
}

// djpeg reading the file meets the bad codes on libjpeg's careful path and says so; with the whole
// file in memory (-memsrc) it takes the fast path and says nothing. The reader refuses either way.
void tst_MedicalImageReader::badHuffmanCode()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hip.jpg"));
    QVERIFY(writeFile(path, bytes));
    const JpegSeeds::Djpeg fromFile = JpegSeeds::djpeg(path);
    QVERIFY2(fromFile.said.join(QLatin1Char(' ')).contains(QLatin1String("bad Huffman code")),
             qPrintable(fromFile.said.join(QLatin1String("; "))));
    const JpegSeeds::Djpeg fromMemory = JpegSeeds::djpeg(path, {QStringLiteral("-memsrc")});
    QVERIFY2(fromMemory.ran && fromMemory.exitCode == 0 && fromMemory.said.isEmpty(),
             qPrintable(fromMemory.said.join(QLatin1String("; "))));

    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QCOMPARE(result.error, Error::Damaged);
    QVERIFY(result.image.isNull());
    QVERIFY2(result.decoderMessages.join(QLatin1Char(' ')).contains(QLatin1String("bad Huffman code")),
             qPrintable(result.decoderMessages.join(QLatin1String("; "))));
}

void tst_MedicalImageReader::harmlessWarnings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning"); // what djpeg says of the file, but for the fill bytes
    QTest::addColumn<int>("tolerance");

    const QImage picture = TestSupport::makeTestImage(96, 64, 11);
    const QByteArray baseline = JpegSeeds::encode(picture, {});
    JpegSeeds::Options progressiveOptions;
    progressiveOptions.progressive = true;
    const QByteArray progressive = JpegSeeds::encode(picture, progressiveOptions);
    JpegSeeds::Options adobeOptions;
    adobeOptions.adobeMarker = true;
    const QByteArray adobe = JpegSeeds::encode(picture, adobeOptions);
    JpegSeeds::Options ycckOptions;
    ycckOptions.space = JpegSeeds::ColourSpace::Ycck;
    const QByteArray ycck = JpegSeeds::encode(picture, ycckOptions);

    // APP0 "JFIF\0", then the major and minor revision; APP14 "Adobe", version, two flag words,
    // then the transform.
    const int jfif = JpegSeeds::segment(baseline, 0xe0);
    QCOMPARE(baseline.mid(jfif + 4, 5), QByteArray("JFIF\0", 5));
    QByteArray jfif201 = baseline;
    jfif201[jfif + 9] = char(2);
    jfif201[jfif + 10] = char(1);
    auto transform = [](QByteArray bytes, int to) {
        const int at = JpegSeeds::segment(bytes, 0xee);
        if (at < 0 || bytes.mid(at + 4, 5) != "Adobe")
            return QByteArray();
        bytes[at + 15] = char(to);
        return bytes;
    };
    auto beforeEnd
            = [](QByteArray bytes, const QByteArray &what) { return bytes.insert(bytes.size() - 2, what); };
    const QByteArray zeros(16, '\0');

    QTest::newRow("JFIF revision 2.01")
            << jfif201 << QStringLiteral("unknown JFIF revision number 2.01") << 0;
    QTest::newRow("Adobe transform 2, three components")
            << transform(adobe, 2) << QStringLiteral("Unknown Adobe color transform code 2") << 0;
    QTest::newRow("Adobe transform 3, three components")
            << transform(adobe, 3) << QStringLiteral("Unknown Adobe color transform code 3") << 0;
    QTest::newRow("Adobe transform 3, YCCK")
            << transform(ycck, 3) << QStringLiteral("Unknown Adobe color transform code 3") << 1;
    QTest::newRow("zero bytes before the end marker")
            << beforeEnd(baseline, zeros) << QStringLiteral("extraneous bytes before marker 0xd9") << 0;
    QTest::newRow("zero bytes before the end marker, progressive")
            << beforeEnd(progressive, zeros) << QStringLiteral("extraneous bytes before marker 0xd9") << 0;
    // More fill bytes than the decoder is handed at a time: it warns from inside them.
    QTest::newRow("zero bytes, then 600 fill bytes, before the end marker")
            << beforeEnd(baseline, zeros + QByteArray(600, char(0xff)))
            << QStringLiteral("extraneous bytes before marker 0xd9") << 0;
    QTest::newRow("fill bytes before the end marker")
            << beforeEnd(baseline, QByteArray(16, char(0xff))) << QString() << 0;
}

// Warnings that lose no pixel: the file loads with djpeg's pixels. Both decode with the same
// libjpeg, so they are equal, but for four-component files, which djpeg mixes into RGB with rounding
// where the reader, as Qt, truncates: a difference of at most 1.
void tst_MedicalImageReader::harmlessWarnings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    QFETCH(int, tolerance);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spine.jpg"));
    QVERIFY(writeFile(path, bytes));
    const JpegSeeds::Djpeg reference = JpegSeeds::djpeg(path);
    QVERIFY(reference.ran);
    QVERIFY(!reference.image.isNull());
    if (warning.isEmpty()) {
        QCOMPARE(reference.exitCode, 0);
    } else {
        QCOMPARE(reference.said.size(), 1);
        QVERIFY2(reference.said.first().contains(warning), qPrintable(reference.said.first()));
    }

    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QVERIFY2(result.isOk(),
             qPrintable(result.message + QLatin1String(" (")
                        + result.decoderMessages.join(QLatin1String("; ")) + QLatin1Char(')')));
    QCOMPARE(result.image.size(), QSize(96, 64));
    QVERIFY(TestSupport::largestDifference(result.image, reference.image) <= tolerance);
}

namespace {

qint64 peakResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// A 240 x 160 picture followed by a gigabyte of zeros (a sparse file, so that writing it costs
// nothing): loaded at once, with no more memory than the picture needs.
void tst_MedicalImageReader::trailingBytesAreNotRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trailer.jpg"));
    const QByteArray picture = JpegSeeds::encode(TestSupport::makeTestImage(240, 160, 2), {});
    QVERIFY(writeFile(path, picture));
    QVERIFY(QFile(path).resize(1LL << 30));

    const qint64 before = peakResidentKilobytes();
    QElapsedTimer timer;
    timer.start();
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    const qint64 took = timer.elapsed();
    const qint64 grown = peakResidentKilobytes() - before;
    QVERIFY2(result.isOk(), qPrintable(result.message));
    QCOMPARE(result.image.size(), QSize(240, 160));
    qInfo("read in %lld ms; peak resident memory grew by %lld KB", took, grown);
    // Reading the zeros would take the whole gigabyte; the picture and the decoder need about 1 MB.
    QVERIFY2(grown < 64 * 1024, qPrintable(QString::number(grown)));
}

// A file longer than the bound is refused before a byte of it is read, whatever it begins with.
void tst_MedicalImageReader::overlongFileRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.jpg"));
    QVERIFY(writeFile(path, JpegSeeds::encode(TestSupport::makeTestImage(240, 160, 2), {})));
    QVERIFY(QFile(path).resize(JpegDecoder::maxFileBytes + 1));
    QElapsedTimer timer;
    timer.start();
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QCOMPARE(result.error, Error::TooLarge);
    QVERIFY2(result.message.contains(QLatin1String("huge.jpg"))
                     && result.message.contains(QLatin1String("4096 MB")),
             qPrintable(result.message));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void tst_MedicalImageReader::scanBound_data()
{
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("loads");
    QTest::newRow("1000 scans") << 1000 << true;
    QTest::newRow("1001 scans") << 1001 << false;
}

void tst_MedicalImageReader::scanBound()
{
    QFETCH(int, scans);
    QFETCH(bool, loads);
    const QByteArray bytes = JpegSeeds::manyScans(64, 48, scans);
    QCOMPARE(JpegDecoder::countScans(reinterpret_cast<const uchar *>(bytes.constData()), size_t(bytes.size()),
                                     1 << 20),
             scans);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scans.jpg"));
    QVERIFY(writeFile(path, bytes));
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    if (loads) {
        QVERIFY2(result.isOk(), qPrintable(result.message));
        QCOMPARE(result.image.size(), QSize(64, 48));
        QCOMPARE(result.image.pixel(63, 47), qRgb(90, 90, 90));
    } else {
        QCOMPARE(result.error, Error::TooManyScans);
        QVERIFY2(result.message.contains(QLatin1String("scans.jpg"))
                         && result.message.contains(QLatin1String("1000")),
                 qPrintable(result.message));
    }
}

// A file of 20,000 scans over a large picture: each scan is decoded over every block, about 1.6 ms
// apiece here, so it must be refused before the decoder starts on them.
void tst_MedicalImageReader::twentyThousandScansRefusedAtOnce()
{
    const QByteArray bytes = JpegSeeds::manyScans(4000, 4000, 20000);
    QVERIFY(bytes.size() > 500000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.jpg"));
    QVERIFY(writeFile(path, bytes));
    QList<qint64> times;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const MedicalImageReader::Result result = MedicalImageReader::read(path);
        times.append(timer.elapsed());
        QCOMPARE(result.error, Error::TooManyScans);
    }
    std::sort(times.begin(), times.end());
    qInfo("20,000 scans refused in %lld ms (median of 3)", times.at(1));
    QVERIFY2(times.at(1) < 500, qPrintable(QString::number(times.at(1))));
}

// libjpeg's own buffers (here a progressive file's whole-image coefficients, about 3 MB) count
// against the decoder's bound, and running into it is a want of memory, not damage.
void tst_MedicalImageReader::decoderMemoryBound()
{
    JpegSeeds::Options options;
    options.progressive = true;
    const QByteArray bytes = JpegSeeds::encode(TestSupport::makeTestImage(1000, 1000, 3), options);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    JpegDecoder tight(data, size_t(bytes.size()), MedicalImageReader::maxPixels, 1 << 20);
    const JpegDecoder::Result refused = tight.decode();
    QCOMPARE(refused.outcome, JpegDecoder::Outcome::OutOfMemory);
    QVERIFY(refused.image.isNull());
    QCOMPARE(refused.size, QSize(1000, 1000));
    JpegDecoder enough(data, size_t(bytes.size()), MedicalImageReader::maxPixels, 8 << 20);
    QCOMPARE(enough.decode().outcome, JpegDecoder::Outcome::Decoded);
}

// Root reads any file, so as root the check runs with the thread's file-system user set to
// nobody, which takes the override of file permissions with it.
void tst_MedicalImageReader::fileWithoutReadPermission()
{
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                          | QFile::ExeOther));
    const QString path = dir.filePath(QStringLiteral("locked.jpg"));
    QVERIFY(TestSupport::writeJpeg(path, 300, 200));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));

    const bool root = geteuid() == 0;
    if (root) {
        setfsuid(65534);
        if (setfsuid(uid_t(-1)) != 65534)
            QSKIP("running as root without the right to change the file-system user: root reads every file");
    }
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    if (root)
        setfsuid(0);
    QCOMPARE(result.error, Error::Unreadable);
    QVERIFY2(result.message.contains(QLatin1String("locked.jpg"))
                     && result.message.contains(QStringLiteral("权限")),
             qPrintable(result.message));
}

TARNWICK_TEST_MAIN(tst_MedicalImageReader)
#include "tst_medicalimagereader.moc"
