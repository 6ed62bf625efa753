/*
 * Builds JPEG files in memory with libjpeg, cuts and splices some of them at marker level, and
 * decodes files with the djpeg tool so that a reader's picture can be compared. compress() and
 * encode() both end in session(), which takes one file through libjpeg's fixed order: defaults,
 * the caller's setup, start, optional Exif, rows, finish. kinds() calls encode() with one set of
 * options per seed. manyScans() and badHuffmanCode() work on finished bytes and find their cutting
 * points with segment(). djpeg() runs the tool and reads its output through readPnm().
 */
#include "tests/support/JpegSeeds.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace JpegSeeds {

namespace {

// Exif's TIFF header and one IFD entry: orientation (0x0112), SHORT, one value.
QByteArray exifSegment(int orientation)
{
    // The lengths are given because the literals hold zero bytes, at which a plain C string would
    // end.
    QByteArray exif("Exif\0\0", 6);
    // "II" makes all that follows little endian; the 8 is the IFD's offset from the start of this
    // TIFF header, so the IFD comes right behind these eight bytes.
    exif += QByteArray("II*\0\x08\0\0\0", 8);
    exif += QByteArray("\x01\0", 2);
    exif += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);
    // The value field is four bytes wide and a SHORT sits at its front, low byte first:
    // orientation 6 becomes 06 00 00 00 together with the next line.
    exif += char(orientation);
    exif += QByteArray("\0\0\0", 3);
    // A next-IFD offset of zero ends the chain.
    exif += QByteArray("\0\0\0\0", 4);
    return exif;
}

// The one libjpeg session behind every file here; the Exif segment, when asked for, follows the
// markers that jpeg_start_compress writes.
QByteArray session(int width, int height, int components, int colourSpace, const Setup &setup,
                   const Fill &fill, int exifOrientation)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // With a null buffer and size 0 libjpeg allocates and grows the memory itself; it is ours to
    // free afterwards.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = J_COLOR_SPACE(colourSpace);
    // The defaults depend on in_color_space, so that is set first; they also overwrite the
    // parameters setup changes, so setup runs after them.
    jpeg_set_defaults(&cinfo);
    if (setup)
        setup(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // 0 stands for no Exif. A marker can be written only between jpeg_start_compress and the first
    // scanline.
    if (exifOrientation) {
        const QByteArray exif = exifSegment(exifOrientation);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()),
                          unsigned(exif.size()));
    }
    // One buffer serves all rows, so a fill that skips a sample leaves the value of the row before
    // in it.
    QByteArray row(width * components, '\0');
    while (cinfo.next_scanline < cinfo.image_height) {
        fill(int(cinfo.next_scanline), row);
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // out and outSize are final only after jpeg_finish_compress, and jpeg_destroy_compress does
    // not release the buffer. QByteArray takes a copy, so the free comes after it.
    const QByteArray bytes(reinterpret_cast<const char *>(out), int(outSize));
    std::free(out);
    return bytes;
}

} // namespace

QByteArray compress(int width, int height, int components, int colourSpace, const Setup &setup,
                    const Fill &fill)
{
    return session(width, height, components, colourSpace, setup, fill, 0);
}

QByteArray encode(const QImage &image, const Options &options)
{
    // One known format lets fill read each line as QRgb, whatever format the caller's image has.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const bool grey = options.space == ColourSpace::Grey;
    const bool fourInks = options.space == ColourSpace::Cmyk || options.space == ColourSpace::Ycck;
    auto setup = [&](jpeg_compress_struct &cinfo) {
        // libjpeg's defaults store RGB input as YCbCr and CMYK input as CMYK, so only these two
        // spaces need a call. It resets the sampling factors and the marker flags, so it has to
        // come before the lines that set them.
        if (options.space == ColourSpace::Rgb)
            jpeg_set_colorspace(&cinfo, JCS_RGB);
        else if (options.space == ColourSpace::Ycck)
            jpeg_set_colorspace(&cinfo, JCS_YCCK);
        // TRUE limits the quantisation entries to 255, as baseline files require.
        jpeg_set_quality(&cinfo, options.quality, TRUE);
        if (!grey) {
            cinfo.comp_info[0].h_samp_factor = options.hSampling;
            cinfo.comp_info[0].v_samp_factor = options.vSampling;
            // With the others at 1 x 1 the first component's factors are the subsampling ratio: 2
            // x 2 gives 4:2:0, 4 x 1 gives 4:1:1. In YCCK the black component is reduced too.
            for (int c = 1; c < cinfo.num_components; ++c)
                cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        }
        cinfo.optimize_coding = options.optimise ? TRUE : FALSE;
        cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
        cinfo.restart_in_rows = options.restartRows;
        if (options.adobeMarker) {
            cinfo.write_Adobe_marker = TRUE;
            cinfo.write_JFIF_header = FALSE; // which libjpeg would take before Adobe's transform
        }
        // The scan script is chosen by component count and colour space, so this follows
        // jpeg_set_colorspace.
        if (options.progressive)
            jpeg_simple_progression(&cinfo);
    };
    auto fill = [&](int y, QByteArray &row) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (grey) {
                row[x] = char(qGray(line[x]));
            } else if (fourInks && options.inks == Inks::NoBlack) {
                // In inverted samples 255 means no ink, so the red value is itself the cyan
                // sample. With black at 255, red 200 decodes as 200 * 255 / 255 = 200.
                row[4 * x] = char(qRed(line[x]));
                row[4 * x + 1] = char(qGreen(line[x]));
                row[4 * x + 2] = char(qBlue(line[x]));
                row[4 * x + 3] = char(255);
            } else if (fourInks) {
                row[4 * x] = char(qRed(line[x]));
                row[4 * x + 1] = char(qGreen(line[x]));
                // Blue is split over yellow and black, which move in opposite directions: blue 0
                // gives 255 and 128, blue 40 gives 235 and 148, blue 255 gives 128 and 255.
                row[4 * x + 2] = char(255 - qBlue(line[x]) / 2);
                row[4 * x + 3] = char(128 + qBlue(line[x]) / 2);
            } else {
                row[3 * x] = char(qRed(line[x]));
                row[3 * x + 1] = char(qGreen(line[x]));
                row[3 * x + 2] = char(qBlue(line[x]));
            }
        }
    };
    // These are the space and count of the samples fill delivers, not those of the file: YCbCr and
    // RGB files both start from RGB rows, CMYK and YCCK files both from CMYK rows.
    return session(rgb.width(), rgb.height(),
                   grey               ? 1
                           : fourInks ? 4
                                      : 3,
                   grey               ? JCS_GRAYSCALE
                           : fourInks ? JCS_CMYK
                                      : JCS_RGB,
                   setup, fill, options.exifOrientation);
}

QList<Seed> kinds(int width, int height, quint32 seed)
{
    const QImage picture = TestSupport::makeTestImage(width, height, seed);
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(qRgb(200, 120, 40));
    // Starts from default Options, so a seed differs from the baseline 4:2:0 one only in the
    // fields its lambda sets.
    auto with = [](auto change) {
        Options o;
        change(o);
        return o;
    };
    using C = ColourSpace;
    return {
            {QStringLiteral("baseline 4:2:0"), encode(picture, {})},
            {QStringLiteral("optimised"), encode(picture, with([](Options &o) { o.optimise = true; }))},
            {QStringLiteral("4:4:4"),
             encode(picture, with([](Options &o) { o.hSampling = o.vSampling = 1; }))},
            {QStringLiteral("4:2:2"), encode(picture, with([](Options &o) { o.vSampling = 1; }))},
            {QStringLiteral("4:4:0"), encode(picture, with([](Options &o) { o.hSampling = 1; }))},
            {QStringLiteral("4:1:1"), encode(picture, with([](Options &o) {
                                                 o.hSampling = 4;
                                                 o.vSampling = 1;
                                             }))},
            {QStringLiteral("progressive"), encode(picture, with([](Options &o) { o.progressive = true; }))},
            {QStringLiteral("progressive grey"), encode(picture, with([](Options &o) {
                                                            o.progressive = true;
                                                            o.space = C::Grey;
                                                        }))},
            {QStringLiteral("grey"), encode(picture, with([](Options &o) { o.space = C::Grey; }))},
            {QStringLiteral("restart intervals"),
             encode(picture, with([](Options &o) { o.restartRows = 1; }))},
            {QStringLiteral("progressive with restarts"), encode(picture, with([](Options &o) {
                                                                     o.progressive = true;
                                                                     o.restartRows = 1;
                                                                 }))},
            {QStringLiteral("arithmetic"), encode(picture, with([](Options &o) { o.arithmetic = true; }))},
            {QStringLiteral("arithmetic progressive"), encode(picture, with([](Options &o) {
                                                                  o.arithmetic = true;
                                                                  o.progressive = true;
                                                              }))},
            {QStringLiteral("RGB"), encode(picture, with([](Options &o) {
                                               // In an RGB file, 2 x 2 for the first component
                                               // would store green and blue at half the resolution
                                               // of red.
                                               o.space = C::Rgb;
                                               o.hSampling = o.vSampling = 1;
                                           }))},
            {QStringLiteral("CMYK (Adobe)"), encode(picture, with([](Options &o) {
                                                        o.space = C::Cmyk;
                                                        o.hSampling = o.vSampling = 1;
                                                    }))},
            {QStringLiteral("YCCK (Adobe)"), encode(picture, with([](Options &o) { o.space = C::Ycck; }))},
            {QStringLiteral("EXIF orientation 6"),
             encode(picture, with([](Options &o) { o.exifOrientation = 6; }))},
            {QStringLiteral("1 x 1"), encode(dot, {})},
    };
}

QByteArray manyScans(int width, int height, int scans)
{
    // DC, then every AC coefficient at full precision: two scans.
    static const jpeg_scan_info script[2] = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}, {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
    // A script that separates DC from AC makes the file progressive, for which libjpeg computes
    // Huffman tables per scan. The AC scan therefore has its own table in front of it, which the
    // cut below relies on.
    const QByteArray two = compress(
            width, height, 1, JCS_GRAYSCALE,
            [](jpeg_compress_struct &cinfo) {
                // cinfo keeps only the pointer and reads the script after this lambda has
                // returned, hence the static array.
                cinfo.scan_info = script;
                cinfo.num_scans = 2;
            },
            [](int, QByteArray &row) { row.fill(char(90)); });

    // The AC scan with its own Huffman table, from that table to the end-of-image marker.
    const int firstScan = segment(two, 0xda);
    // Entropy-coded data has a zero after every ff byte, so ff c4 behind the first scan can only
    // be a real table marker.
    const int acTable = two.indexOf(QByteArray("\xff\xc4", 2), firstScan);
    if (firstScan < 0 || acTable < 0)
        return QByteArray();
    // The last two bytes, the end-of-image marker, are left off here and put back once after the
    // copies.
    const QByteArray acScan = two.mid(acTable, two.size() - 2 - acTable);
    QByteArray many = two.left(acTable);
    many.reserve(acTable + acScan.size() * (scans - 1) + 2);
    // Counting starts at 1 because the DC scan is already in: scans = 100 appends 99 AC scans,
    // scans = 2 gives the encoder's own file back.
    for (int i = 1; i < scans; ++i)
        many += acScan;
    many += QByteArray("\xff\xd9", 2);
    return many;
}

// Walks from header to header by their length fields, so marker bytes inside a segment's contents
// are not mistaken for a segment.
int segment(const QByteArray &jpeg, unsigned char marker)
{
    int at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg.at(at)) == 0xff) {
        const uchar m = uchar(jpeg.at(at + 1));
        // Compared before the stop at the scan header, so that 0xda itself can be searched for.
        if (m == marker)
            return at;
        if (m == 0xda)
            return -1;
        // The big-endian length counts its own two bytes but not the marker's: 00 10 moves on by 2
        // + 16 = 18.
        at += 2 + (uchar(jpeg.at(at + 2)) << 8 | uchar(jpeg.at(at + 3)));
    }
    return -1;
}

} // namespace JpegSeeds

namespace JpegSeeds {

QByteArray badHuffmanCode(const QByteArray &sequential, int ones)
{
    const int sos = segment(sequential, 0xda);
    if (sos < 0)
        return QByteArray();
    // Offset of the first entropy-coded byte, just behind the scan header.
    const int data = sos + 2 + (uchar(sequential.at(sos + 2)) << 8 | uchar(sequential.at(sos + 3)));
    QByteArray stuffed;
    // ff 00 is read as one data byte of eight one bits; JPEG tables leave the code of all ones
    // unassigned.
    for (int i = 0; i < ones; ++i)
        stuffed += QByteArray("\xff\x00", 2);
    // If data is 623, room is 3273: 623 + 4 + 3273 = 3900. Headers beyond 3896 bytes leave no
    // room, and the result is empty.
    const int room = 3900 - data - 4; // the comment's own bytes, after its marker and length
    if (room < 0)
        return QByteArray();
    QByteArray comment("\xff\xfe", 2);
    // High byte first, and the length includes itself: a room of 3273 is written as 3275, 0c cb.
    comment += char((room + 2) >> 8);
    comment += char((room + 2) & 0xff);
    comment += QByteArray(room, ' ');
    // The comment goes directly behind the start-of-image marker, the headers follow unchanged,
    // and the stuffed bytes replace the original scan data.
    return sequential.left(2) + comment + sequential.mid(2, data - 2) + stuffed + QByteArray("\xff\xd9", 2)
            + QByteArray(8192, '\0');
}

Djpeg djpeg(const QString &jpeg, const QStringList &options)
{
    Djpeg result;
    // The directory goes away on return, so the output has to be read before that.
    QTemporaryDir dir;
    if (!dir.isValid())
        return result;
    const QString output = dir.filePath(QStringLiteral("out.pnm"));
    QProcess process;
    process.start(QStringLiteral("djpeg"),
                  QStringList(options) << QStringLiteral("-outfile") << output << jpeg);
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        // Waiting after the kill makes sure the process is gone before its output directory is
        // removed. If djpeg could not be started, both calls have nothing to do.
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash leaves ran false, though the messages and any output are still collected.
    result.ran = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    const QStringList lines = QString::fromLatin1(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // -memsrc reports the file's size, which is no warning.
        if (!line.isEmpty() && !line.startsWith(QLatin1String("Compressed size")))
            result.said.append(line);
    }
    result.image = readPnm(output);
    return result;
}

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
        // djpeg's "P5\n640 480\n255\n" takes three turns and yields four fields; at then stands at
        // 15, the first raster byte.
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
    // The raster has to match the header exactly. The product is taken in 64 bits, and the test
    // comes before the image is allocated, so a header claiming a huge size is refused without
    // asking for its memory.
    if (width <= 0 || height <= 0 || qint64(bytes.size() - at) != qint64(width) * height * depth)
        return QImage();
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // Copied row by row because QImage pads its lines to four bytes: five RGB pixels take 15 bytes
    // in the file and 16 in the image.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + at + qint64(y) * width * depth,
                    size_t(width) * depth);
    return image;
}

} // namespace JpegSeeds
