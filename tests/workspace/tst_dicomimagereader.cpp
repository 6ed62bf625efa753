/*
 * Checks the DICOM reader from file to displayed picture, with each test fed by a data function of
 * its own. Those functions describe fixtures as settings, as names or as edited bytes; the tests
 * write them to one temporary folder and pass the path to MedicalImageReader::read. Accepted files
 * are judged on pixels, window, levels and spacing, refused ones on the error kind and an empty
 * result. The expected picture is rendered from the very file that was read, so fixture and
 * reference cannot drift apart.
 */
#include "DicomImageReader.h"
#include "DicomTestFile.h"
#include "MedicalImageReader.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using Encoding = DicomTestFile::Encoding;
using Voi = DicomTestFile::Voi;
// QtTest keeps row values in QVariant, so both types must be declared here, at global scope,
// before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(DicomTestFile)
Q_DECLARE_METATYPE(MedicalImageReader::Error)

// DICOM files of every supported kind, made by the test with DCMTK's own encoders, read through
// the reader's dispatch, and compared with DCMTK's own rendering of the display the file asks
// for; the levels kept for re-windowing must give that same display back. Then the refusals.
class tst_DicomImageReader : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void recognisedByContent_data();
    void recognisedByContent();
    void refusals_data();
    void refusals();

private:
    // Shared by all the tests and deleted with the object. Most file names come from the row's tag
    // or name, so a tag must not contain a slash, which would point into a folder that does not
    // exist.
    QTemporaryDir m_dir;
};

namespace {

// The picture's levels shown through the file's own window, as the picture does once re-windowed.
QImage throughOriginalWindow(const PictureDetails &details)
{
    // The levels are not pixel values but indices into this table, which has one grey value for
    // each of levelCount steps starting at levelFirst.
    const QVector<unsigned char> table = details.original.table(details.levelFirst, details.levelStep,
                                                                details.levelCount, details.monochrome1);
    QImage out(details.levels.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < out.height(); ++y) {
        // Rows must be reached through scan lines because QImage pads them to four bytes: 61
        // levels of two bytes take 122 bytes but occupy 124.
        const auto *in = reinterpret_cast<const quint16 *>(details.levels.constScanLine(y));
        uchar *line = out.scanLine(y);
        // value() gives 0 for an index past the end of the table, so a wrong level shows up as a
        // black pixel in the comparison instead of stopping the run.
        for (int x = 0; x < out.width(); ++x)
            line[x] = table.value(in[x]);
    }
    return out;
}

// A small single-channel file. Storage follows the depth: 12 stored bits are allocated 16, 8
// stored bits are allocated 8.
DicomTestFile grey(int bitsStored, bool isSigned = false,
                   const QString &photometric = QStringLiteral("MONOCHROME2"))
{
    DicomTestFile f(61, 43); // odd sizes: rows are not padded to four bytes in DICOM
    f.bitsStored = bitsStored;
    f.bitsAllocated = bitsStored > 8 ? 16 : 8;
    f.isSigned = isSigned;
    f.photometric = photometric;
    return f;
}

} // namespace

void tst_DicomImageReader::kinds_data()
{
    QTest::addColumn<DicomTestFile>("file");
    // Voi travels as an int because it is not declared as a metatype; kinds() casts it back.
    QTest::addColumn<int>("voi");
    QTest::addColumn<double>("centre"); // the display the picture starts with; NaN: not checked
    QTest::addColumn<double>("width");

    // NaN never equals itself, so kinds() has to detect it with std::isnan, not by comparison.
    const double any = std::nan("");
    DicomTestFile dx = grey(12, false, QStringLiteral("MONOCHROME1"));
    dx.windowCentre = QStringLiteral("2100");
    dx.windowWidth = QStringLiteral("1500");
    dx.imagerPixelSpacing = QStringLiteral("0.139\\0.143");
    QTest::newRow("16-bit MONOCHROME1 DX with a window") << dx << int(Voi::FirstWindow) << 2100.0 << 1500.0;

    // The windows differ in both centre and width, so a reader that took the second or mixed the
    // pairs would fail.
    DicomTestFile two = grey(16);
    two.windowCentre = QStringLiteral("30000\\20000");
    two.windowWidth = QStringLiteral("20000\\60000");
    QTest::newRow("two windows: the first") << two << int(Voi::FirstWindow) << 30000.0 << 20000.0;

    // The window applies after rescaling: centre 40 corresponds to the stored value (40 + 1024) /
    // 0.5 = 2128. A reader that windowed stored values would show a different picture.
    DicomTestFile ct = grey(16, true);
    ct.rescaleSlope = QStringLiteral("0.5");
    ct.rescaleIntercept = QStringLiteral("-1024");
    ct.windowCentre = QStringLiteral("40");
    ct.windowWidth = QStringLiteral("4000");
    QTest::newRow("signed 16-bit, slope 0.5, intercept -1024")
            << ct << int(Voi::FirstWindow) << 40.0 << 4000.0;

    // Stored 0 to 4095 become 100 to 8290. The width counts both ends, 8290 - 100 + 1 = 8191, and
    // the centre is 100 + 8191 / 2 = 4195.5.
    DicomTestFile rescaled = grey(12);
    rescaled.rescaleSlope = QStringLiteral("2");
    rescaled.rescaleIntercept = QStringLiteral("100");
    QTest::newRow("12-bit rescaled, no window: min-max") << rescaled << int(Voi::MinMax) << 4195.5 << 8191.0;

    // The same rule with a sign: -2048 to 2047 gives width 4096 and centre -2048 + 2048 = 0.
    QTest::newRow("signed 12-bit, min-max") << grey(12, true) << int(Voi::MinMax) << 0.0 << 4096.0;
    QTest::newRow("8-bit MONOCHROME2, min-max") << grey(8) << int(Voi::MinMax) << 128.0 << 256.0;
    QTest::newRow("10-bit MONOCHROME1, min-max")
            << grey(10, false, QStringLiteral("MONOCHROME1")) << int(Voi::MinMax) << 512.0 << 1024.0;

    // One entry for each 12-bit value. Entry 1024 is already about half of 65535, where a straight
    // ramp would have reached a quarter, so ignoring the table changes the picture.
    DicomTestFile lut = grey(12);
    for (int i = 0; i < 4096; ++i)
        lut.voiLut.append(quint16(std::lround(65535 * std::sqrt(i / 4095.0)))); // not linear
    // The table decides the display, yet the window reported is the full 12-bit range.
    QTest::newRow("VOI LUT, no window") << lut << int(Voi::FirstLut) << 2048.0 << 4096.0;

    DicomTestFile implicit = dx;
    implicit.encoding = Encoding::ImplicitLittle;
    QTest::newRow("implicit little endian") << implicit << int(Voi::FirstWindow) << 2100.0 << 1500.0;
    // With no DICM mark to find, recognises() must still accept this file from its data elements
    // alone.
    DicomTestFile bare = implicit;
    bare.metaHeader = false;
    QTest::newRow("data set without preamble or meta header")
            << bare << int(Voi::FirstWindow) << 2100.0 << 1500.0;
    // The transfer syntax is named in the meta header, so without one the reader has to tell
    // explicit from implicit encoding by the data itself.
    DicomTestFile bareExplicit = grey(16);
    bareExplicit.metaHeader = false;
    QTest::newRow("explicit data set without meta header") << bareExplicit << int(Voi::MinMax) << any << any;

    DicomTestFile rle = dx;
    rle.encoding = Encoding::Rle;
    QTest::newRow("RLE, 16-bit MONOCHROME1") << rle << int(Voi::FirstWindow) << 2100.0 << 1500.0;
    DicomTestFile lossless = dx;
    lossless.encoding = Encoding::JpegLossless;
    QTest::newRow("JPEG lossless, 16-bit MONOCHROME1")
            << lossless << int(Voi::FirstWindow) << 2100.0 << 1500.0;
    DicomTestFile lossless16 = grey(16, true);
    lossless16.encoding = Encoding::JpegLossless;
    QTest::newRow("JPEG lossless, signed 16-bit") << lossless16 << int(Voi::MinMax) << any << any;
    DicomTestFile ls = grey(14);
    ls.encoding = Encoding::JpegLs;
    QTest::newRow("JPEG-LS, 14-bit") << ls << int(Voi::MinMax) << any << any;
    // Lossy, yet kinds() still demands a difference of 0: the reference is decoded from the same
    // compressed file, not taken from the source pixels.
    DicomTestFile baseline = grey(8);
    baseline.encoding = Encoding::JpegBaseline;
    QTest::newRow("JPEG baseline, 8-bit") << baseline << int(Voi::MinMax) << any << any;

    DicomTestFile rgb(61, 43);
    rgb.photometric = QStringLiteral("RGB");
    rgb.samplesPerPixel = 3;
    rgb.bitsAllocated = rgb.bitsStored = 8;
    rgb.pixelSpacing = QStringLiteral("0.2\\0.25");
    // Colour is expected at centre 127.5, the middle of 0 to 255, not at the 128 of the 8-bit grey
    // row.
    QTest::newRow("8-bit RGB") << rgb << int(Voi::Colour) << 127.5 << 256.0;
    DicomTestFile rgbJpeg = rgb;
    rgbJpeg.encoding = Encoding::JpegBaseline;
    QTest::newRow("8-bit RGB, JPEG baseline") << rgbJpeg << int(Voi::Colour) << 127.5 << 256.0;

    // Only the first frame is shown, but frameCount must still report all three.
    DicomTestFile frames = dx;
    frames.frames = 3;
    frames.encoding = Encoding::Rle;
    QTest::newRow("three frames, RLE: the first") << frames << int(Voi::FirstWindow) << 2100.0 << 1500.0;
    DicomTestFile framesNative = grey(16);
    framesNative.frames = 2;
    framesNative.seed = 9;
    QTest::newRow("two frames, uncompressed: the first") << framesNative << int(Voi::MinMax) << any << any;
}

void tst_DicomImageReader::kinds()
{
    QFETCH(DicomTestFile, file);
    QFETCH(int, voi);
    QFETCH(double, centre);
    QFETCH(double, width);

    const QString path = m_dir.filePath(QStringLiteral("%1.dcm").arg(QTest::currentDataTag()));
    QString error;
    QVERIFY2(file.write(path, &error), qPrintable(error));
    QVERIFY(DicomImageReader::recognises(path));

    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QVERIFY2(result.isOk(), qPrintable(result.message));
    const PictureDetails &details = result.details;
    QVERIFY(details.dicom);
    QCOMPARE(result.image.size(), QSize(file.width, file.height));
    QCOMPARE(details.frameCount, file.frames);

    const QImage reference = DicomTestFile::render(path, Voi(voi));
    QVERIFY(!reference.isNull());
    QCOMPARE(TestSupport::largestDifference(result.image, reference), 0);

    if (!std::isnan(centre)) {
        QCOMPARE(details.original.centre, centre);
        QCOMPARE(details.original.width, width);
    }
    // MONOCHROME1 must not be reported as an inverted window; its reversed polarity is carried by
    // the separate monochrome1 flag, and table() is given that flag.
    QVERIFY(!details.original.invert);
    if (Voi(voi) == Voi::Colour) {
        // Colour pictures keep no levels, so there is nothing to re-window.
        QVERIFY(details.levels.isNull());
    } else {
        QCOMPARE(details.levels.size(), result.image.size());
        QCOMPARE(details.monochrome1, file.photometric == QLatin1String("MONOCHROME1"));
        // Re-windowing starts from the levels: through the file's own window they give the
        // library's picture back. Its min-max rendering rounds some values one level off its
        // window rendering; a VOI LUT is not a window, so that row is not compared.
        if (Voi(voi) != Voi::FirstLut)
            QVERIFY(TestSupport::largestDifference(throughOriginalWindow(details), reference)
                    <= (Voi(voi) == Voi::MinMax ? 1 : 0));
    }

    // DICOM writes the spacing between rows first, QSizeF takes the width first, so "0.2\0.25" is
    // expected as (0.25, 0.2). The numbers are fixed here: a new row with another spacing needs
    // them changed.
    if (!file.pixelSpacing.isEmpty()) {
        QCOMPARE(details.pixelSpacing, QSizeF(0.25, 0.2));
        QCOMPARE(details.spacingSource, QStringLiteral("像素间距 (0028,0030)"));
    } else if (!file.imagerPixelSpacing.isEmpty()) {
        QCOMPARE(details.pixelSpacing, QSizeF(0.143, 0.139));
        QCOMPARE(details.spacingSource, QStringLiteral("成像器像素间距 (0018,1164)"));
    } else {
        QVERIFY(details.pixelSpacing.isEmpty());
    }
}

void tst_DicomImageReader::recognisedByContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dicom");
    QTest::newRow("DICOM named .jpg") << "xray.jpg" << true;
    QTest::newRow("DICOM without an extension") << "IM000001" << true;
    QTest::newRow("JPEG named .dcm") << "photo.dcm" << false;
}

void tst_DicomImageReader::recognisedByContent()
{
    QFETCH(QString, name);
    QFETCH(bool, dicom);
    const QString path = m_dir.filePath(name);
    if (dicom) {
        DicomTestFile file = grey(12);
        QVERIFY(file.write(path));
    } else {
        QVERIFY(TestSupport::writeJpeg(path, 61, 43));
    }
    // The name must not sway the result: the JPEG called photo.dcm is turned down here but must
    // still load below as an ordinary picture.
    QCOMPARE(DicomImageReader::recognises(path), dicom);
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QVERIFY2(result.isOk(), qPrintable(result.message));
    QCOMPARE(result.details.dicom, dicom);
    QCOMPARE(result.image.size(), QSize(61, 43));
}

void tst_DicomImageReader::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<MedicalImageReader::Error>("error");

    using Error = MedicalImageReader::Error;
    // Returns the file's contents in memory, so the next call can reuse the same path.
    auto bytesOf = [this](const DicomTestFile &file) {
        const QString path = m_dir.filePath(QStringLiteral("fixture.dcm"));
        QString error;
        if (!file.write(path, &error))
            qWarning("fixture not written: %s", qPrintable(error));
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    DicomTestFile plain = grey(16);
    plain.windowCentre = QStringLiteral("100");
    plain.windowWidth = QStringLiteral("50");
    const QByteArray good = bytesOf(plain);
    // The pixels alone take 61 * 43 * 2 = 5246 bytes; an empty or failed fixture stops here,
    // before the cuts below are made from it.
    QVERIFY(good.size() > 61 * 43 * 2);

    // Fixed, repeatable bytes. The one at offset 128 is 94, not the 68 of 'D', so they cannot pass
    // for a file with a DICM mark.
    QByteArray noise(4000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) % 251);
    QTest::newRow("not DICOM: bytes named .dcm") << noise << Error::Unreadable;
    // These 132 bytes are enough to be taken for DICOM, hence Damaged where the noise above is
    // Unreadable.
    QTest::newRow("preamble and DICM, nothing else") << QByteArray(128, '\0') + "DICM" << Error::Damaged;
    // Only 68 bytes follow the preamble and mark, so the cut falls long before the pixels.
    QTest::newRow("cut in the header") << good.left(200) << Error::Damaged;
    QTest::newRow("pixel data cut short") << good.left(good.size() - 500) << Error::Damaged;
    DicomTestFile rle = plain;
    rle.encoding = Encoding::Rle;
    const QByteArray rleBytes = bytesOf(rle);
    // Cut by proportion because the compressed size depends on the picture.
    QTest::newRow("RLE data cut short") << rleBytes.left(rleBytes.size() * 3 / 4) << Error::Damaged;

    DicomTestFile empty = plain;
    empty.withPixelData = false;
    QTest::newRow("no pixel data") << bytesOf(empty) << Error::Unreadable;
    DicomTestFile j2k = plain;
    j2k.encoding = Encoding::Jpeg2000;
    QTest::newRow("JPEG 2000: no decoder") << bytesOf(j2k) << Error::Unsupported;
    QByteArray privateSyntax = good;
    const QByteArray explicitUid("1.2.840.10008.1.2.1");
    const int uidAt = privateSyntax.indexOf(explicitUid);
    QVERIFY(uidAt > 128 && uidAt < 400);
    // Both identifiers are 19 characters long, so the element's length field stays right and only
    // the syntax is unknown.
    privateSyntax.replace(uidAt, explicitUid.size(), QByteArray("1.2.840.99999.7.7.7"));
    QTest::newRow("unknown transfer syntax") << privateSyntax << Error::Unsupported;

    DicomTestFile palette = grey(8, false, QStringLiteral("PALETTE COLOR"));
    QTest::newRow("PALETTE COLOR") << bytesOf(palette) << Error::Unsupported;
    DicomTestFile cmyk = grey(8, false, QStringLiteral("CMYK"));
    cmyk.samplesPerPixel = 4;
    QTest::newRow("CMYK") << bytesOf(cmyk) << Error::Unsupported;

    // The size is judged from the header: no pixel memory is taken for these.
    QByteArray huge = good;
    // Group and element in little-endian order, then the type US and the length 2: eight bytes,
    // which puts the value at offset 8. The explicit count is needed because the literal contains
    // zero bytes.
    const QByteArray rowsTag("\x28\x00\x10\x00US\x02\x00", 8);
    const QByteArray columnsTag("\x28\x00\x11\x00US\x02\x00", 8);
    const int rows = huge.indexOf(rowsTag);
    const int columns = huge.indexOf(columnsTag);
    QVERIFY(rows > 0 && columns > 0);
    huge.replace(rows + 8, 2, QByteArray("\xff\xff", 2));
    huge.replace(columns + 8, 2, QByteArray("\xff\xff", 2));
    QTest::newRow("header claims 65535 x 65535") << huge << Error::TooLarge;
    QByteArray zero = good;
    // The offset found in the other copy still holds, since both start from the same bytes and
    // replacements keep the length.
    zero.replace(rows + 8, 2, QByteArray("\x00\x00", 2));
    QTest::newRow("header with 0 rows") << zero << Error::Unreadable;
}

void tst_DicomImageReader::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(MedicalImageReader::Error, error);
    const QString path = m_dir.filePath(QStringLiteral("bad %1.dcm").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closing flushes QFile's buffer; the reader opens the path separately and could otherwise see
    // a short file.
    file.close();

    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    qInfo("%s", qPrintable(result.message));
    QCOMPARE(result.error, error);
    // A refusal must hand back nothing half-read: no image, no DICOM flag, no levels.
    QVERIFY(result.image.isNull());
    QVERIFY(!result.details.dicom);
    QVERIFY(result.details.levels.isNull());
    QVERIFY2(result.message.contains(QFileInfo(path).fileName()), qPrintable(result.message));
}

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
TARNWICK_TEST_MAIN(tst_DicomImageReader)
#include "tst_dicomimagereader.moc"
