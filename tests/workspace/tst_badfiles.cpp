#include "items/PictureGraphicItem.h"
#include "tests/support/DicomTestFile.h"
#include "tests/support/JpegSeeds.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/WorkspaceTestSupport.h"
#include "workspace/OpertaionFrame.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

using namespace WorkspaceTest;

// Files that are no good, or unusual, opened by path into a workspace that already holds one
// picture. Each one either loads and shows as it should (the next place, one
// fifth of its pixels, the image's own pixels) or is refused with a tip of code 0 that names it,
// leaving every item as it was; either way the next good image takes the next free place.
class tst_BadFiles : public QObject
{
    Q_OBJECT

private slots:
    void open_data();
    void open();

private:
    // What lies at the path when the workspace reads it: the file written, a directory made in
    // its place, or nothing (the same through the dialog: tst_opertaionframe_open).
    enum Fixture { PlainFile, DirectoryAtLoad, RemovedAtLoad };
    // Where the row runs: here, or in a child process of this test under the conditions a user's
    // machine may impose.
    enum Run {
        Here,
        AddressSpace3G, // claims gigabytes: a regression fails there instead of taking the machine
        WarningsOff, // QT_LOGGING_RULES turns every warning off, as a user's qtlogging.ini can
        PictureMemoryShort, // the picture's own memory cannot be had
        DecoderMemoryShort, // the picture fits, the decoder's whole-image buffers do not
    };
};

namespace {

const QList<QPointF> kPlaces {{-762, -439}, {-82, -439}, {618, -439}};

QByteArray encoded(const QImage &image, int quality, bool progressive = false, const char *format = "JPG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

// A four-component JPEG as Adobe's tools write it (libjpeg adds the Adobe marker): the samples are
// stored inverted, so the ink-free value 255 in all four is white. The image's colour goes into
// the first three inverted samples with no black, which decodes back to the same colour.
QByteArray cmykJpeg(const QImage &image)
{
    JpegSeeds::Options options;
    options.quality = 95;
    options.space = JpegSeeds::ColourSpace::Cmyk;
    options.hSampling = options.vSampling = 1;
    options.inks = JpegSeeds::Inks::NoBlack;
    return JpegSeeds::encode(image, options);
}

using JpegSeeds::segment;

// The first byte of entropy-coded data, after the start-of-scan header.
int scanData(const QByteArray &jpeg)
{
    const int sos = segment(jpeg, 0xda);
    return sos < 0 ? -1 : sos + 2 + (uchar(jpeg.at(sos + 2)) << 8 | uchar(jpeg.at(sos + 3)));
}

// The frame header of a baseline JPEG with its sample precision and size replaced; the marker
// becomes SOF1 (extended sequential) for any precision but 8.
QByteArray withFrame(QByteArray jpeg, int precision, int width, int height, uchar frameMarker = 0xc0)
{
    const int sof = segment(jpeg, frameMarker);
    if (sof < 0)
        return QByteArray();
    if (precision != 8 && frameMarker == 0xc0)
        jpeg[sof + 1] = char(0xc1);
    jpeg[sof + 4] = char(precision);
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xff);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xff);
    return jpeg;
}

QByteArray randomBytes(int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(count, '\0');
    for (char &c : bytes)
        c = char(rng.bounded(256));
    return bytes;
}

// A DICOM file's bytes as DCMTK writes them, and DCMTK's own rendering of its first frame.
QByteArray dicomBytes(const DicomTestFile &file, DicomTestFile::Voi voi, QImage *rendered = nullptr)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.dcm"));
    QFile::remove(path);
    if (!file.write(path))
        return QByteArray();
    if (rendered)
        *rendered = DicomTestFile::render(path, voi).convertToFormat(QImage::Format_RGB32);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Largest difference of one colour channel between a and b, and the mean over all channels.
void difference(const QImage &a, const QImage &b, int *largest, double *mean)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    *largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (int d : {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                          qBlue(p[col]) - qBlue(q[col])}) {
                sum += qAbs(d);
                *largest = qMax(*largest, qAbs(d));
            }
        }
    }
    *mean = double(sum) / (3.0 * qMax(1, x.width() * x.height()));
}

bool finite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
            && std::isfinite(r.height());
}

// What a refusal must leave as it was: every item with its place and extent.
QList<QPair<QGraphicsItem *, QRectF>> snapshot(QGraphicsScene *scene)
{
    QList<QPair<QGraphicsItem *, QRectF>> items;
    const QList<QGraphicsItem *> all = scene->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : all)
        items.append({item, item->sceneBoundingRect()});
    return items;
}

// From here on, the process may map only extra more bytes than it has mapped now.
bool limitAddressSpaceToCurrentPlus(qint64 extra)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return false;
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    if (pages <= 0)
        return false;
    const rlim_t limit = rlim_t(pages * sysconf(_SC_PAGESIZE) + extra);
    const rlimit bound {limit, limit};
    return setrlimit(RLIMIT_AS, &bound) == 0;
}

} // namespace

void tst_BadFiles::open_data()
{
    QTest::addColumn<QString>("fileName"); // relative to the test's folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("fixture");
    QTest::addColumn<QImage>("shows"); // the pixels it must show; null: it must be refused
    QTest::addColumn<double>("tolerance"); // mean difference allowed per channel (JPEG loss)
    QTest::addColumn<int>("run");
    QTest::addColumn<QString>("says"); // what a refusal's tip must say besides the file's name

    const QImage picture = TestSupport::makeTestImage(600, 400, 7);
    const QByteArray jpeg = encoded(picture, 95);
    QVERIFY(jpeg.size() > 20000);
    const int data = scanData(jpeg);
    QVERIFY(data > 0 && data < jpeg.size() / 10);
    QByteArray garbage = jpeg;
    garbage.replace(data + (jpeg.size() - data) / 2, 64, randomBytes(64, 11));

    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray greyJpeg = encoded(grey, 95);
    const int greySof = segment(greyJpeg, 0xc0);
    QVERIFY(greySof > 0 && greyJpeg.at(greySof + 9) == 1); // one component
    const QByteArray progressive = encoded(picture, 95, true);
    QVERIFY(segment(progressive, 0xc2) > 0);
    const QByteArray cmyk = cmykJpeg(picture);
    const int cmykSof = segment(cmyk, 0xc0);
    QVERIFY(cmykSof > 0 && cmyk.at(cmykSof + 9) == 4);
    QVERIFY(segment(cmyk, 0xee) > 0); // the Adobe marker that says how the samples are stored

    const QImage one(1, 1, QImage::Format_RGB32);
    QImage onePixel = one;
    onePixel.fill(qRgb(200, 120, 40));
    const QImage fourPixels = TestSupport::makeTestImage(4, 4, 3);

    const QImage refused;
    const int plain = PlainFile;
    QTest::newRow("zero bytes") << "empty.jpg" << QByteArray() << plain << refused << 0.0 << int(Here)
                                << QStringLiteral("无法读取");
    for (int percent : {10, 50, 90})
        QTest::addRow("JPEG cut at %d %%", percent)
                << QStringLiteral("cut%1.jpg").arg(percent) << jpeg.left(jpeg.size() * percent / 100) << plain
                << refused << 0.0 << int(Here) << QStringLiteral("已损坏");
    QTest::newRow("random bytes") << "noise.jpg" << randomBytes(50000, 5) << plain << refused << 0.0
                                  << int(Here) << QStringLiteral("无法读取");
    QTest::newRow("PNG named .jpg") << "really-a-png.jpg" << encoded(picture, -1, false, "PNG") << plain
                                    << picture << 0.0 << int(Here) << QString();
    QTest::newRow("text named .jpg") << "report.jpg" << QByteArray("Knee, AP view: no findings.\r\n") << plain
                                     << refused << 0.0 << int(Here) << QStringLiteral("无法读取");
    QTest::newRow("directory named x.jpg") << "x.jpg" << jpeg << int(DirectoryAtLoad) << refused << 0.0
                                           << int(Here) << QStringLiteral("无法读取");
    QTest::newRow("CMYK JPEG") << "cmyk.jpg" << cmyk << plain << picture << 3.0 << int(Here) << QString();
    QTest::newRow("progressive JPEG")
            << "progressive.jpg" << progressive << plain << picture << 3.0 << int(Here) << QString();
    QTest::newRow("grayscale JPEG") << "grey.jpg" << greyJpeg << plain << grey << 3.0 << int(Here)
                                    << QString();
    QTest::newRow("1 x 1 JPEG") << "dot.jpg" << encoded(onePixel, 95) << plain << onePixel << 3.0 << int(Here)
                                << QString();
    QTest::newRow("4 x 4 JPEG") << "tiny.jpg" << encoded(fourPixels, 95) << plain << fourPixels << 8.0
                                << int(Here) << QString();
    QTest::newRow("header claims 23000 x 23000")
            << "big.jpg" << withFrame(jpeg, 8, 23000, 23000) << plain << refused << 0.0 << int(AddressSpace3G)
            << QStringLiteral("过大");
    QTest::newRow("header claims 65500 x 65500")
            << "bomb.jpg" << withFrame(jpeg, 8, 65500, 65500) << plain << refused << 0.0
            << int(AddressSpace3G) << QStringLiteral("过大");
    QTest::newRow("64 bytes of garbage in the image data")
            << "garbage.jpg" << garbage << plain << refused << 0.0 << int(Here) << QStringLiteral("已损坏");
    const QByteArray twelve = withFrame(jpeg, 12, 600, 400);
    QVERIFY(segment(twelve, 0xc1) > 0 && twelve.at(segment(twelve, 0xc1) + 4) == 12);
    QTest::newRow("12-bit JPEG") << "twelve.jpg" << twelve << plain << refused << 0.0 << int(Here)
                                 << QStringLiteral("无法读取");
    QTest::newRow("header with width 0") << "narrow.jpg" << withFrame(jpeg, 8, 0, 400) << plain << refused
                                         << 0.0 << int(Here) << QStringLiteral("无法读取");
    QTest::newRow("removed before the load") << "gone.jpg" << jpeg << int(RemovedAtLoad) << refused << 0.0
                                             << int(Here) << QStringLiteral("无法读取");
    // A harmless note first: a decoder that reports only its first warning hides the cut after it.
    QByteArray strayThenCut = jpeg;
    strayThenCut.insert(segment(jpeg, 0xdb), QByteArray("\x00\x00\x00", 3));
    strayThenCut.truncate(strayThenCut.size() / 2);
    QTest::newRow("stray bytes in the header, then cut in half")
            << "stray-cut.jpg" << strayThenCut << plain << refused << 0.0 << int(Here)
            << QStringLiteral("已损坏");
    // Qt's reader pads a short file with an end marker: a progressive one showed blurred, no word said.
    int fourthScan = -1;
    for (int at = 0, seen = 0; seen < 4 && at >= 0; ++seen)
        fourthScan = at = progressive.indexOf(QByteArray("\xff\xda", 2), at + 1);
    QVERIFY(fourthScan > scanData(progressive));
    QTest::newRow("progressive JPEG cut between two scans")
            << "progressive-cut.jpg" << progressive.left(fourthScan) << plain << refused << 0.0 << int(Here)
            << QStringLiteral("已损坏");
    QTest::newRow("JPEG cut at 50 %, warnings switched off by QT_LOGGING_RULES")
            << "quiet-cut.jpg" << jpeg.left(jpeg.size() / 2) << plain << refused << 0.0 << int(WarningsOff)
            << QStringLiteral("已损坏");
    // 225 megapixels, within the bound: 900 MB of pixels, with 300 MB of address space left.
    QTest::newRow("out of memory for the picture")
            << "oom.jpg" << withFrame(jpeg, 8, 15000, 15000) << plain << refused << 0.0
            << int(PictureMemoryShort) << QStringLiteral("内存不足");
    // 144 megapixels, with 700 MB left: 576 MB of pixels fit, the 432 MB of coefficients that a
    // progressive file needs besides do not.
    const QByteArray bigProgressive = withFrame(progressive, 8, 12000, 12000, 0xc2);
    QVERIFY(!bigProgressive.isEmpty());
    QTest::newRow("out of memory in the decoder")
            << "oom-progressive.jpg" << bigProgressive << plain << refused << 0.0 << int(DecoderMemoryShort)
            << QStringLiteral("内存不足");
    DicomTestFile dx(600, 400);
    dx.photometric = QStringLiteral("MONOCHROME1");
    dx.windowCentre = QStringLiteral("30000");
    dx.windowWidth = QStringLiteral("40000");
    QImage dxShows;
    const QByteArray dxBytes = dicomBytes(dx, DicomTestFile::Voi::FirstWindow, &dxShows);
    QVERIFY(dxBytes.size() > 600 * 400 * 2 && !dxShows.isNull());
    QTest::newRow("DICOM, 16-bit MONOCHROME1 named .jpg")
            << "dx.jpg" << dxBytes << plain << dxShows << 0.0 << int(Here) << QString();
    QTest::newRow("DICOM: not DICOM (bytes named .dcm)")
            << "noise.dcm" << randomBytes(50000, 8) << plain << refused << 0.0 << int(Here)
            << QStringLiteral("无法读取");
    QTest::newRow("DICOM cut short") << "cut.dcm" << dxBytes.left(dxBytes.size() * 2 / 3) << plain << refused
                                     << 0.0 << int(Here) << QStringLiteral("已损坏");
    // Rows and columns of 65535 in the header; the file itself is small.
    QByteArray dxHuge = dxBytes;
    for (const char element : {'\x10', '\x11'}) {
        const int at = dxHuge.indexOf(QByteArray("\x28\x00", 2) + element + QByteArray("\x00US\x02\x00", 5));
        QVERIFY(at > 0);
        dxHuge.replace(at + 8, 2, QByteArray("\xff\xff", 2));
    }
    QTest::newRow("DICOM header claims 65535 x 65535") << "bomb.dcm" << dxHuge << plain << refused << 0.0
                                                       << int(AddressSpace3G) << QStringLiteral("过大");
    DicomTestFile j2k = dx;
    j2k.encoding = DicomTestFile::Encoding::Jpeg2000;
    QTest::newRow("DICOM in a transfer syntax without a decoder")
            << "j2k.dcm" << dicomBytes(j2k, DicomTestFile::Voi::FirstWindow) << plain << refused << 0.0
            << int(Here) << QStringLiteral("传输语法");
    QByteArray privateSyntax = dxBytes;
    const QByteArray explicitUid("1.2.840.10008.1.2.1");
    QVERIFY(privateSyntax.indexOf(explicitUid) > 128);
    privateSyntax.replace(privateSyntax.indexOf(explicitUid), explicitUid.size(),
                          QByteArray("1.2.840.99999.7.7.7"));
    QTest::newRow("DICOM with an unknown transfer syntax")
            << "private.dcm" << privateSyntax << plain << refused << 0.0 << int(Here)
            << QStringLiteral("传输语法");
    QTest::newRow("Chinese characters and spaces in the path")
            << QStringLiteral("膝关节 影像/左膝 正位 1.jpg") << jpeg << plain << picture << 3.0 << int(Here)
            << QString();
}

void tst_BadFiles::open()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(int, fixture);
    QFETCH(QImage, shows);
    QFETCH(double, tolerance);
    QFETCH(int, run);
    QFETCH(QString, says);

    const bool child = qEnvironmentVariableIsSet("TARNWICK_BADFILES_CHILD");
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer reserves terabytes of address space for its shadow, so no limit on it can
    // stand for a machine's memory: the huge headers run here, the picture's allocation is made to
    // fail through the sanitizer's own allocator, and the decoder's alone cannot be singled out.
    if (run == AddressSpace3G)
        run = Here;
    if (run == DecoderMemoryShort)
        QSKIP("under AddressSanitizer no address-space limit can leave room for the picture alone");
#endif
    if (run != Here && !child) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNWICK_BADFILES_CHILD"), QString::number(run));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
        if (run == WarningsOff)
            env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.warning=false"));
        QString limit = QStringLiteral("unlimited");
#ifdef __SANITIZE_ADDRESS__
        if (run == PictureMemoryShort)
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS"))
                               + QStringLiteral(":allocator_may_return_null=1:max_allocation_size_mb=512"));
#else
        if (run == AddressSpace3G)
            limit = QStringLiteral("3000000");
#endif
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"), QStringLiteral("ulimit -v %1; exec \"$0\" \"$@\"").arg(limit),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("open:") + QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(process.waitForStarted());
        QVERIFY2(process.waitForFinished(120000), "the child did not finish");
        const QString output = QString::fromLocal8Bit(process.readAll());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : tst_BadFiles::open(%1)")
                                         .arg(QString::fromUtf8(QTest::currentDataTag()))),
                 qPrintable(output));
        // The child's Qt messages go on to this test's output, where they are judged as its own.
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("QINFO")) || line.startsWith(QLatin1String("QWARN"))
                || line.startsWith(QLatin1String("QCRITICAL")) || line.startsWith(QLatin1String("QSYSTEM"))
                || line.startsWith(QLatin1String("QFATAL")))
                std::fprintf(stderr, "%s\n", qPrintable(line));
        }
        return;
    }

    Workspace w;
    QVERIFY(w.dir.isValid());
    QVERIFY(w.openImages(1, 500, 300));
    PictureGraphicItem *first = w.pictures().first();
    const auto before = snapshot(w.scene);
    w.tips.clear();

    const QString path = w.dir.filePath(fileName);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    if (fixture != PlainFile) {
        QVERIFY(QFile::remove(path));
        if (fixture == DirectoryAtLoad)
            QVERIFY(QDir().mkpath(path));
    }
#ifndef __SANITIZE_ADDRESS__
    if (child && run == PictureMemoryShort)
        QVERIFY(limitAddressSpaceToCurrentPlus(qint64(300) << 20));
#endif
    if (child && run == DecoderMemoryShort)
        QVERIFY(limitAddressSpaceToCurrentPlus(qint64(700) << 20));
    QVERIFY(w.open(path));
    QCOMPARE(w.tips.count(), 1);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    qInfo("tip %d: %s", w.lastTipCode(), qPrintable(w.lastTipText()));

    int next = 2; // the place the next good image takes
    if (shows.isNull()) {
        QCOMPARE(w.lastTipCode(), 0);
        QVERIFY2(w.lastTipText().contains(QFileInfo(path).fileName()), qPrintable(w.lastTipText()));
        QVERIFY2(w.lastTipText().contains(says), qPrintable(w.lastTipText()));
        QVERIFY(snapshot(w.scene) == before);
    } else {
        QCOMPARE(w.lastTipCode(), 1);
        const QList<PictureGraphicItem *> pictures = w.pictures();
        const QString note
                = pictures.last()->details().dicom ? QStringLiteral("文件未给出像素间距。") : QString();
        QCOMPARE(w.lastTipText(), QStringLiteral("第2张医学影像加载成功！") + note);
        QCOMPARE(pictures.size(), 2);
        PictureGraphicItem *shown = pictures.last();
        QCOMPARE(shown->pos(), kPlaces.at(1));
        QCOMPARE(shown->size(), QSizeF(shows.width() / 5, shows.height() / 5));
        QCOMPARE(shown->rect(), QRectF(0, 0, shows.width() / 5, shows.height() / 5));
        QVERIFY(finite(shown->boundingRect()) && finite(shown->sceneBoundingRect()));
        const QImage pixels = shown->pixmap().toImage();
        QCOMPARE(pixels.size(), shows.size());
        int largest = 0;
        double mean = 0;
        difference(pixels, shows, &largest, &mean);
        QVERIFY2(mean <= tolerance,
                 qPrintable(QStringLiteral("mean difference %1, largest %2").arg(mean).arg(largest)));
        // It paints, whatever its size.
        QImage canvas(w.scene->sceneRect().size().toSize(), QImage::Format_RGB32);
        QPainter painter(&canvas);
        w.scene->render(&painter);
        next = 3;
    }

    QVERIFY(w.openImages(1, 500, 300));
    QCOMPARE(w.lastTipCode(), 1);
    QCOMPARE(w.lastTipText(), QStringLiteral("第%1张医学影像加载成功！").arg(next));
    QCOMPARE(w.pictures().size(), next);
    QCOMPARE(w.pictures().last()->pos(), kPlaces.at(next - 1));
    QCOMPARE(w.pictures().last()->size(), QSizeF(100, 60));
    QCOMPARE(first->pos(), kPlaces.at(0));
    QCOMPARE(first->size(), QSizeF(100, 60));
}

TARNWICK_TEST_MAIN(tst_BadFiles)
#include "tst_badfiles.moc"
