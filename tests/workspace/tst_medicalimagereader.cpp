// What the reader refuses and why: damage judged by the decoder's message codes (a harmless note
// must not hide a later loss), data that ends early, the bound on scans, the decoder's memory
// bound, and a file the user may not read.

#include "JpegDecoder.h"
#include "JpegSeeds.h"
#include "MedicalImageReader.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/fsuid.h>
#include <unistd.h>

#include <jpeglib.h>

// The tests write bytes to a temporary file and pass its path to MedicalImageReader::read,
// checking the error kind, the message and the image. decoderMemoryBound alone drives JpegDecoder
// directly, because there the memory bound can be set by the caller.
class tst_MedicalImageReader : public QObject
{
    Q_OBJECT

private slots:
    void damage_data();
    void damage();
    void scanBound_data();
    void scanBound();
    void twentyThousandScansRefusedAtOnce();
    void decoderMemoryBound();
    void fileWithoutReadPermission();
};

namespace {

using Error = MedicalImageReader::Error;

// False if the file cannot be opened or is written only in part. The file is closed on return, so
// the reader finds all the bytes.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Offsets of every start-of-scan marker, found by walking the segments and the scan data.
QList<int> scanOffsets(const QByteArray &jpeg)
{
    QList<int> offsets;
    // Starts behind the two bytes of the start-of-image marker, which has no length field to skip
    // by.
    int at = 2;
    while (at + 3 < jpeg.size()) {
        at = jpeg.indexOf(char(0xff), at);
        if (at < 0 || at + 3 >= jpeg.size())
            break;
        const uchar m = uchar(jpeg.at(at + 1));
        // These carry no length: 0xff00 is a data byte 0xff in the scan, 0xffd0 to 0xffd7 are
        // restart markers. After a fill byte 0xff the step is only 1, since the second 0xff may
        // itself begin the marker, as in ff ff da.
        if (m == 0x00 || m == 0xff || (m >= 0xd0 && m <= 0xd7)) {
            at += m == 0xff ? 1 : 2;
            continue;
        }
        if (m == 0xd9)
            break;
        if (m == 0xda)
            offsets.append(at);
        // The big-endian length counts its own two bytes but not the marker: for 00 43 it is 67,
        // and the step is 69. Jumping over the contents keeps an ff da inside a segment, such as
        // an embedded thumbnail, from being counted. After a scan header the search goes on
        // through the scan data.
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
    // The length is given because the bytes are zeros: taken as a C string, the array would be
    // empty.
    const QByteArray stray("\x00\x00\x00", 3);
    const int dqt = JpegSeeds::segment(baseline, 0xdb);
    const QList<int> baselineScans = scanOffsets(baseline);
    const QList<int> progressiveScans = scanOffsets(progressive);
    QVERIFY(dqt > 0);
    QCOMPARE(baselineScans.size(), 1);
    // Below, scan 3 is used as a place in the middle; with at least six scans it exists and is not
    // the last.
    QVERIFY(progressiveScans.size() >= 6);

    // Takes the array by value, so the baseline and progressive files stay whole for the next
    // rows.
    auto inserted = [](QByteArray bytes, int at, const QByteArray &what) { return bytes.insert(at, what); };
    const QByteArray strayInHeader = inserted(baseline, dqt, stray);
    // Spectral selection 0..62 in a sequential file: the decoder warns and carries on.
    QByteArray badScanParameters = strayInHeader;
    // Looked up again because the stray bytes have moved everything behind them by three.
    const int sos = scanOffsets(badScanParameters).first();
    // Behind the marker and the length, four bytes, come the component count, two bytes per
    // component, the start of the spectral selection and then its end. With three components that
    // is sos + 12. The check for 63 proves the offset before the byte is changed.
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
    // The same three bytes that are harmless in the header count as damage here, between the scan
    // data and the end marker, so the place decides and not the bytes alone.
    QTest::newRow("stray bytes after the scan data")
            << inserted(baseline, baseline.size() - 2, stray) << damaged;
    QTest::newRow("stray bytes between two scans of a progressive file")
            << inserted(progressive, progressiveScans.at(3), stray) << damaged;
    // Cut exactly where a scan begins, so every segment still present is whole and only the
    // missing rest gives the loss away.
    QTest::newRow("progressive, cut between two scans")
            << progressive.left(progressiveScans.at(3)) << damaged;
    QTest::newRow("progressive, last scan missing") << progressive.left(progressiveScans.last()) << damaged;
    QTest::newRow("progressive, cut inside its last scan")
            << progressive.left((progressiveScans.last() + progressive.size()) / 2) << damaged;
    // All the scan data is there, but without the marker the file does not show that it is
    // complete, so it is refused.
    QTest::newRow("no end-of-image marker") << baseline.left(baseline.size() - 2) << damaged;
    // Nothing is missing from this file; it holds a kind of picture the reader does not take, so
    // the error is Unreadable and not Damaged.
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
        // Must match the size of the picture made in damage_data.
        QCOMPARE(result.image.size(), QSize(600, 400));
        QVERIFY(result.message.isEmpty());
    } else {
        // A refused file gives no image at all, not even the part that could be decoded.
        QVERIFY(result.image.isNull());
        QVERIFY2(result.message.contains(QLatin1String("knee.jpg")), qPrintable(result.message));
    }
    if (error == int(Error::Damaged))
        QVERIFY2(result.message.contains(QStringLiteral("已损坏")), qPrintable(result.message));
}

void tst_MedicalImageReader::scanBound_data()
{
    QTest::addColumn<int>("scans");
    QTest::addColumn<bool>("loads");
    // The bound is inclusive: 1000 scans load, one more is refused.
    QTest::newRow("1000 scans") << 1000 << true;
    QTest::newRow("1001 scans") << 1001 << false;
}

void tst_MedicalImageReader::scanBound()
{
    QFETCH(int, scans);
    QFETCH(bool, loads);
    const QByteArray bytes = JpegSeeds::manyScans(64, 48, scans);
    // Checks the generated file before the reader sees it, so that a wrong number of scans in it
    // is not mistaken for a wrong bound.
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
        // The last pixel of the last row, so the picture has been decoded to its end.
        QCOMPARE(result.image.pixel(63, 47), qRgb(90, 90, 90));
    } else {
        QCOMPARE(result.error, Error::TooManyScans);
        // The message has to name the bound, 1000, and not just the 1001 scans found.
        QVERIFY2(result.message.contains(QLatin1String("scans.jpg"))
                         && result.message.contains(QLatin1String("1000")),
                 qPrintable(result.message));
    }
}

// A file of 20,000 scans over a large picture: each scan is decoded over every block, about 1.6 ms
// apiece here, so it must be refused before the decoder starts on them.
void tst_MedicalImageReader::twentyThousandScansRefusedAtOnce()
{
    // Decoding them all would take about 20,000 * 1.6 ms = 32 s, far from the 500 ms allowed
    // below.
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
    // After sorting, the middle of the three times is the median, so one run slowed by other work
    // on the machine does not fail the test.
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
    // The same bytes are decoded under 1 MiB and then under 8 MiB, so the bound alone makes the
    // difference. The pointer refers into the array, which must stay unchanged meanwhile.
    JpegDecoder tight(data, size_t(bytes.size()), MedicalImageReader::maxPixels, 1 << 20);
    const JpegDecoder::Result refused = tight.decode();
    QCOMPARE(refused.outcome, JpegDecoder::Outcome::OutOfMemory);
    QVERIFY(refused.image.isNull());
    // The size is known even so: it comes from the header, before the large buffers are needed.
    QCOMPARE(refused.size, QSize(1000, 1000));
    JpegDecoder enough(data, size_t(bytes.size()), MedicalImageReader::maxPixels, 8 << 20);
    QCOMPARE(enough.decode().outcome, JpegDecoder::Outcome::Decoded);
}

// Root reads any file, so as root the check runs with the thread's file-system user set to
// nobody, which takes the override of file permissions with it.
void tst_MedicalImageReader::fileWithoutReadPermission()
{
    QTemporaryDir dir;
    // A temporary folder is open to its owner only. The others need the right to pass through it,
    // or nobody would be stopped at the folder and not at the file.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                          | QFile::ExeOther));
    const QString path = dir.filePath(QStringLiteral("locked.jpg"));
    QVERIFY(TestSupport::writeJpeg(path, 300, 200));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));

    const bool root = geteuid() == 0;
    if (root) {
        setfsuid(65534);
        // setfsuid reports no failure, it returns the previous user. The second call, with an
        // invalid id, changes nothing and so tells whether the first took effect.
        if (setfsuid(uid_t(-1)) != 65534)
            QSKIP("running as root without the right to change the file-system user: root reads every file");
    }
    // The file-system user belongs to the thread, so this holds only as long as read opens the
    // file on the calling thread.
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    // Set back before any check, because a failing QCOMPARE returns at once and would leave the
    // thread as nobody, also for removing the folder.
    if (root)
        setfsuid(0);
    QCOMPARE(result.error, Error::Unreadable);
    QVERIFY2(result.message.contains(QLatin1String("locked.jpg"))
                     && result.message.contains(QStringLiteral("权限")),
             qPrintable(result.message));
}

TARNWICK_TEST_MAIN(tst_MedicalImageReader)
#include "tst_medicalimagereader.moc"
