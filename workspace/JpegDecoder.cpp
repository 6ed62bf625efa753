#include "JpegDecoder.h"

#include "PageFaulter.h"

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

// Every warning and trace message comes here, not only the first (libjpeg's own handler passes on
// only the first warning and counts the rest).
void emitMessage(j_common_ptr cinfo, int level)
{
    ErrorManager *e = errorsOf(cinfo);
    const int code = e->pub.msg_code;
    if (level < 0) {
        record(e);
        // Bytes skipped between header segments lose nothing. Once a scan has begun they are
        // entropy-coded data the decoder could not use, which it cannot tell from padding.
        if (code == JWRN_EXTRANEOUS_DATA && e->scans == 0)
            return;
        stopDecoding(e, Stop::Warning);
    }
    if (code == JTRC_SOS && ++e->scans > e->maxScans)
        stopDecoding(e, Stop::TooManyScans);
}

void outputMessage(j_common_ptr) { }

void initSource(j_decompress_ptr) { }

// Every byte of the file was handed over at the start, so a request for more is the end of the
// data: libjpeg suspends, and the call that needed the bytes returns short.
boolean fillInput(j_decompress_ptr)
{
    return FALSE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr *src = cinfo->src;
    const size_t n = std::min(size_t(count), src->bytes_in_buffer);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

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
    JpegDecoderPrivate(const unsigned char *bytes, size_t byteCount, qint64 pixelBound, qint64 memoryBound)
        : data(bytes)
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

    const unsigned char *data;
    size_t size;
    qint64 maxPixels;
    qint64 maxMemory;

    ErrorManager errors;
    jpeg_source_mgr source;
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
    : d(std::make_unique<JpegDecoderPrivate>(data, size, maxPixels, maxDecoderMemory))
{
}

JpegDecoder::~JpegDecoder() = default;

int JpegDecoder::countScans(const unsigned char *data, size_t size, int limit)
{
    // The walk takes markers as libjpeg does: 0xff followed by anything but a fill byte, a stuffed
    // zero or a restart marker; everything between them (entropy-coded data, stray bytes) is skipped.
    int scans = 0;
    size_t at = 2;
    while (at + 1 < size && scans <= limit) {
        const void *next = std::memchr(data + at, 0xff, size - at - 1);
        if (!next)
            break;
        at = size_t(static_cast<const unsigned char *>(next) - data);
        const unsigned char marker = data[at + 1];
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        if (marker == 0xd9 || at + 3 >= size)
            break;
        if (marker == 0xda)
            ++scans;
        at += 2 + (size_t(data[at + 2]) << 8 | data[at + 3]);
    }
    return scans;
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

    jpeg_source_mgr &source = d->source;
    source.next_input_byte = d->data;
    source.bytes_in_buffer = d->size;
    source.init_source = initSource;
    source.fill_input_buffer = fillInput;
    source.skip_input_data = skipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = termSource;
    cinfo.src = &source;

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
    if (jpeg_has_multiple_scans(&cinfo) && countScans(d->data, d->size, maxScans) > maxScans)
        return finish(Outcome::TooManyScans);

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
