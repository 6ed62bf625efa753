#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <cstddef>
#include <memory>

class JpegDecoderPrivate;

// Decodes one JPEG held in memory through libjpeg, straight into the image the workspace shows,
// and judges damage by the decoder's own message codes, never by its texts or by logging: a
// warning that can lose data, data that ends before the last scan line or scan, and errors all
// refuse; stray bytes between header segments before the first scan lose nothing and load.
// The pixels are those Qt's own JPEG reader gives (RGB32 for colour and CMYK, Grayscale8 for
// grey, no EXIF rotation), so a picture looks the same whichever reader made it.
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

    // A JPEG begins with its start-of-image marker; anything else goes to other readers.
    static bool isJpeg(const QByteArray &firstBytes);

    // data must outlive the decoder. maxDecoderMemory bounds libjpeg's own allocations (the
    // whole-image coefficient buffers of progressive files), beyond the image itself.
    JpegDecoder(const unsigned char *data, size_t size, qint64 maxPixels, qint64 maxDecoderMemory);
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
