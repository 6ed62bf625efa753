#include "workspace/pictures/JpegDecoder.h"

#include "workspace/pictures/PageFaulter.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h: the message codes by which the callbacks tell one warning from another.
#include <jerror.h>

namespace {

constexpr int kRecordedMessages = 8;

struct RecordedMessage
{
    int code;
    decltype(jpeg_error_mgr::msg_parm) parm;
};

// Why libjpeg's call did not return: a fatal error, a warning that refuses the file, or a scan
// beyond the bound.
enum class Stop { None, Error, Warning, TooManyScans };

// libjpeg's error manager with the state the callbacks keep. Plain data only: the callbacks jump
// out of libjpeg with longjmp, which must skip no destructor.
struct ErrorManager
{
    jpeg_error_mgr pub; // first, so the pointer libjpeg hands back is a pointer to the whole
    std::jmp_buf jump;
    Stop stop;
    int stopCode;
    int scans;
    int maxScans;
    RecordedMessage recorded[kRecordedMessages];
    int recordedCount;
};

ErrorManager *errorsOf(j_common_ptr cinfo)
{
    return reinterpret_cast<ErrorManager *>(cinfo->err);
}

void record(ErrorManager *e)
{
    if (e->recordedCount < kRecordedMessages) {
        RecordedMessage &r = e->recorded[e->recordedCount++];
        r.code = e->pub.msg_code;
        std::memcpy(&r.parm, &e->pub.msg_parm, sizeof r.parm);
    }
}

[[noreturn]] void stopDecoding(ErrorManager *e, Stop why)
{
    e->stop = why;
    e->stopCode = e->pub.msg_code;
    std::longjmp(e->jump, 1);
}

void errorExit(j_common_ptr cinfo)
{
    ErrorManager *e = errorsOf(cinfo);
    record(e);
    stopDecoding(e, Stop::Error);
}

// libjpeg-turbo decodes a sequential scan on a fast path whenever at least 512 bytes for each block
// of an MCU lie in its buffer, and that path puts zeros in for a bad Huffman code without a word.
// Handing it the data in windows shorter than that keeps every MCU on the path that warns; a fill
// call every 511 bytes costs nothing against the decoding.
constexpr size_t kWindow = 511;
// Read from the file in steps of this much, so that no more than one of them lies past the end of
// the image data.
constexpr qint64 kChunk = 256 * 1024;

// libjpeg's source manager over either bytes in memory or a device read a chunk at a time. Plain
// data only, for the same reason as the error manager.
struct Source
{
    jpeg_source_mgr pub; // first, so the pointer libjpeg hands back is a pointer to the whole
    QIODevice *device; // null when the bytes are all in memory
    const unsigned char *bytes; // the chunk in hand (or all the bytes), bytesSize long
    size_t bytesSize;
    size_t cursor; // where the next window begins within bytes
    qint64 bytesAt; // the device position of bytes[0]
    unsigned char *chunk; // the device's chunk buffer, kChunk long
    bool seekFailed;
};

Source *sourceOf(j_decompress_ptr cinfo)
{
    return reinterpret_cast<Source *>(cinfo->src);
}

// The next chunk from the device, from the device position at on; false at its end.
bool readChunk(Source *s, qint64 at)
{
    if (!s->device || s->seekFailed)
        return false;
    if (s->device->pos() != at && !s->device->seek(at)) {
        s->seekFailed = true;
        return false;
    }
    const qint64 n = s->device->read(reinterpret_cast<char *>(s->chunk), kChunk);
    if (n <= 0)
        return false;
    s->bytes = s->chunk;
    s->bytesSize = size_t(n);
    s->bytesAt = at;
    s->cursor = 0;
    return true;
}

void initSource(j_decompress_ptr) { }

// libjpeg asks for more only when it has used the whole window; the next one begins where that one
// ended. At the end of the data it suspends, and the call that needed the bytes returns short.
boolean fillInput(j_decompress_ptr cinfo)
{
    Source *s = sourceOf(cinfo);
    if (s->cursor >= s->bytesSize && !readChunk(s, s->bytesAt + qint64(s->bytesSize)))
        return FALSE;
    const size_t n = std::min(kWindow, s->bytesSize - s->cursor);
    s->pub.next_input_byte = s->bytes + s->cursor;
    s->pub.bytes_in_buffer = n;
    s->cursor += n;
    return TRUE;
}

// Segments libjpeg does not keep (an application marker's thumbnail, say) are passed over, on the
// device by a seek, never read.
void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    Source *s = sourceOf(cinfo);
    jpeg_source_mgr *src = &s->pub;
    if (size_t(count) <= src->bytes_in_buffer) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= size_t(count);
        return;
    }
    const size_t beyond = size_t(count) - src->bytes_in_buffer;
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    if (beyond <= s->bytesSize - s->cursor) {
        s->cursor += beyond;
        return;
    }
    // Past the chunk: the next fill reads from the device position after the skip.
    const qint64 target = s->bytesAt + qint64(s->cursor) + qint64(beyond);
    s->bytesAt = s->device ? target - qint64(s->bytesSize) : s->bytesAt;
    s->cursor = s->bytesSize;
}

// The byte at a position of the data, from the chunk in hand or read again from the device;
// -1 where there is none.
int byteAt(Source *s, qint64 at)
{
    if (at >= s->bytesAt && at < s->bytesAt + qint64(s->bytesSize))
        return s->bytes[at - s->bytesAt];
    char c = 0;
    if (!s->device || at < 0 || !s->device->seek(at) || !s->device->getChar(&c))
        return -1;
    return uchar(c);
}

// Whether the count bytes of an extraneous-data warning, skipped before a marker, are all zero.
// libjpeg's position at the warning is just past them, or, if it asked for a window since, in the
// fill bytes (0xff) between them and the marker, or at the marker: the fill bytes are stepped
// back over (a skipped byte is never 0xff, a skipped ff 00 ends in its zero).
bool skippedBytesAreZero(Source *s, size_t count)
{
    qint64 end = s->bytesAt + qint64(s->pub.next_input_byte - s->bytes);
    while (byteAt(s, end - 1) == 0xff)
        --end;
    qint64 at = end - qint64(count);
    if (at < 0)
        return false;
    // In the chunk in hand, or read again in steps of a small buffer of its own, so that the
    // window libjpeg is reading stays where it is; the next chunk is read from where it belongs.
    if (at >= s->bytesAt)
        return std::all_of(s->bytes + (at - s->bytesAt), s->bytes + (end - s->bytesAt),
                           [](unsigned char b) { return b == 0; });
    if (!s->device || !s->device->seek(at))
        return false;
    char step[4096];
    while (at < end) {
        const qint64 n = s->device->read(step, std::min<qint64>(sizeof step, end - at));
        if (n <= 0 || !std::all_of(step, step + n, [](char b) { return b == 0; }))
            return false;
        at += n;
    }
    return true;
}

// Every warning and trace message comes here, not only the first (libjpeg's own handler passes on
// only the first warning and counts the rest).
void emitMessage(j_common_ptr cinfo, int level)
{
    ErrorManager *e = errorsOf(cinfo);
    const int code = e->pub.msg_code;
    if (level < 0) {
        record(e);
        switch (code) {
        case JWRN_EXTRANEOUS_DATA:
            // Bytes skipped between header segments lose nothing. Once a scan has begun they are
            // entropy-coded data the decoder could not use, which it cannot tell from padding;
            // but zeros before the end marker, after the last scan, are padding as writers leave it.
            if (e->scans == 0)
                return;
            if (e->pub.msg_parm.i[1] == JPEG_EOI
                && skippedBytesAreZero(sourceOf(reinterpret_cast<j_decompress_ptr>(cinfo)),
                                       size_t(e->pub.msg_parm.i[0])))
                return;
            break;
        case JWRN_JFIF_MAJOR: // a later JFIF revision: its density is read all the same
        case JWRN_ADOBE_XFORM: // an unknown Adobe transform is taken as YCbCr (YCCK for four inks)
            return;
        default:
            break;
        }
        stopDecoding(e, Stop::Warning);
    }
    if (code == JTRC_SOS && ++e->scans > e->maxScans)
        stopDecoding(e, Stop::TooManyScans);
}

void outputMessage(j_common_ptr) { }

void termSource(j_decompress_ptr) { }

bool isMemoryError(int code)
{
    // JERR_NO_BACKING_STORE: the whole-image buffers would exceed max_memory_to_use.
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_TFILE_CREATE
            || code == JERR_TFILE_READ || code == JERR_TFILE_SEEK || code == JERR_TFILE_WRITE;
}

} // namespace

class JpegDecoderPrivate
{
public:
    JpegDecoderPrivate(QIODevice *input, const unsigned char *bytes, size_t byteCount, qint64 pixelBound,
                       qint64 memoryBound)
        : device(input)
        , data(bytes)
        , size(byteCount)
        , maxPixels(pixelBound)
        , maxMemory(memoryBound)
    {
        std::memset(&errors, 0, sizeof errors);
        std::memset(&source, 0, sizeof source);
        std::memset(&cinfo, 0, sizeof cinfo);
    }
    ~JpegDecoderPrivate() { jpeg_destroy_decompress(&cinfo); }

    // Runs one libjpeg call. A fatal error or a refusal in the callbacks jumps back here; between
    // this frame and the jump lie only libjpeg's frames and the step's, which own nothing.
    bool guarded(void (*step)(JpegDecoderPrivate *))
    {
        if (setjmp(errors.jump))
            return false;
        step(this);
        return true;
    }

    JpegDecoder::Outcome stoppedOutcome(bool inHeader) const
    {
        switch (errors.stop) {
        case Stop::TooManyScans:
            return JpegDecoder::Outcome::TooManyScans;
        case Stop::Warning:
            return JpegDecoder::Outcome::Damaged;
        case Stop::Error:
        case Stop::None:
            break;
        }
        if (isMemoryError(errors.stopCode))
            return JpegDecoder::Outcome::OutOfMemory;
        return inHeader ? JpegDecoder::Outcome::NoHeader : JpegDecoder::Outcome::Damaged;
    }

    QStringList messages()
    {
        QStringList texts;
        char text[JMSG_LENGTH_MAX];
        for (int i = 0; i < errors.recordedCount; ++i) {
            errors.pub.msg_code = errors.recorded[i].code;
            std::memcpy(&errors.pub.msg_parm, &errors.recorded[i].parm, sizeof errors.pub.msg_parm);
            errors.pub.format_message(reinterpret_cast<j_common_ptr>(&cinfo), text);
            texts.append(QString::fromLatin1(text));
        }
        return texts;
    }

    QIODevice *device; // null when the bytes are in memory
    const unsigned char *data;
    size_t size;
    std::unique_ptr<unsigned char[]> chunk; // the device's chunk buffer
    qint64 maxPixels;
    qint64 maxMemory;

    ErrorManager errors;
    Source source;
    jpeg_decompress_struct cinfo;

    // What the steps hand back; set inside guarded(), read after it returned.
    int headerStatus = 0;
    boolean started = FALSE;
    boolean finished = FALSE;
    JSAMPARRAY rowTarget = nullptr;
    JDIMENSION rowsWanted = 0;
    JDIMENSION rowsRead = 0;
};

bool JpegDecoder::isJpeg(const QByteArray &firstBytes)
{
    return firstBytes.size() >= 2 && uchar(firstBytes.at(0)) == 0xff && uchar(firstBytes.at(1)) == 0xd8;
}

JpegDecoder::JpegDecoder(const unsigned char *data, size_t size, qint64 maxPixels, qint64 maxDecoderMemory)
    : d(std::make_unique<JpegDecoderPrivate>(nullptr, data, size, maxPixels, maxDecoderMemory))
{
}

JpegDecoder::JpegDecoder(QIODevice *device, qint64 maxPixels, qint64 maxDecoderMemory)
    : d(std::make_unique<JpegDecoderPrivate>(device, nullptr, 0, maxPixels, maxDecoderMemory))
{
}

JpegDecoder::~JpegDecoder() = default;

namespace {

// The bytes a scan count walks over: all in memory, or read from a device a chunk at a time into a
// buffer of its own, so that the decoder's window stays as it is.
class ScanWalk
{
public:
    ScanWalk(const unsigned char *data, size_t size)
        : m_bytes(data)
        , m_size(size)
    {
    }
    ScanWalk(QIODevice *device, unsigned char *buffer)
        : m_device(device)
        , m_buffer(buffer)
    {
    }

    // The bytes in hand from position at on, and how many; none at the end.
    size_t span(qint64 at, const unsigned char **bytes)
    {
        if (at < m_at || at >= m_at + qint64(m_size)) {
            if (!m_device || !m_device->seek(at))
                return 0;
            const qint64 n = m_device->read(reinterpret_cast<char *>(m_buffer), kChunk);
            m_at = at;
            m_size = n > 0 ? size_t(n) : 0;
            m_bytes = m_buffer;
            if (n <= 0)
                return 0;
        }
        *bytes = m_bytes + (at - m_at);
        return m_size - size_t(at - m_at);
    }

    int byteAt(qint64 at)
    {
        const unsigned char *b = nullptr;
        return span(at, &b) ? int(*b) : -1;
    }

private:
    QIODevice *m_device = nullptr;
    unsigned char *m_buffer = nullptr;
    const unsigned char *m_bytes = nullptr;
    size_t m_size = 0;
    qint64 m_at = 0;
};

int countScansIn(ScanWalk &walk, int limit)
{
    // The walk takes markers as libjpeg does: 0xff followed by anything but a fill byte, a stuffed
    // zero or a restart marker; everything between them (entropy-coded data, stray bytes) is skipped.
    int scans = 0;
    qint64 at = 2;
    while (scans <= limit) {
        const unsigned char *bytes = nullptr;
        const size_t n = walk.span(at, &bytes);
        if (n == 0)
            break;
        const void *next = std::memchr(bytes, 0xff, n);
        if (!next) {
            at += qint64(n);
            continue;
        }
        at += static_cast<const unsigned char *>(next) - bytes;
        const int marker = walk.byteAt(at + 1);
        if (marker < 0)
            break;
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        const int high = walk.byteAt(at + 2);
        const int low = walk.byteAt(at + 3);
        if (marker == 0xd9 || low < 0)
            break;
        if (marker == 0xda)
            ++scans;
        at += 2 + (high << 8 | low);
    }
    return scans;
}

} // namespace

int JpegDecoder::countScans(const unsigned char *data, size_t size, int limit)
{
    ScanWalk walk(data, size);
    return countScansIn(walk, limit);
}

JpegDecoder::Result JpegDecoder::decode()
{
    Result result;
    auto finish = [this, &result](Outcome outcome) {
        result.outcome = outcome;
        result.messages = d->messages();
        return result;
    };

    ErrorManager &errors = d->errors;
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    errors.pub.emit_message = emitMessage;
    errors.pub.output_message = outputMessage;
    errors.maxScans = maxScans;
    jpeg_decompress_struct &cinfo = d->cinfo;
    cinfo.err = &errors.pub;
    if (!d->guarded([](JpegDecoderPrivate *p) { jpeg_create_decompress(&p->cinfo); }))
        return finish(Outcome::OutOfMemory);
    cinfo.mem->max_memory_to_use = long(d->maxMemory);

    Source &source = d->source;
    source.device = d->device;
    if (d->device) {
        d->chunk.reset(new (std::nothrow) unsigned char[size_t(kChunk)]);
        if (!d->chunk)
            return finish(Outcome::OutOfMemory);
        source.chunk = d->chunk.get();
    } else {
        source.bytes = d->data;
        source.bytesSize = d->size;
    }
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInput;
    source.pub.skip_input_data = skipInput;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    cinfo.src = &source.pub;

    if (!d->guarded([](JpegDecoderPrivate *p) { p->headerStatus = jpeg_read_header(&p->cinfo, TRUE); }))
        return finish(d->stoppedOutcome(true));
    if (d->headerStatus != JPEG_HEADER_OK)
        return finish(Outcome::NoHeader);
    result.size = QSize(int(cinfo.image_width), int(cinfo.image_height));
    if (result.size.isEmpty())
        return finish(Outcome::NoHeader);
    if (qint64(cinfo.image_width) * qint64(cinfo.image_height) > d->maxPixels)
        return finish(Outcome::TooLarge);
    // libjpeg would decode every scan before it counts past the bound; the walk refuses at once.
    if (jpeg_has_multiple_scans(&cinfo)) {
        int scans = 0;
        if (d->device) {
            const std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size_t(kChunk)]);
            if (!buffer)
                return finish(Outcome::OutOfMemory);
            ScanWalk walk(d->device, buffer.get());
            scans = countScansIn(walk, maxScans);
        } else {
            scans = countScans(d->data, d->size, maxScans);
        }
        if (scans > maxScans)
            return finish(Outcome::TooManyScans);
    }

    // The layout Qt's reader gives: one byte of grey, or 0xffRRGGBB words, which libjpeg writes
    // itself for colour; CMYK is decoded into the same words and mixed in place.
    if (!d->guarded([](JpegDecoderPrivate *p) { jpeg_calc_output_dimensions(&p->cinfo); }))
        return finish(d->stoppedOutcome(false));
    QImage::Format format = QImage::Format_Invalid;
    bool cmyk = false;
    if (cinfo.output_components == 1 && cinfo.out_color_space == JCS_GRAYSCALE) {
        format = QImage::Format_Grayscale8;
    } else if (cinfo.output_components == 3 && cinfo.out_color_space == JCS_RGB) {
        format = QImage::Format_RGB32;
        cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    } else if (cinfo.output_components == 4 && cinfo.out_color_space == JCS_CMYK) {
        format = QImage::Format_RGB32;
        cmyk = true;
    } else {
        return finish(Outcome::Unsupported);
    }

    const int width = result.size.width();
    const int height = result.size.height();
    // Declared before the faulter, so that the thread has stopped before the pixels are freed.
    QImage image(width, height, format);
    if (image.isNull())
        return finish(Outcome::OutOfMemory);
    std::vector<JSAMPROW> rows;
    try {
        rows.resize(size_t(height));
    } catch (const std::bad_alloc &) {
        return finish(Outcome::OutOfMemory);
    }
    uchar *const pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = pixels + y * stride;

    if (!d->guarded([](JpegDecoderPrivate *p) { p->started = jpeg_start_decompress(&p->cinfo); }))
        return finish(d->stoppedOutcome(false));
    if (!d->started) // a file of several scans ended before its last one
        return finish(Outcome::Damaged);
    if (cinfo.output_width != JDIMENSION(width) || cinfo.output_height != JDIMENSION(height))
        return finish(Outcome::Unsupported);
    // Started only now, before the first row is written: libjpeg allocates its working memory in
    // jpeg_start_decompress, and on a thread's fresh heap each growth takes the address space's
    // lock for writing and waited behind the faulter's steps, up to 25 ms in all. Stopped and
    // joined on every way out of this function; the jumps out of libjpeg land in guarded(), below
    // this frame, and skip nothing of it.
    const PageFaulter faulter(pixels, size_t(image.sizeInBytes()));

    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        d->rowTarget = rows.data() + first;
        d->rowsWanted = cinfo.output_height - first;
        if (!d->guarded([](JpegDecoderPrivate *p) {
                p->rowsRead = jpeg_read_scanlines(&p->cinfo, p->rowTarget, p->rowsWanted);
            }))
            return finish(d->stoppedOutcome(false));
        if (d->rowsRead == 0) // the data ended before the last scan line
            return finish(Outcome::Damaged);
        if (cmyk) {
            // Qt's mix of Adobe's inverted samples: each ink times the black channel.
            for (JDIMENSION y = first; y < first + d->rowsRead; ++y) {
                uchar *p = rows[y];
                QRgb *out = reinterpret_cast<QRgb *>(p);
                for (int x = 0; x < width; ++x, p += 4) {
                    const int k = p[3];
                    out[x] = qRgb(k * p[0] / 255, k * p[1] / 255, k * p[2] / 255);
                }
            }
        }
    }
    if (!d->guarded([](JpegDecoderPrivate *p) { p->finished = jpeg_finish_decompress(&p->cinfo); }))
        return finish(d->stoppedOutcome(false));
    if (!d->finished) // cut before its end-of-image marker
        return finish(Outcome::Damaged);

    if (cinfo.density_unit == 1) {
        image.setDotsPerMeterX(int(100. * cinfo.X_density / 2.54));
        image.setDotsPerMeterY(int(100. * cinfo.Y_density / 2.54));
    } else if (cinfo.density_unit == 2) {
        image.setDotsPerMeterX(int(100. * cinfo.X_density));
        image.setDotsPerMeterY(int(100. * cinfo.Y_density));
    }
    result.image = std::move(image);
    return finish(Outcome::Decoded);
}
