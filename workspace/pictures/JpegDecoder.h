#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <cstddef>
#include <memory>

class JpegDecoderPrivate;
class QIODevice;

// Decodes one JPEG, held in memory or read from a device as far as its end marker, through
// libjpeg, straight into the image the workspace shows, and judges damage by the decoder's own
// message codes, never by its texts or by logging: a warning that can lose data (a bad Huffman
// code among them, on whichever of libjpeg-turbo's paths), data that ends before the last scan
// line or scan, and errors all refuse. Warnings that lose nothing load: stray bytes between header
// segments before the first scan, zeros before the end marker, an unknown JFIF revision or Adobe
// transform (taken as libjpeg and djpeg take it). The pixels are those Qt's own JPEG reader gives
// (RGB32 for colour and CMYK, Grayscale8 for grey, no EXIF rotation), so a picture looks the same
// whichever reader made it.
class JpegDecoder
{
public:
    enum class Outcome {
        Decoded,
        NoHeader, // the header is cut short or is not one libjpeg can read (8-bit, a valid size)
        Unsupported, // a frame that is neither grey, colour nor CMYK (2 or 5+ components)
        Damaged, // a warning that can lose data, an error in the data, or the data ended early
        TooManyScans, // more than maxScans scans: decoding them would hold the window
        TooLarge, // the header claims more than the pixel bound
        OutOfMemory, // the image, or the decoder's own memory within its bound, was not to be had
    };

    struct Result
    {
        QImage image; // null unless outcome is Decoded
        Outcome outcome = Outcome::NoHeader;
        QSize size; // from the header, once it was read
        QStringList messages; // the decoder's warnings and error in its own words, for diagnosis only
    };

    static constexpr int maxScans = 1000;
    // Files longer than this are not read at all: 4 GiB, twice the largest JPEG libjpeg-turbo
    // reckons it may write for the largest image the workspace holds (two bytes a sample, four
    // samples a pixel, 250 megapixels), and some hundred times the longest radiograph.
    static constexpr qint64 maxFileBytes = 4LL << 30;

    // A JPEG begins with its start-of-image marker; anything else goes to other readers.
    static bool isJpeg(const QByteArray &firstBytes);

    // data must outlive the decoder. maxDecoderMemory bounds libjpeg's own allocations (the
    // whole-image coefficient buffers of progressive files), beyond the image itself.
    JpegDecoder(const unsigned char *data, size_t size, qint64 maxPixels, qint64 maxDecoderMemory);
    // Reads from the device's start, a chunk at a time, no further than the image data needs (a
    // chunk at most past the end marker); segments it does not keep are passed over by seeking.
    // device must outlive the decoder.
    JpegDecoder(QIODevice *device, qint64 maxPixels, qint64 maxDecoderMemory);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder &) = delete;
    JpegDecoder &operator=(const JpegDecoder &) = delete;

    Result decode();

    // Start-of-scan markers in the stream, counted by walking its segments without decoding;
    // stops counting once past limit.
    static int countScans(const unsigned char *data, size_t size, int limit);

private:
    std::unique_ptr<JpegDecoderPrivate> d;
};
