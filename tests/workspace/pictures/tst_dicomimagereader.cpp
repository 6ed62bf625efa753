/*
 * Checks the DICOM reader from four sides: files it must show exactly, files it must refuse and
 * with which error, files with odd but harmless reports, and windows it must replace. Each data
 * function builds its files with DicomTestFile, sometimes altering the written bytes, and the
 * matching test writes or rewrites the file, passes its path to MedicalImageReader::read and
 * judges the result. Where pixels are compared, the reference is DCMTK's rendering of the same
 * path, so the file must stay in place until both have read it. All tests share one temporary
 * directory and reuse several file names in it.
 */
#include "tests/support/DicomTestFile.h"
#include "tests/support/TestSupport.h"
#include "workspace/pictures/DicomImageReader.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>

using Encoding = DicomTestFile::Encoding;
using Voi = DicomTestFile::Voi;
// Qt Test keeps row values in QVariant, so both types must be declared here, at global scope,
// before addColumn and QFETCH name them.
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
    void hostile_data();
    void hostile();
    void harmlessReports_data();
    void harmlessReports();
    void jpeg2000NamedByItsFormat();
    void nonFiniteWindow_data();
    void nonFiniteWindow();

private:
    // Names such as seed.dcm, fixture.dcm and hostile.dcm are written again and again here. That
    // works because the fixture helpers read the bytes back before the next file is written, and
    // rows run one after another.
    QTemporaryDir m_dir;
};

namespace {

// The picture's levels shown through the file's own window, as the picture does once re-windowed.
QImage throughOriginalWindow(const PictureDetails &details)
{
    // The table has one grey per level, for the input values levelFirst, levelFirst + levelStep
    // and so on. A pixel in levels is therefore an index into this table, not a value from the
    // file. Inversion for MONOCHROME1 goes in through the last argument, so the loop below needs
    // no case for it.
    const QVector<unsigned char> table = details.original.table(details.levelFirst, details.levelStep,
                                                                details.levelCount, details.monochrome1);
    QImage out(details.levels.size(), QImage::Format_Grayscale8);
    // Lines are fetched one by one because QImage pads each to a multiple of four bytes: the
    // 61-pixel rows of grey() take 64 bytes in the output, so the image can't be walked as one
    // block.
    for (int y = 0; y < out.height(); ++y) {
        const auto *in = reinterpret_cast<const quint16 *>(details.levels.constScanLine(y));
        uchar *line = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x)
            line[x] = table.value(in[x]);
    }
    return out;
}

// The common greyscale fixture, which callers alter further. Up to 8 stored bits go into one byte
// and more into two, so grey(12) has 12 bits stored in 16 allocated. It sets no window, rescale or
// spacing; a row that checks one of those must set it itself.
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

// Each row pairs a file with the rendering mode the reference must use and the window the reader
// should start with. Most rows copy an earlier fixture and change one property, so an edit to dx
// or rgb also changes the compressed, implicit and multi-frame rows made from it.
void tst_DicomImageReader::kinds_data()
{
    QTest::addColumn<DicomTestFile>("file");
    QTest::addColumn<int>("voi");
    QTest::addColumn<double>("centre"); // the display the picture starts with; NaN: not checked
    QTest::addColumn<double>("width");

    // NaN serves as the mark because it can't be confused with a real centre, 0.0 included, which
    // the signed 12-bit row expects. kinds() tests for it with isnan, as NaN never compares equal.
    const double any = std::nan("");
    DicomTestFile dx = grey(12, false, QStringLiteral("MONOCHROME1"));
    dx.windowCentre = QStringLiteral("2100");
    dx.windowWidth = QStringLiteral("1500");
    dx.imagerPixelSpacing = QStringLiteral("0.139\\0.143");
    QTest::newRow("16-bit MONOCHROME1 DX with a window") << dx << int(Voi::FirstWindow) << 2100.0 << 1500.0;

    // With several values in both attributes, the first centre belongs to the first width. The
    // second pair differs in both numbers, so a reader that took the wrong pair, or mixed them,
    // would fail the row.
    DicomTestFile two = grey(16);
    two.windowCentre = QStringLiteral("30000\\20000");
    two.windowWidth = QStringLiteral("20000\\60000");
    QTest::newRow("two windows: the first") << two << int(Voi::FirstWindow) << 30000.0 << 20000.0;

    DicomTestFile ct = grey(16, true);
    ct.rescaleSlope = QStringLiteral("0.5");
    ct.rescaleIntercept = QStringLiteral("-1024");
    ct.windowCentre = QStringLiteral("40");
    ct.windowWidth = QStringLiteral("4000");
    QTest::newRow("signed 16-bit, slope 0.5, intercept -1024")
            << ct << int(Voi::FirstWindow) << 40.0 << 4000.0;

    // Window figures are in rescaled units. Stored values 0 to 4095 become 0 * 2 + 100 = 100 up to
    // 4095 * 2 + 100 = 8290, so the width is 8290 - 100 + 1 = 8191 and the centre (100 + 8290 + 1)
    // / 2 = 4195.5.
    DicomTestFile rescaled = grey(12);
    rescaled.rescaleSlope = QStringLiteral("2");
    rescaled.rescaleIntercept = QStringLiteral("100");
    QTest::newRow("12-bit rescaled, no window: min-max") << rescaled << int(Voi::MinMax) << 4195.5 << 8191.0;

    // The same arithmetic without a rescale: signed 12-bit values run from -2048 to 2047, giving a
    // width of 4096 and a centre of (-2048 + 2047 + 1) / 2 = 0. For 8 bits, 0 to 255 gives 256 and
    // 128.
    QTest::newRow("signed 12-bit, min-max") << grey(12, true) << int(Voi::MinMax) << 0.0 << 4096.0;
    QTest::newRow("8-bit MONOCHROME2, min-max") << grey(8) << int(Voi::MinMax) << 128.0 << 256.0;
    QTest::newRow("10-bit MONOCHROME1, min-max")
            << grey(10, false, QStringLiteral("MONOCHROME1")) << int(Voi::MinMax) << 512.0 << 1024.0;

    // One entry for each 12-bit value, rising from 0 to 65535 along a square root. Entry 1024 is
    // about 32771 where a straight line would give about 16388, so a reader that ignored the table
    // and showed min-max would differ plainly.
    DicomTestFile lut = grey(12);
    for (int i = 0; i < 4096; ++i)
        lut.voiLut.append(quint16(std::lround(65535 * std::sqrt(i / 4095.0)))); // not linear
    QTest::newRow("VOI LUT, no window") << lut << int(Voi::FirstLut) << 2048.0 << 4096.0;

    DicomTestFile implicit = dx;
    implicit.encoding = Encoding::ImplicitLittle;
    QTest::newRow("implicit little endian") << implicit << int(Voi::FirstWindow) << 2100.0 << 1500.0;
    // With no preamble there is no DICM mark at offset 128 and no transfer syntax stated, so both
    // recognition and the choice of encoding have to come from the data set itself. This row
    // covers the implicit form, the next one the explicit form.
    DicomTestFile bare = implicit;
    bare.metaHeader = false;
    QTest::newRow("data set without preamble or meta header")
            << bare << int(Voi::FirstWindow) << 2100.0 << 1500.0;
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
    DicomTestFile baseline = grey(8);
    baseline.encoding = Encoding::JpegBaseline;
    QTest::newRow("JPEG baseline, 8-bit") << baseline << int(Voi::MinMax) << any << any;

    // Colour rows expect a fixed window, centre 127.5 and width 256, whatever the pixels hold, and
    // no kept levels. The pixel spacing set here is inherited by the rows copied from rgb, which
    // thereby check it for compressed colour as well.
    DicomTestFile rgb(61, 43);
    rgb.photometric = QStringLiteral("RGB");
    rgb.samplesPerPixel = 3;
    rgb.bitsAllocated = rgb.bitsStored = 8;
    rgb.pixelSpacing = QStringLiteral("0.2\\0.25");
    QTest::newRow("8-bit RGB") << rgb << int(Voi::Colour) << 127.5 << 256.0;
    DicomTestFile rgbJpeg = rgb;
    rgbJpeg.encoding = Encoding::JpegBaseline;
    QTest::newRow("8-bit RGB, JPEG baseline") << rgbJpeg << int(Voi::Colour) << 127.5 << 256.0;

    // The colour models DCMTK renders, uncompressed and compressed.
    DicomTestFile ybr422(62, 43); // 4:2:2 pairs pixels: an even width
    ybr422.photometric = QStringLiteral("YBR_FULL_422");
    ybr422.samplesPerPixel = 3;
    ybr422.bitsAllocated = ybr422.bitsStored = 8;
    QTest::newRow("YBR_FULL_422, 2 bytes a pixel") << ybr422 << int(Voi::Colour) << 127.5 << 256.0;
    DicomTestFile partial422 = ybr422;
    partial422.photometric = QStringLiteral("YBR_PARTIAL_422");
    QTest::newRow("YBR_PARTIAL_422") << partial422 << int(Voi::Colour) << 127.5 << 256.0;
    DicomTestFile ybrFull = rgb;
    ybrFull.photometric = QStringLiteral("YBR_FULL");
    QTest::newRow("YBR_FULL") << ybrFull << int(Voi::Colour) << 127.5 << 256.0;
    DicomTestFile ybrRle = ybrFull;
    ybrRle.encoding = Encoding::Rle;
    QTest::newRow("YBR_FULL, RLE") << ybrRle << int(Voi::Colour) << 127.5 << 256.0;
    // Stored as one 8-bit sample per pixel like a grey image, but shown in colour through its
    // tables, so it is judged by the colour rules. The same file without tables is among the
    // refusals.
    DicomTestFile palette = grey(8, false, QStringLiteral("PALETTE COLOR"));
    palette.paletteTables = true;
    QTest::newRow("PALETTE COLOR with its tables") << palette << int(Voi::Colour) << 127.5 << 256.0;
    DicomTestFile rgbRle = rgb;
    rgbRle.encoding = Encoding::Rle;
    QTest::newRow("8-bit RGB, RLE") << rgbRle << int(Voi::Colour) << 127.5 << 256.0;

    // The reader returns one image, the first frame, while kinds() also checks that the full count
    // is reported. The uncompressed row below covers the case where frames lie end to end with no
    // fragment to separate them.
    DicomTestFile frames = dx;
    frames.frames = 3;
    frames.encoding = Encoding::Rle;
    QTest::newRow("three frames, RLE: the first") << frames << int(Voi::FirstWindow) << 2100.0 << 1500.0;
    DicomTestFile framesNative = grey(16);
    framesNative.frames = 2;
    framesNative.seed = 9;
    QTest::newRow("two frames, uncompressed: the first") << framesNative << int(Voi::MinMax) << any << any;
}

// Judges one file in steps: recognition, image size and frame count, pixels against two DCMTK
// renderings, the starting window, the kept levels, and last the pixel spacing. The pixel
// comparisons allow no difference at all, lossy JPEG included, since both sides decode the same
// stream.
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
    // DCMTK's own tool, in its own process, shows the same.
    const DicomTestFile::ToolRendering tool = DicomTestFile::renderWithTool(path, Voi(voi));
    QVERIFY2(tool.clean, qPrintable(tool.said));
    QCOMPARE(TestSupport::largestDifference(result.image, tool.image), 0);

    if (!std::isnan(centre)) {
        QCOMPARE(details.original.centre, centre);
        QCOMPARE(details.original.width, width);
    }
    // A MONOCHROME1 file must not set invert either. Its reversed greys are carried by
    // details.monochrome1, checked below, so the starting window stays the file's own.
    QVERIFY(!details.original.invert);
    if (Voi(voi) == Voi::Colour) {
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

    // DICOM gives the spacing between rows first and between columns second, while QSizeF takes
    // the horizontal step first. The file's 0.2\0.25 must therefore come back as (0.25, 0.2); an
    // equal pair would hide a swap. The source text must name the attribute that was used, and a
    // file with neither attribute must leave the spacing empty.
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

// Both branches write a 61 x 43 picture, so one size check serves for either format. Reading must
// succeed even where the extension is wrong, and details.dicom tells which decoder took the file.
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
    // Writes a fixture and returns its bytes, so that a row can cut or patch them. The path is the
    // same for every call and is overwritten by the next one. A failed write only warns here.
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
    // 61 * 43 pixels of two bytes make 5246, so a larger file holds the whole picture plus its
    // headers. The row that drops the last 500 bytes relies on this: its cut falls in the pixels
    // and leaves the headers whole.
    QVERIFY(good.size() > 61 * 43 * 2);

    // A fixed pattern, the same on every run. Byte 128, where DICM would start, is 128 * 7919 %
    // 251 = 94 and not 'D', so the noise can't pass for a file with a preamble.
    QByteArray noise(4000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) % 251);
    QTest::newRow("not DICOM: bytes named .dcm") << noise << Error::Unreadable;
    QTest::newRow("preamble and DICM, nothing else") << QByteArray(128, '\0') + "DICM" << Error::Damaged;
    QTest::newRow("cut in the header") << good.left(200) << Error::Damaged;
    QTest::newRow("pixel data cut short") << good.left(good.size() - 500) << Error::Damaged;
    DicomTestFile rle = plain;
    rle.encoding = Encoding::Rle;
    const QByteArray rleBytes = bytesOf(rle);
    QTest::newRow("RLE data cut short") << rleBytes.left(rleBytes.size() * 3 / 4) << Error::Damaged;

    DicomTestFile empty = plain;
    empty.withPixelData = false;
    QTest::newRow("no pixel data") << bytesOf(empty) << Error::Unreadable;
    DicomTestFile j2k = plain;
    j2k.encoding = Encoding::Jpeg2000;
    QTest::newRow("JPEG 2000: no decoder") << bytesOf(j2k) << Error::Unsupported;
    // Both UIDs are 19 characters long, so the element's length and the group length before it
    // stay right and the syntax itself is the only thing wrong. The bounds on uidAt make sure the
    // match lies in the meta header, past the 128-byte preamble.
    QByteArray privateSyntax = good;
    const QByteArray explicitUid("1.2.840.10008.1.2.1");
    const int uidAt = privateSyntax.indexOf(explicitUid);
    QVERIFY(uidAt > 128 && uidAt < 400);
    privateSyntax.replace(uidAt, explicitUid.size(), QByteArray("1.2.840.99999.7.7.7"));
    QTest::newRow("unknown transfer syntax") << privateSyntax << Error::Unsupported;

    DicomTestFile palette = grey(8, false, QStringLiteral("PALETTE COLOR"));
    QTest::newRow("PALETTE COLOR without its tables") << bytesOf(palette) << Error::Unreadable;
    DicomTestFile cmyk = grey(8, false, QStringLiteral("CMYK"));
    cmyk.samplesPerPixel = 4;
    QTest::newRow("CMYK") << bytesOf(cmyk) << Error::Unsupported;

    // The size is judged from the header: no pixel memory is taken for these.
    QByteArray huge = good;
    // Tag, value representation and length take eight bytes, so the value starts at offset 8 from
    // the match. The explicit sizes given to QByteArray are needed because these patterns contain
    // zero bytes, at which a plain string would end.
    const QByteArray rowsTag("\x28\x00\x10\x00US\x02\x00", 8);
    const QByteArray columnsTag("\x28\x00\x11\x00US\x02\x00", 8);
    const int rows = huge.indexOf(rowsTag);
    const int columns = huge.indexOf(columnsTag);
    QVERIFY(rows > 0 && columns > 0);
    // 65535 is the largest value the 16-bit field holds. At two bytes a pixel the claimed picture
    // would need 65535 * 65535 * 2 bytes, about 8.6 GB.
    huge.replace(rows + 8, 2, QByteArray("\xff\xff", 2));
    huge.replace(columns + 8, 2, QByteArray("\xff\xff", 2));
    QTest::newRow("header claims 65535 x 65535") << huge << Error::TooLarge;
    // Starts again from good, not from huge. The offset found in huge still fits, since its
    // replacements kept their length.
    QByteArray zero = good;
    zero.replace(rows + 8, 2, QByteArray("\x00\x00", 2));
    QTest::newRow("header with 0 rows") << zero << Error::Unreadable;
}

// A refusal must leave nothing behind that looks like a picture: no image, no levels, and
// details.dicom false even where the file was DICOM. The row's name goes into the file name, which
// the message must repeat.
void tst_DicomImageReader::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(MedicalImageReader::Error, error);
    const QString path = m_dir.filePath(QStringLiteral("bad %1.dcm").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    qInfo("%s", qPrintable(result.message));
    QCOMPARE(result.error, error);
    QVERIFY(result.image.isNull());
    QVERIFY(!result.details.dicom);
    QVERIFY(result.details.levels.isNull());
    QVERIFY2(result.message.contains(QFileInfo(path).fileName()), qPrintable(result.message));
}

namespace {

// Returns an empty array when the file can't be written or read back. hostile() checks for that
// before it uses a row.
QByteArray fileBytes(const DicomTestFile &file, const QString &path)
{
    QString error;
    if (!file.write(path, &error))
        qWarning("fixture not written: %s", qPrintable(error));
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads four bytes at any offset; memcpy avoids an unaligned access. The bytes are taken in the
// host's order, so the result is the little-endian field on a little-endian host. The caller must
// pass an offset with four bytes after it.
quint32 le32(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    std::memcpy(&value, bytes.constData() + at, 4);
    return value;
}

void putLe32(QByteArray *bytes, int at, quint32 value)
{
    std::memcpy(bytes->data() + at, &value, 4);
}

// Where the first frame's fragment starts in an encapsulated file (after its item header), and
// its length: past the pixel data's header and the offset table item.
int fragmentAt(const QByteArray &bytes, int *length)
{
    // The 12 bytes are the tag (7FE0,0010), OB, two reserved bytes and the undefined length that
    // marks encapsulated data. Uncompressed pixel data has a real length there, so it gives no
    // match and the function returns -1 with *length untouched.
    const int pixels = bytes.lastIndexOf(QByteArray("\xe0\x7f\x10\x00OB\x00\x00\xff\xff\xff\xff", 12));
    if (pixels < 0)
        return -1;
    // Each item has a four-byte tag and a four-byte length before its content. With the pixel data
    // at 1000, the offset table item is at 1012; if that table is empty, the fragment's item is at
    // 1020 and its bytes start at 1028. A table of one four-byte entry moves both on by 4.
    const int table = pixels + 12;
    const int fragment = table + 8 + int(le32(bytes, table + 4));
    *length = int(le32(bytes, fragment + 4));
    return fragment + 8;
}

// The file with its first fragment's bytes replaced; the item's length follows them.
QByteArray withFragment(const QByteArray &bytes, const std::function<QByteArray(QByteArray)> &change)
{
    int length = 0;
    const int at = fragmentAt(bytes, &length);
    // change gets a copy of the fragment and may return any length. An odd result is padded with a
    // zero byte, because DICOM items have even lengths. The length field sits in the four bytes
    // just before the content, hence at - 4; left as it was, the parser would look for the next
    // item in the wrong place.
    QByteArray changed = change(bytes.mid(at, length));
    if (changed.size() % 2)
        changed.append('\0');
    QByteArray out = bytes;
    out.replace(at, length, changed);
    putLe32(&out, at - 4, quint32(changed.size()));
    return out;
}

// An explicit little endian element of the data set replaced in place by a 16-bit value.
QByteArray withUs(const QByteArray &bytes, quint16 element, quint16 value)
{
    QByteArray out = bytes;
    // The group is fixed at 0028 and the element goes low byte first: 0x0011 is searched as 11 00
    // and 0x0100 as 00 01. An element that isn't there gives an empty array, which hostile()
    // reports as a failed row.
    const int at = out.indexOf(QByteArray("\x28\x00", 2) + char(element & 0xff) + char(element >> 8)
                               + QByteArray("US\x02\x00", 4));
    if (at < 0)
        return QByteArray();
    out[at + 8] = char(value & 0xff);
    out[at + 9] = char(value >> 8);
    return out;
}

// depth sequences of undefined length, each in an item of the one before, put before the pixel
// data of an explicit little endian file: what DCMTK's recursive parser must descend.
QByteArray withNesting(const QByteArray &bytes, int depth)
{
    QByteArray nest;
    // (0008,1115) Referenced Series Sequence, SQ, undefined length; an item of undefined length.
    const QByteArray open("\x08\x00\x15\x11SQ\x00\x00\xff\xff\xff\xff\xfe\xff\x00\xe0\xff\xff\xff\xff", 20);
    // Each level is closed from the inside out, first its item and then its sequence, eight bytes
    // each. With the 20 opening bytes a level costs 36, so a depth of 10,000 adds only 360,000
    // bytes to the file. The structure is complete; its depth is what is being tested.
    const QByteArray close("\xfe\xff\x0d\xe0\x00\x00\x00\x00\xfe\xff\xdd\xe0\x00\x00\x00\x00", 16);
    for (int i = 0; i < depth; ++i)
        nest += open;
    for (int i = 0; i < depth; ++i)
        nest += close;
    // After the meta header and before (0008,0016), where group 0008 starts.
    QByteArray out = bytes;
    const int at = out.indexOf(QByteArray("\x08\x00\x16\x00UI", 6));
    out.insert(at, nest);
    return out;
}

} // namespace

void tst_DicomImageReader::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<MedicalImageReader::Error>("error");
    using Error = MedicalImageReader::Error;
    const QString path = m_dir.filePath(QStringLiteral("seed.dcm"));

    // A DICOM RLE fragment starts with a 64-byte header: the segment count at 0, then 15 offsets
    // from byte 4 on. The rows below write into it: 1000000 as the first offset, a count of 200
    // where 15 fit, or a second offset of 32, which lies inside the header itself. Cut to 130
    // bytes, it has 66 left for data, and at two bytes per run of 128 those give at most 4224 of
    // the 262144 pixels.
    DicomTestFile rleFile(512, 512);
    rleFile.bitsAllocated = rleFile.bitsStored = 8;
    rleFile.encoding = Encoding::Rle;
    const QByteArray rle = fileBytes(rleFile, path);
    // Each crashed DCMTK's RLE decoder, reached through partial access.
    QTest::newRow("RLE: a segment offset beyond the fragment")
            << withFragment(rle, [](QByteArray f) { return putLe32(&f, 4, 1000000), f; }) << Error::Damaged;
    QTest::newRow("RLE: 200 segments in the header")
            << withFragment(rle, [](QByteArray f) { return putLe32(&f, 0, 200), f; }) << Error::Damaged;
    QTest::newRow("RLE: offsets out of order") << withFragment(rle, [](QByteArray f) {
        putLe32(&f, 0, 2);
        putLe32(&f, 8, 32);
        return f;
    }) << Error::Damaged;
    // DCMTK padded the missing pixels with zeros and said so only in its log.
    QTest::newRow("RLE: 512 x 512 from 130 bytes")
            << withFragment(rle, [](const QByteArray &f) { return f.left(130); }) << Error::Damaged;

    DicomTestFile plain(61, 43);
    const QByteArray good = fileBytes(plain, path);
    // Overflowed the stack in DCMTK's parser.
    QTest::newRow("10,000 nested sequences") << withNesting(good, 10000) << Error::Damaged;
    QTest::newRow("uncompressed: Bits Allocated 32") << withUs(good, 0x0100, 32) << Error::Unsupported;

    // A JPEG stream opens with FF D8 FF and then the code of the next marker, so index 3 in the
    // fragment is that code. Set to 01 it becomes a marker that has no length field after it.
    DicomTestFile jpegFile(64, 40);
    jpegFile.bitsAllocated = jpegFile.bitsStored = 8;
    jpegFile.encoding = Encoding::JpegBaseline;
    const QByteArray jpeg = fileBytes(jpegFile, path);
    // Looped for ever in DCMTK's scan for the JPEG bit depth.
    QTest::newRow("JPEG: a standalone marker where the bit depth is scanned")
            << withFragment(jpeg, [](QByteArray f) { return f[3] = '\x01', f; }) << Error::Damaged;
    // Were accepted, sheared or padded.
    QTest::newRow("JPEG: Columns 255 over 64-wide data") << withUs(jpeg, 0x0011, 255) << Error::Damaged;
    // The data set and the JPEG frame header now disagree. 49 rows would need seven blocks of
    // eight lines where the stream holds five, so the missing lines could only be made up.
    QTest::newRow("JPEG: Rows 49 over 40-row data") << withUs(jpeg, 0x0010, 49) << Error::Damaged;
    // Misread: 8-bit samples taken two bytes at a time.
    QTest::newRow("JPEG: Bits Allocated 16 over 8-bit data") << withUs(jpeg, 0x0100, 16) << Error::Damaged;
    // Were accepted with invented pixels; DCMTK reported the loss in its log.
    QTest::newRow("JPEG: bytes garbled inside the scan") << withFragment(jpeg, [](QByteArray f) {
        // Eight bytes from the middle on are overwritten and the length stays the same. All
        // headers still agree with each other, so the damage shows only when the scan is decoded.
        for (int i = f.size() / 2; i < f.size() / 2 + 8; ++i)
            f[i] = char(0xa5 ^ i);
        return f;
    }) << Error::Damaged;
    QTest::newRow("JPEG: stray bytes before the scan") << withFragment(jpeg, [](QByteArray f) {
        // FF DA starts the scan. Six bytes put before it stand where the decoder expects a marker,
        // while the scan itself is left whole.
        const int scan = f.indexOf(QByteArray("\xff\xda", 2));
        return f.insert(scan, QByteArray(6, '\x11')), f;
    }) << Error::Damaged;

    // Width and height are also stored inside the JPEG-LS stream. Patching Columns in the data set
    // leaves the stream's 64 in place, and the reader must notice that the two differ.
    DicomTestFile lsFile(64, 40);
    lsFile.bitsStored = 12;
    lsFile.encoding = Encoding::JpegLs;
    const QByteArray ls = fileBytes(lsFile, path);
    QTest::newRow("JPEG-LS: Columns 80 over 64-wide data") << withUs(ls, 0x0011, 80) << Error::Damaged;
}

// Files that crashed the program, froze it, or were shown with wrong pixels; each a small file
// made from a good one. All are refused, naming the file.
void tst_DicomImageReader::hostile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(MedicalImageReader::Error, error);
    // An empty array means the fixture or its patch failed. Without this check an empty file would
    // be read and the row would no longer test what its name says.
    QVERIFY(!bytes.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("hostile.dcm"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    qInfo("%s | %s", qPrintable(result.message),
          qPrintable(result.decoderMessages.join(QLatin1String("; "))));
    QCOMPARE(result.error, error);
    QVERIFY(result.image.isNull());
    QVERIFY(result.message.contains(QLatin1String("hostile.dcm")));
}

void tst_DicomImageReader::harmlessReports_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("report");
    DicomTestFile plain(61, 43);
    plain.pixelSpacing = QStringLiteral("0.2\\0.25");
    const QByteArray good = fileBytes(plain, m_dir.filePath(QStringLiteral("seed.dcm")));

    // Rows before Columns swapped: DCMTK puts each in its place.
    QByteArray swapped = good;
    const int rows = swapped.indexOf(QByteArray("\x28\x00\x10\x00US\x02\x00", 8));
    // Each of the two elements takes ten bytes, eight of header and two of value, and Columns must
    // follow Rows directly. The copy of Rows is taken first because the next line overwrites it.
    const QByteArray rowsElement = swapped.mid(rows, 10);
    swapped.replace(rows, 10, swapped.mid(rows + 10, 10));
    swapped.replace(rows + 10, 10, rowsElement);
    QTest::newRow("elements out of ascending order") << swapped << "not in ascending tag order";

    // Pixel Spacing twice: DCMTK keeps the first, the same value.
    QByteArray twice = good;
    const int spacing = twice.indexOf(QByteArray("\x28\x00\x30\x00", 4));
    // The value's length is read from byte 6 of the element, the low byte of its 16-bit length
    // field, which is enough for a value under 256 bytes. Here 0.2\0.25 has 8 characters, so 16
    // bytes are repeated.
    twice.insert(spacing, twice.mid(spacing, 8 + uchar(twice.at(spacing + 6))));
    QTest::newRow("an element twice") << twice << "found twice";

    // A frame count of 0: DCMTK takes 1, and the first frame, the one shown, is whole.
    DicomTestFile two = plain;
    // The value starts as 2 and its digit is changed to 0, so the pixel data still holds two
    // frames while the header claims none.
    two.frames = 2;
    QByteArray noFrames = fileBytes(two, m_dir.filePath(QStringLiteral("seed.dcm")));
    const int count = noFrames.indexOf(QByteArray("\x28\x00\x08\x00IS", 6));
    noFrames[count + 8] = '0';
    QTest::newRow("Number of Frames 0") << noFrames << "invalid value for 'NumberOfFrames'";
}

// What DCMTK reports about how a file was written, losing no pixel: the file loads, with the
// pixels of DCMTK's own tool, which says the same.
void tst_DicomImageReader::harmlessReports()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, report);
    const QString path = m_dir.filePath(QStringLiteral("harmless.dcm"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QVERIFY2(result.isOk(), qPrintable(result.message));
    QVERIFY2(result.decoderMessages.join(QLatin1Char(' ')).contains(report),
             qPrintable(result.decoderMessages.join(QLatin1Char(' '))));
    // The tool, which converts the whole data set first, may not meet the frame count.
    const DicomTestFile::ToolRendering tool = DicomTestFile::renderWithTool(path, Voi::MinMax);
    QVERIFY2(tool.clean || tool.said.contains(report), qPrintable(tool.said));
    QCOMPARE(TestSupport::largestDifference(result.image, tool.image), 0);
    QCOMPARE(result.details.pixelSpacing, QSizeF(0.25, 0.2));
}

// The user knows the format, not the transfer syntax's UID.
void tst_DicomImageReader::jpeg2000NamedByItsFormat()
{
    DicomTestFile j2k = grey(16);
    j2k.encoding = Encoding::Jpeg2000;
    const QString path = m_dir.filePath(QStringLiteral("j2k.dcm"));
    QVERIFY(j2k.write(path));
    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QCOMPARE(result.error, MedicalImageReader::Error::Unsupported);
    QVERIFY2(result.message.contains(QLatin1String("JPEG 2000")), qPrintable(result.message));
    // 1.2.840.10008 is the root of the UIDs the DICOM standard defines, so this catches any of its
    // transfer syntaxes shown raw in the message.
    QVERIFY2(!result.message.contains(QLatin1String("1.2.840.10008")), qPrintable(result.message));
}

void tst_DicomImageReader::nonFiniteWindow_data()
{
    // Each row spoils one of the two values and keeps the other usable, so both have to be checked
    // on their own. The last one is a well-formed number that becomes infinite only on conversion,
    // as a double ends near 1.8e308.
    QTest::addColumn<QString>("centre");
    QTest::addColumn<QString>("width");
    QTest::newRow("centre nan") << "nan"
                                << "400";
    QTest::newRow("width nan") << "2000"
                               << "nan";
    QTest::newRow("centre inf") << "inf"
                                << "400";
    QTest::newRow("width -inf") << "2000"
                                << "-inf";
    QTest::newRow("width 1e999 (overflows to infinity)") << "2000"
                                                         << "1e999";
}

// A window the file gives as NaN or infinity would be written into the measurement record; the
// picture's own range is shown instead, and the load says so.
void tst_DicomImageReader::nonFiniteWindow()
{
    QFETCH(QString, centre);
    QFETCH(QString, width);
    DicomTestFile file = grey(12);
    file.windowCentre = centre;
    file.windowWidth = width;
    const QString path = m_dir.filePath(QStringLiteral("window.dcm"));
    QVERIFY(file.write(path));

    const MedicalImageReader::Result result = MedicalImageReader::read(path);
    QVERIFY2(result.isOk(), qPrintable(result.message));
    QVERIFY(std::isfinite(result.details.original.centre) && std::isfinite(result.details.original.width));
    // The replacement is the min-max window of 12-bit values 0 to 4095: width 4096 and centre (0 +
    // 4095 + 1) / 2 = 2048. The usable half of the file's window must not survive, be it the width
    // 400 or the centre 2000.
    QCOMPARE(result.details.original.centre, 2048.0);
    QCOMPARE(result.details.original.width, 4096.0);
    QVERIFY(result.details.windowNote.contains(QStringLiteral("窗宽窗位无效")));
    // The tool is asked for min-max explicitly, so its picture doesn't depend on how it would
    // treat the broken window.
    QCOMPARE(TestSupport::largestDifference(result.image,
                                            DicomTestFile::renderWithTool(path, Voi::MinMax).image),
             0);
}

TARNWICK_TEST_MAIN(tst_DicomImageReader)
#include "tst_dicomimagereader.moc"
