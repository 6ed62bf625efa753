#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct jpeg_compress_struct;

// JPEG files of every kind the reader meets, written with libjpeg's own encoder so that each
// option (sampling, progression, arithmetic coding, colour space, restart markers, markers) is
// exactly the one asked for.
namespace JpegSeeds {

enum class ColourSpace { YCbCr, Grey, Rgb, Cmyk, Ycck };

// How CMYK and YCCK carry the image's colours in Adobe's inverted samples: the black channel taken
// from the blue one so that it varies, or the colour in the first three with no black at all
// (which decodes back to the same colour).
enum class Inks { BlackFromBlue, NoBlack };

struct Options
{
    int quality = 90;
    ColourSpace space = ColourSpace::YCbCr;
    int hSampling = 2; // of the first component; the others are 1 x 1
    int vSampling = 2;
    bool optimise = false;
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0; // a restart marker every this many MCU rows
    int exifOrientation = 0; // an Exif APP1 segment with this orientation tag, when not 0
    Inks inks = Inks::BlackFromBlue;
    bool adobeMarker = false; // an Adobe segment (YCbCr: transform 1) in the JFIF segment's stead
};

// The parameters after jpeg_set_defaults, and one row of samples (width x components bytes) at y.
using Setup = std::function<void(jpeg_compress_struct &)>;
using Fill = std::function<void(int y, QByteArray &row)>;

// Any frame libjpeg writes: width x height pixels of components samples in colourSpace (a
// J_COLOR_SPACE), its defaults changed only by setup (which may be empty).
QByteArray compress(int width, int height, int components, int colourSpace, const Setup &setup,
                    const Fill &fill);

// The image's colours in the given space; CMYK and YCCK store them as Adobe's tools do (inverted,
// their inks as options.inks says).
QByteArray encode(const QImage &image, const Options &options);

struct Seed
{
    QString kind;
    QByteArray bytes;
};

// One file of each kind, of about width x height pixels (odd sizes stay odd), from
// TestSupport::makeTestImage(seed); the 1 x 1 kind is always one pixel.
QList<Seed> kinds(int width, int height, quint32 seed);

// A grey progressive file of the given size whose last AC scan is repeated until it holds scans
// scans in all. Repeating a first-pass AC scan of a flat picture is consistent to libjpeg (no
// warning), so only the bound on scans can refuse it.
QByteArray manyScans(int width, int height, int scans);

// Offset of the first segment with the given marker before the scan data, or -1.
int segment(const QByteArray &jpeg, unsigned char marker);

// A sequential file whose one MCU is entropy-coded data of nothing but one bits, stuffed (ff 00),
// each of its blocks' first code a bad one, then 8 KB after its end marker. The data begins at
// offset 3900 (a comment segment makes room), where djpeg's 4096-byte file buffer holds too little
// for libjpeg-turbo's fast path, which takes the bad codes for zeros without a word; with the whole
// file at hand (djpeg -memsrc) that path is taken. ones is the count of stuffed bytes: as many as
// the fast path reads for the MCU, so that none is left over to warn about.
QByteArray badHuffmanCode(const QByteArray &sequential, int ones);

struct Djpeg
{
    bool ran = false; // started and finished within its minute
    int exitCode = -1; // 0 clean, 2 after warnings, 1 after an error
    QStringList said; // its warnings and errors, one a line
    QImage image; // its output: Grayscale8 or RGB888, null when it wrote none
};

// djpeg of the file (with options before it), its output read back.
Djpeg djpeg(const QString &jpeg, const QStringList &options = {});

// A binary PGM or PPM as djpeg writes it. Qt's PNM reader takes no side longer than 32767 pixels,
// which mutated headers often claim.
QImage readPnm(const QString &path);

} // namespace JpegSeeds
