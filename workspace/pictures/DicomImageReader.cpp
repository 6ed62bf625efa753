#include "workspace/pictures/DicomImageReader.h"

#include "workspace/pictures/DecoderProcess.h"
#include "workspace/pictures/DicomChecks.h"

#include <QFile>
#include <QFileInfo>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/logger.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// What DCMTK logs at WARN and above while one read runs on this thread. DCMTK reports lost or
// invented pixels (premature end, bad Huffman code, RLE data too short, stray bytes) only there,
// so a read that hears anything but a report known to lose no pixel is refused.
struct ReportCollector
{
    QStringList reports;
};
thread_local ReportCollector *activeCollector = nullptr;

class CollectingAppender : public dcmtk::log4cplus::Appender
{
public:
    CollectingAppender() { setName("tarnwick"); }
    ~CollectingAppender() override { destructorImpl(); }
    void close() override { closed = true; }

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent &event) override
    {
        if (activeCollector && event.getLogLevel() >= dcmtk::log4cplus::WARN_LOG_LEVEL)
            activeCollector->reports << QString::fromLatin1(event.getLoggerName().c_str())
                            + QLatin1String(": ") + QString::fromLatin1(event.getMessage().c_str()).trimmed();
    }
};

// Collects DCMTK's reports on this thread for as long as it lives.
class CollectReports
{
public:
    explicit CollectReports(ReportCollector *collector)
        : previous(activeCollector)
    {
        activeCollector = collector;
    }
    ~CollectReports() { activeCollector = previous; }
    CollectReports(const CollectReports &) = delete;
    CollectReports &operator=(const CollectReports &) = delete;

private:
    ReportCollector *previous;
};

} // namespace

// Reports that lose no pixel: how the file was written, not what it holds. DCMTK reads past
// them and the pixels are whole.
bool DicomImageReader::losesNoPixel(const QString &report)
{
    static const char *const harmless[] = {
            // Elements out of ascending order: DCMTK puts each in its place as it reads.
            "Dataset not in ascending tag order",
            // A second copy of an element: DCMTK keeps the first and drops the other, and what
            // it keeps is checked as any file's is.
            "found twice in one data set or item, ignoring second entry",
            // A frame count of 0 or none: the first frame, the one shown, is there all the same.
            "invalid value for 'NumberOfFrames'",
    };
    for (const char *text : harmless) {
        if (report.contains(QLatin1String(text), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Once per process: DCMTK's reports go to the collector of the thread that reads (and nowhere
// else), the decoders for the compressed transfer syntaxes DCMTK ships are registered, and the
// data dictionary is loaded. A decoding child does it while it waits for its file.
void DicomImageReader::prepareToolkit()
{
    static const bool prepared = [] {
        dcmtk::log4cplus::Logger root = dcmtk::log4cplus::Logger::getRoot();
        root.removeAllAppenders();
        root.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new CollectingAppender));
        root.setLogLevel(dcmtk::log4cplus::WARN_LOG_LEVEL);
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
        dcmDataDict.rdlock();
        dcmDataDict.rdunlock();
        return true;
    }();
    Q_UNUSED(prepared);
}

namespace {

using DicomChecks::firstFragment;
using DicomChecks::frameBytes;
using DicomChecks::isVrCode;
using DicomChecks::jpegFrameSize;
using DicomChecks::little16;
using DicomChecks::nestingWithin;
using DicomChecks::rleHeaderSound;

// Copies the frame's values (as DCMTK holds them after the modality transform) into 16-bit level
// indices: exact while the values span at most 65536 steps, evenly quantised beyond.
template<typename T> void fillLevels(const T *values, QImage *levels, double first, double step)
{
    const int width = levels->width();
    for (int y = 0; y < levels->height(); ++y) {
        auto *line = reinterpret_cast<quint16 *>(levels->scanLine(y));
        const T *row = values + qint64(y) * width;
        for (int x = 0; x < width; ++x)
            line[x] = quint16(std::lround((double(row[x]) - first) / step));
    }
}

bool copyLevels(const DiPixel &inter, QImage *levels, double first, double step)
{
    const void *data = inter.getData();
    if (!data
        || inter.getCount()
                < static_cast<unsigned long>(levels->width()) * static_cast<unsigned long>(levels->height()))
        return false;
    switch (inter.getRepresentation()) {
    case EPR_Uint8:
        fillLevels(static_cast<const Uint8 *>(data), levels, first, step);
        return true;
    case EPR_Sint8:
        fillLevels(static_cast<const Sint8 *>(data), levels, first, step);
        return true;
    case EPR_Uint16:
        fillLevels(static_cast<const Uint16 *>(data), levels, first, step);
        return true;
    case EPR_Sint16:
        fillLevels(static_cast<const Sint16 *>(data), levels, first, step);
        return true;
    case EPR_Uint32:
        fillLevels(static_cast<const Uint32 *>(data), levels, first, step);
        return true;
    case EPR_Sint32:
        fillLevels(static_cast<const Sint32 *>(data), levels, first, step);
        return true;
    }
    return false;
}

// An image in the context's shared memory where it has some, else of its own.
QImage newImage(const DecoderProcess::Context &context, int slot, int width, int height,
                QImage::Format format)
{
    const int depth = format == QImage::Format_Grayscale8 ? 8
            : format == QImage::Format_Grayscale16        ? 16
                                                          : 32;
    const qsizetype bytesPerLine = (qsizetype(width) * depth + 31) / 32 * 4;
    if (context.buffer) {
        if (uchar *memory = context.buffer(slot, size_t(bytesPerLine) * size_t(height)))
            return QImage(memory, width, height, int(bytesPerLine), format);
    }
    return QImage(width, height, format);
}

// Rendered 8-bit grey output into picture: straight into it where its rows are unpadded, else
// through DCMTK's own buffer, row by row.
bool renderGrey(DicomImage *image, QImage *picture)
{
    const int width = picture->width();
    const int height = picture->height();
    const size_t bytes = size_t(width) * size_t(height);
    if (picture->bytesPerLine() == width)
        return image->getOutputDataSize(8) == bytes && image->getOutputData(picture->bits(), bytes, 8, 0);
    const void *rows = image->getOutputData(8, 0);
    if (!rows || image->getOutputDataSize(8) != bytes)
        return false;
    const auto *from = static_cast<const uchar *>(rows);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture->scanLine(y), from + size_t(width) * size_t(y), size_t(width));
    return true;
}

// Rows of rendered 8-bit RGB output (no row padding) into an RGB32 picture, as a pixmap keeps it.
void colourFromRows(const void *rows, QImage *picture)
{
    const int width = picture->width();
    const auto *from = static_cast<const uchar *>(rows);
    for (int y = 0; y < picture->height(); ++y) {
        const uchar *in = from + size_t(width) * 3 * size_t(y);
        auto *line = reinterpret_cast<QRgb *>(picture->scanLine(y));
        for (int x = 0; x < width; ++x, in += 3)
            line[x] = qRgb(in[0], in[1], in[2]);
    }
}

bool isFinite(double value)
{
    return std::isfinite(value);
}

} // namespace

bool DicomImageReader::recognises(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(132);
    if (head.size() == 132 && head.mid(128, 4) == "DICM")
        return true;
    if (head.size() < 8)
        return false;
    const quint16 group = little16(head, 0);
    if (group != 0x0002 && group != 0x0008)
        return false;
    // Explicit VR: a value representation follows the tag. Implicit VR: a 32-bit length that
    // fits in the file.
    if (isVrCode(head, 4))
        return true;
    const quint32 length = quint32(little16(head, 4)) | quint32(little16(head, 6)) << 16;
    return length < quint32(file.size());
}

MedicalImageReader::Result DicomImageReader::readHere(const QString &path,
                                                      const DecoderProcess::Context &context)
{
    using Error = MedicalImageReader::Error;
    prepareToolkit();
    MedicalImageReader::Result result;
    const QString name = QFileInfo(path).fileName();
    ReportCollector collector;
    const CollectReports collecting(&collector);
    // why: the reader's own finding, for diagnosis beside DCMTK's reports.
    auto fail = [&result, &collector](Error error, const QString &message, const char *why = nullptr) {
        result.image = QImage();
        result.details = PictureDetails();
        result.error = error;
        result.message = message;
        result.decoderMessages = collector.reports;
        if (why)
            result.decoderMessages << QStringLiteral("tarnwick: ") + QLatin1String(why);
        return result;
    };
    const QString damaged = tr("医学影像“%1”的 DICOM 数据不完整或已损坏，无法加载！").arg(name);
    const QString undecodable = tr("无法读取医学影像“%1”：图像数据无法解码！").arg(name);
    // Anything DCMTK reported that may have cost a pixel refuses the file.
    auto heardLoss = [&collector]() {
        return std::any_of(collector.reports.cbegin(), collector.reports.cend(),
                           [](const QString &report) { return !DicomImageReader::losesNoPixel(report); });
    };

    // How deep the file's sequences nest, before DCMTK's parser (which recurses once a level)
    // sees it.
    if (!nestingWithin(path, maxNesting))
        return fail(Error::Damaged,
                    tr("医学影像“%1”的 DICOM 数据结构嵌套超过%2层，可能已损坏，无法加载！")
                            .arg(name)
                            .arg(maxNesting),
                    "sequences nested beyond the limit");

    // Values longer than this stay in the file until used: the pixel data is not read before
    // its size has been checked.
    const Uint32 deferAbove = 4096;
    DcmFileFormat file;
    const OFCondition loaded = file.loadFile(OFFilename(QFile::encodeName(path).constData()), EXS_Unknown,
                                             EGL_noChange, deferAbove);
    if (loaded.bad() || heardLoss())
        return fail(Error::Damaged, damaged);
    DcmDataset *dataset = file.getDataset();

    OFString syntaxUid;
    file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, syntaxUid);
    const E_TransferSyntax syntax
            = syntaxUid.empty() ? dataset->getOriginalXfer() : DcmXfer(syntaxUid.c_str()).getXfer();
    const DcmXfer xfer(syntax);
    if (syntax == EXS_Unknown)
        return fail(Error::Unsupported,
                    tr("无法读取医学影像“%1”：不支持该文件的传输语法（未知的传输语法 %2）！")
                            .arg(name, QString::fromLatin1(syntaxUid.c_str())));
    // A known syntax without a decoder is named by its format, as the user knows it.
    if (xfer.isEncapsulated() && !DcmCodecList::canChangeCoding(syntax, EXS_LittleEndianExplicit))
        return fail(Error::Unsupported,
                    tr("无法读取医学影像“%1”：不支持该文件的传输语法（%2）！")
                            .arg(name, QString::fromLatin1(xfer.getXferName())));

    DcmElement *pixelData = nullptr;
    if (dataset->findAndGetElement(DCM_PixelData, pixelData).bad() || !pixelData)
        return fail(Error::Unreadable, tr("无法读取医学影像“%1”：DICOM 文件中没有像素数据！").arg(name));

    OFString photometric;
    dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    const QString interpretation = QString::fromLatin1(photometric.c_str()).trimmed();
    const bool monochrome = interpretation == QLatin1String("MONOCHROME1")
            || interpretation == QLatin1String("MONOCHROME2");
    const bool palette = interpretation == QLatin1String("PALETTE COLOR");
    const bool colour = interpretation == QLatin1String("RGB") || interpretation == QLatin1String("YBR_FULL")
            || interpretation == QLatin1String("YBR_FULL_422")
            || interpretation == QLatin1String("YBR_PARTIAL_422")
            || interpretation == QLatin1String("YBR_PARTIAL_420");
    if (!monochrome && !colour && !palette)
        return fail(Error::Unsupported,
                    tr("无法读取医学影像“%1”：不支持光度解释“%2”！")
                            .arg(name, interpretation.isEmpty() ? tr("（缺失）") : interpretation));

    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 bitsAllocated = 0;
    Uint16 bitsStored = 0;
    Uint16 samples = 1;
    dataset->findAndGetUint16(DCM_Rows, rows);
    dataset->findAndGetUint16(DCM_Columns, columns);
    dataset->findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    dataset->findAndGetUint16(DCM_BitsStored, bitsStored);
    dataset->findAndGetUint16(DCM_SamplesPerPixel, samples);
    if (rows == 0 || columns == 0)
        return fail(Error::Unreadable, tr("无法读取医学影像“%1”：图像尺寸无效或文件头不完整！").arg(name));
    if (qint64(rows) * qint64(columns) > MedicalImageReader::maxPixels)
        return fail(Error::TooLarge,
                    tr("医学影像“%1”过大（%2 × %3 像素），超过%4百万像素的上限，无法加载！")
                            .arg(name)
                            .arg(columns)
                            .arg(rows)
                            .arg(MedicalImageReader::maxPixels / 1000000));
    bool depthOk = false;
    if (monochrome)
        depthOk = bitsStored >= 1 && bitsStored <= 16 && samples == 1;
    else if (palette)
        depthOk = (bitsStored == 8 || bitsStored == 16) && samples == 1;
    else
        depthOk = bitsStored == 8 && samples == 3;
    if (!depthOk || bitsAllocated < bitsStored || bitsAllocated > 16 || bitsAllocated % 8 != 0)
        return fail(Error::Unsupported,
                    tr("无法读取医学影像“%1”：不支持的位深（每样本 %2 位，%3 个样本）！")
                            .arg(name)
                            .arg(bitsStored)
                            .arg(samples));
    // Uncompressed data must hold the first frame whole; DCMTK would pad a short one with zeros.
    if (!xfer.isEncapsulated()) {
        if (pixelData->getLength() < frameBytes(interpretation, rows, columns, samples, bitsAllocated))
            return fail(Error::Damaged, tr("医学影像“%1”的像素数据不完整，无法加载！").arg(name),
                        "uncompressed pixel data shorter than the first frame");
    } else if (syntax == EXS_RLELossless && interpretation.contains(QLatin1String("_42"))) {
        // RLE keeps every sample of every pixel: 4:2:2 and 4:2:0 are not layouts it can have, and
        // DCMTK's partial and whole decodes of such a file differ.
        return fail(Error::Damaged, damaged, "RLE data with subsampled chroma");
    } else {
        // What the decoders would follow unchecked is checked first: RLE segment offsets, and
        // the JPEG frame header, whose size must be the header's.
        Uint8 *fragment = nullptr;
        Uint32 fragmentLength = 0;
        if (!firstFragment(pixelData, syntax, &fragment, &fragmentLength))
            return fail(Error::Damaged, damaged, "no first fragment");
        QSize coded;
        int precision = 0;
        // The code stream's sample precision decides the decoded samples' width: one byte up to
        // 8 bits, two beyond; Bits Allocated must say the same, or the frame is misread.
        const bool sound = syntax == EXS_RLELossless
                ? rleHeaderSound(fragment, fragmentLength)
                : jpegFrameSize(fragment, fragmentLength, &coded, &precision) && coded == QSize(columns, rows)
                        && precision >= 2 && precision <= 16 && bitsAllocated == (precision <= 8 ? 8 : 16);
        if (!sound || heardLoss())
            return fail(Error::Damaged, damaged,
                        syntax == EXS_RLELossless
                                ? "unsound RLE header"
                                : "JPEG frame header unsound or not of the header's size and sample width");
    }
    if (context.headerRead)
        context.headerRead(quint64(rows) * columns);

    Float64 spacingY = 0;
    Float64 spacingX = 0;
    auto sound = [](Float64 a, Float64 b) { return isFinite(a) && isFinite(b) && a > 0 && b > 0; };
    if (dataset->findAndGetFloat64(DCM_PixelSpacing, spacingY, 0).good()
        && dataset->findAndGetFloat64(DCM_PixelSpacing, spacingX, 1).good() && sound(spacingX, spacingY)) {
        result.details.pixelSpacing = QSizeF(spacingX, spacingY);
        result.details.spacingSource = tr("像素间距 (0028,0030)");
        result.details.spacingTag = QStringLiteral("0028,0030");
    } else if (dataset->findAndGetFloat64(DCM_ImagerPixelSpacing, spacingY, 0).good()
               && dataset->findAndGetFloat64(DCM_ImagerPixelSpacing, spacingX, 1).good()
               && sound(spacingX, spacingY)) {
        result.details.pixelSpacing = QSizeF(spacingX, spacingY);
        result.details.spacingSource = tr("成像器像素间距 (0018,1164)");
        result.details.spacingTag = QStringLiteral("0018,1164");
    }

    // The picture's memory is taken before the decode: shared with a decoding child's parent, it
    // is faulted in there beside DCMTK's decode rather than as it is filled.
    QImage picture = newImage(context, 0, columns, rows,
                              monochrome ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    QImage levels = monochrome ? newImage(context, 1, columns, rows, QImage::Format_Grayscale16) : QImage();
    const QString noMemory
            = tr("内存不足，无法加载医学影像“%1”（%2 × %3 像素）！").arg(name).arg(columns).arg(rows);
    if (picture.isNull() || (monochrome && levels.isNull()))
        return fail(Error::OutOfMemory, noMemory);

    try {
        // Only the first frame is decoded, and only its own fragments are read.
        DicomImage image(&file, syntax, CIF_UsePartialAccessToPixelData, 0, 1);
        if (image.getStatus() != EIS_Normal)
            return fail(Error::Unreadable, undecodable);
        if (heardLoss())
            return fail(Error::Damaged, damaged);
        const int width = int(image.getWidth());
        const int height = int(image.getHeight());
        // The picture must be the size the header says, or angles on it would be wrong.
        if (width != columns || height != rows)
            return fail(Error::Damaged, damaged, "decoded size differs from Rows and Columns");
        result.details.dicom = true;
        result.details.frameCount = int(std::max<unsigned long>(1, image.getNumberOfFrames()));

        if (image.isMonochrome() != monochrome)
            return fail(Error::Damaged, damaged, "decoded colour model differs from the header's");
        if (!monochrome) {
            const void *rgb = image.getOutputData(8, 0, 0);
            if (!rgb)
                return fail(Error::Unreadable, undecodable);
            if (image.getOutputDataSize(8) != size_t(width) * size_t(height) * 3 || heardLoss())
                return fail(Error::Damaged, damaged, "colour output not of the picture's size");
            colourFromRows(rgb, &picture);
            result.image = std::move(picture);
            result.details.original = DisplaySettings::fullRange();
        } else {
            DisplaySettings window;
            double low = 0;
            double high = 0;
            image.getMinMaxValues(low, high);
            if (!isFinite(low) || !isFinite(high))
                return fail(Error::Damaged, damaged, "non-finite modality values");
            bool windowed = false;
            if (image.getWindowCount() > 0) {
                windowed = image.setWindow(0) && image.getWindow(window.centre, window.width);
                // A window the file gives as NaN, infinity or a width below 1 cannot be shown:
                // the picture's own range stands in, and the load tip says so.
                if (!windowed || !isFinite(window.centre) || !isFinite(window.width) || window.width < 1) {
                    result.details.windowNote = tr("文件中的窗宽窗位无效，已改用图像的灰度范围显示。");
                    windowed = false;
                }
            }
            if (!windowed && image.getWindowCount() == 0 && image.getVoiLutCount() > 0) {
                image.setVoiLut(0);
                // No window to start the dialog from: the frame's own range stands in.
                window.width = high - low + 1;
                window.centre = low + window.width / 2;
            } else if (!windowed) {
                image.setMinMaxWindow(0);
                image.getWindow(window.centre, window.width);
            }
            result.details.original = window;
            result.details.monochrome1 = image.getPhotometricInterpretation() == EPI_Monochrome1;

            const DiPixel *inter = image.getInterData();
            if (!inter || !renderGrey(&image, &picture))
                return fail(Error::Unreadable, undecodable);
            if (inter->getCount() != size_t(width) * size_t(height) || heardLoss())
                return fail(Error::Damaged, damaged, "decoded pixel count differs from Rows times Columns");
            const double span = high - low;
            const double step = span > 65535 ? span / 65535 : 1;
            if (!copyLevels(*inter, &levels, low, step))
                return fail(Error::OutOfMemory, noMemory);
            result.details.levels = std::move(levels);
            result.details.levelFirst = low;
            result.details.levelStep = step;
            result.details.levelCount = int(std::lround(span / step)) + 1;
            result.image = std::move(picture);
        }
    } catch (const std::bad_alloc &) {
        return fail(Error::OutOfMemory, noMemory);
    }
    result.decoderMessages = collector.reports;
    return result;
}

void DicomImageReader::startDecoder()
{
    DecoderProcess::startSpare(&DicomImageReader::prepareToolkit);
}

MedicalImageReader::Result DicomImageReader::read(const QString &path, const std::atomic<bool> *cancel)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!DecoderProcess::isolates())
        return readHere(absolute);
    // The child prepares DCMTK while it waits; this process needs none of it for the read.
    return DecoderProcess::run(QFileInfo(path).fileName(), &DicomImageReader::readHere, absolute,
                               DecoderProcess::Limits(), cancel, &DicomImageReader::prepareToolkit);
}
