/*
 * Turns a DICOM file into a displayable 8-bit image plus the data needed to re-window it. A cheap
 * look at the leading bytes decides whether a file is DICOM at all; the actual read then loads it
 * through DCMTK and passes a series of gates on transfer syntax, photometric interpretation, size,
 * bit depth and data length before any pixel is decoded. Colour frames end as RGB only, while
 * monochrome frames also yield 16-bit level indices of their modality values. All refusals go
 * through one lambda that wipes the partly filled result.
 */
#include "DicomImageReader.h"

#include <QFile>
#include <QFileInfo>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Once per process: DCMTK's own logger stays silent (every failure reaches the user as a refusal
// instead), and the decoders for the compressed transfer syntaxes DCMTK ships are registered.
void prepareToolkit()
{
    // The initialiser of a function-local static runs once, even with several threads calling, so
    // repeated reads do not register the codecs again.
    static const bool prepared = [] {
        OFLog::configure(OFLogger::OFF_LOG_LEVEL);
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
        return true;
    }();
    Q_UNUSED(prepared);
}

// Assembles a little-endian value whatever the host's byte order: bytes 08 00 give 0x0008. The
// uchar casts stop a byte of 0x80 or more from being sign-extended into the high half. The caller
// must ensure that at + 1 lies inside the array.
quint16 little16(const QByteArray &bytes, int at)
{
    return quint16(uchar(bytes.at(at)) | uchar(bytes.at(at + 1)) << 8);
}

// Exact, case-sensitive match of two bytes against the listed codes. As with little16, the caller
// guarantees that both bytes exist.
bool isVrCode(const QByteArray &bytes, int at)
{
    static const char *const vrs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT",
                                      "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST",
                                      "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    for (const char *vr : vrs) {
        if (bytes.at(at) == vr[0] && bytes.at(at + 1) == vr[1])
            return true;
    }
    return false;
}

// Copies the frame's values (as DCMTK holds them after the modality transform) into 16-bit level
// indices: exact while the values span at most 65536 steps, evenly quantised beyond.
template<typename T> void fillLevels(const T *values, QImage *levels, double first, double step)
{
    const int width = levels->width();
    for (int y = 0; y < levels->height(); ++y) {
        // QImage pads each line to a multiple of four bytes, so the target goes through scanLine:
        // three 16-bit pixels take 6 bytes in an 8-byte line. The source is packed and is indexed
        // by width alone, in 64 bits so that large frames do not overflow.
        auto *line = reinterpret_cast<quint16 *>(levels->scanLine(y));
        const T *row = values + qint64(y) * width;
        for (int x = 0; x < width; ++x)
            line[x] = quint16(std::lround((double(row[x]) - first) / step));
    }
}

// Selects the fillLevels instance for the frame's sample type. Returns false, leaving the levels
// unfilled, when there is no data, when it holds fewer values than the image has pixels, or when
// the representation is not one of the six listed.
bool copyLevels(const DiPixel &inter, QImage *levels, double first, double step)
{
    const void *data = inter.getData();
    if (!data
        || inter.getCount()
                < static_cast<unsigned long>(levels->width()) * static_cast<unsigned long>(levels->height()))
        return false;
    // getData returns an untyped pointer, so the cast in each case must agree with the
    // representation; a mismatch would read values of the wrong width or sign.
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

// Rows of rendered 8-bit output (no row padding) into an image of the given format.
QImage imageFromRows(const void *rows, int width, int height, int bytesPerPixel, QImage::Format format)
{
    // The image owns its memory, so the result outlives the buffer behind rows. A failed
    // allocation gives a null image, which read() tests for at its end.
    QImage image(width, height, format);
    if (image.isNull())
        return image;
    const auto *from = static_cast<const uchar *>(rows);
    // Only the payload of a line is copied, since the target line may be longer: three RGB pixels
    // are 9 bytes in a 12-byte line.
    const size_t rowBytes = size_t(width) * size_t(bytesPerPixel);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), from + rowBytes * size_t(y), rowBytes);
    return image;
}

} // namespace

bool DicomImageReader::recognises(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // 132 bytes cover the 128-byte preamble and the four-byte marker. A shorter file can still
    // pass the test on its first element below.
    const QByteArray head = file.read(132);
    if (head.size() == 132 && head.mid(128, 4) == "DICM")
        return true;
    // Eight bytes are the least that the checks below index: group and element in bytes 0 to 3,
    // then the value representation or length in bytes 4 to 7.
    if (head.size() < 8)
        return false;
    const quint16 group = little16(head, 0);
    if (group != 0x0002 && group != 0x0008)
        return false;
    // Explicit VR: a value representation follows the tag. Implicit VR: a 32-bit length that
    // fits in the file.
    if (isVrCode(head, 4))
        return true;
    // The two halves are joined low word first, so bytes 0A 00 00 00 mean a length of 10. An
    // undefined length, 0xFFFFFFFF, never passes the comparison.
    const quint32 length = quint32(little16(head, 4)) | quint32(little16(head, 6)) << 16;
    return length < quint32(file.size());
}

MedicalImageReader::Result DicomImageReader::read(const QString &path)
{
    using Error = MedicalImageReader::Error;
    // Must precede the canChangeCoding test and the decoding below, as both depend on the
    // registered codecs.
    prepareToolkit();
    MedicalImageReader::Result result;
    const QString name = QFileInfo(path).fileName();
    // Clears whatever was filled in so far, so a refusal never carries an image, spacing or levels
    // from the steps that had succeeded.
    auto fail = [&result](Error error, const QString &message) {
        result.image = QImage();
        result.details = PictureDetails();
        result.error = error;
        result.message = message;
        return result;
    };

    // Values longer than this stay in the file until used: the pixel data is not read before
    // its size has been checked.
    const Uint32 deferAbove = 4096;
    // Owns the dataset and the elements found in it, and the DicomImage below works on it, so it
    // has to stay alive until rendering is finished.
    DcmFileFormat file;
    const OFCondition loaded = file.loadFile(OFFilename(QFile::encodeName(path).constData()), EXS_Unknown,
                                             EGL_noChange, deferAbove);
    if (loaded.bad())
        return fail(Error::Damaged, tr("医学影像“%1”的 DICOM 数据不完整或已损坏，无法加载！").arg(name));
    DcmDataset *dataset = file.getDataset();

    OFString syntaxUid;
    file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, syntaxUid);
    // A file without a transfer syntax in its meta header falls back to the one DCMTK established
    // while loading the data set.
    const E_TransferSyntax syntax
            = syntaxUid.empty() ? dataset->getOriginalXfer() : DcmXfer(syntaxUid.c_str()).getXfer();
    const DcmXfer xfer(syntax);
    // Uncompressed syntaxes need no codec. An encapsulated one is accepted only if a registered
    // codec can turn it into plain little-endian data.
    if (syntax == EXS_Unknown
        || (xfer.isEncapsulated() && !DcmCodecList::canChangeCoding(syntax, EXS_LittleEndianExplicit)))
        return fail(
                Error::Unsupported,
                tr("无法读取医学影像“%1”：不支持该文件的传输语法（%2）！")
                        .arg(name,
                             QString::fromLatin1(syntaxUid.empty() ? xfer.getXferID() : syntaxUid.c_str())));

    DcmElement *pixelData = nullptr;
    if (dataset->findAndGetElement(DCM_PixelData, pixelData).bad() || !pixelData)
        return fail(Error::Unreadable, tr("无法读取医学影像“%1”：DICOM 文件中没有像素数据！").arg(name));

    OFString photometric;
    dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    // DICOM pads text values to an even length with a space, which would defeat the exact
    // comparisons below; "MONOCHROME2" has 11 characters.
    const QString interpretation = QString::fromLatin1(photometric.c_str()).trimmed();
    const bool monochrome = interpretation == QLatin1String("MONOCHROME1")
            || interpretation == QLatin1String("MONOCHROME2");
    const bool colour = interpretation == QLatin1String("RGB") || interpretation == QLatin1String("YBR_FULL")
            || interpretation == QLatin1String("YBR_FULL_422");
    if (!monochrome && !colour)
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
    // A missing attribute also reads as 0 and is refused here, so the later steps can rely on both
    // dimensions being positive.
    if (rows == 0 || columns == 0)
        return fail(Error::Unreadable, tr("无法读取医学影像“%1”：图像尺寸无效或文件头不完整！").arg(name));
    // The product needs 64 bits: 65535 × 65535 is over four thousand million. The test works on
    // header values alone, so an oversized frame is refused before its pixels are loaded.
    if (qint64(rows) * qint64(columns) > MedicalImageReader::maxPixels)
        return fail(Error::TooLarge,
                    tr("医学影像“%1”过大（%2 × %3 像素），超过%4百万像素的上限，无法加载！")
                            .arg(name)
                            .arg(columns)
                            .arg(rows)
                            .arg(MedicalImageReader::maxPixels / 1000000));
    // Monochrome allows 1 to 16 stored bits in a single sample; colour must be exactly three
    // samples of 8 bits. The check after it also refuses samples that claim more stored than
    // allocated bits, while 12 stored in 16 passes.
    const bool depthOk = monochrome ? (bitsStored >= 1 && bitsStored <= 16 && samples == 1)
                                    : (bitsStored == 8 && samples == 3);
    if (!depthOk || bitsAllocated < bitsStored)
        return fail(Error::Unsupported,
                    tr("无法读取医学影像“%1”：不支持的位深（每样本 %2 位，%3 个样本）！")
                            .arg(name)
                            .arg(bitsStored)
                            .arg(samples));
    // Uncompressed data must hold the first frame whole; DCMTK would pad a short one with zeros.
    if (!xfer.isEncapsulated()) {
        // Adding 7 rounds a partial byte up: 10 × 10 pixels of one bit are 100 bits and need 13
        // bytes. A 512 × 512 frame with 16 bits allocated needs 524288.
        const quint64 frameBytes = (quint64(rows) * columns * samples * bitsAllocated + 7) / 8;
        if (pixelData->getLength() < frameBytes)
            return fail(Error::Damaged, tr("医学影像“%1”的像素数据不完整，无法加载！").arg(name));
    }

    Float64 spacingY = 0;
    Float64 spacingX = 0;
    // DICOM lists the spacing between rows first, which is the vertical one, whereas QSizeF takes
    // the width first. A stored pair of 0.5 and 0.25 therefore becomes width 0.25 and height 0.5.
    // If either value is absent or not positive, the pair is dropped and the imager spacing is
    // tried; failing that too, the details keep their defaults.
    if (dataset->findAndGetFloat64(DCM_PixelSpacing, spacingY, 0).good()
        && dataset->findAndGetFloat64(DCM_PixelSpacing, spacingX, 1).good() && spacingX > 0 && spacingY > 0) {
        result.details.pixelSpacing = QSizeF(spacingX, spacingY);
        result.details.spacingSource = tr("像素间距 (0028,0030)");
    } else if (dataset->findAndGetFloat64(DCM_ImagerPixelSpacing, spacingY, 0).good()
               && dataset->findAndGetFloat64(DCM_ImagerPixelSpacing, spacingX, 1).good() && spacingX > 0
               && spacingY > 0) {
        result.details.pixelSpacing = QSizeF(spacingX, spacingY);
        result.details.spacingSource = tr("成像器像素间距 (0018,1164)");
    }

    // Memory can run out in two ways: a C++ allocation throws bad_alloc, caught below, while
    // QImage reports it by being null, which is checked separately.
    try {
        // Only the first frame is decoded, and only its own fragments are read.
        DicomImage image(&file, syntax, CIF_UsePartialAccessToPixelData, 0, 1);
        if (image.getStatus() != EIS_Normal)
            return fail(Error::Unreadable, tr("无法读取医学影像“%1”：图像数据无法解码！").arg(name));
        const int width = int(image.getWidth());
        const int height = int(image.getHeight());
        result.details.dicom = true;
        result.details.frameCount = int(std::max<unsigned long>(1, image.getNumberOfFrames()));

        if (!image.isMonochrome()) {
            // Zero for the last argument asks for interleaved samples, the layout Format_RGB888
            // expects. The buffer belongs to the DicomImage, so it is copied before that goes out
            // of scope.
            const void *rgb = image.getOutputData(8, 0, 0);
            if (!rgb)
                return fail(Error::Unreadable, tr("无法读取医学影像“%1”：图像数据无法解码！").arg(name));
            result.image = imageFromRows(rgb, width, height, 3, QImage::Format_RGB888)
                                   .convertToFormat(QImage::Format_RGB32);
            result.details.original = DisplaySettings::fullRange();
        } else {
            DisplaySettings window;
            double low = 0;
            double high = 0;
            image.getMinMaxValues(low, high);
            if (image.getWindowCount() > 0) {
                image.setWindow(0);
                // Read back after setWindow, because getWindow reports the active window.
                image.getWindow(window.centre, window.width);
            } else if (image.getVoiLutCount() > 0) {
                image.setVoiLut(0);
                // No window to start the dialog from: the frame's own range stands in.
                window.width = high - low + 1;
                // With values from 0 to 255 the width is 256 and the centre 128. Only the reported
                // settings use these numbers; the rendering still goes through the LUT.
                window.centre = low + window.width / 2;
            } else {
                image.setMinMaxWindow(0);
                image.getWindow(window.centre, window.width);
            }
            result.details.original = window;
            result.details.monochrome1 = image.getPhotometricInterpretation() == EPI_Monochrome1;

            // Renders with the VOI transform chosen above, so that choice has to come first. The
            // inter data holds the values before windowing, which is what re-windowing needs.
            const void *grey = image.getOutputData(8, 0);
            const DiPixel *inter = image.getInterData();
            if (!grey || !inter)
                return fail(Error::Unreadable, tr("无法读取医学影像“%1”：图像数据无法解码！").arg(name));
            const double span = high - low;
            // A range of -1024 to 3071 spans 4095, so the step is 1 and the value -1000 gets index
            // 24. A span of 131070 gives step 2, keeping the largest index at 65535 so that it
            // fits 16 bits.
            const double step = span > 65535 ? span / 65535 : 1;
            QImage levels(width, height, QImage::Format_Grayscale16);
            if (levels.isNull() || !copyLevels(*inter, &levels, low, step))
                return fail(Error::OutOfMemory,
                            tr("内存不足，无法加载医学影像“%1”（%2 × %3 像素）！")
                                    .arg(name)
                                    .arg(width)
                                    .arg(height));
            result.details.levels = std::move(levels);
            result.details.levelFirst = low;
            result.details.levelStep = step;
            // Counts both ends of the range: a span of 4095 with step 1 makes 4096 levels. A
            // level's value is levelFirst plus its index times levelStep.
            result.details.levelCount = int(std::lround(span / step)) + 1;
            result.image = imageFromRows(grey, width, height, 1, QImage::Format_Grayscale8);
        }
    } catch (const std::bad_alloc &) {
        // Reports the header's columns and rows, since the decoded width and height are local to
        // the try block.
        return fail(Error::OutOfMemory,
                    tr("内存不足，无法加载医学影像“%1”（%2 × %3 像素）！").arg(name).arg(columns).arg(rows));
    }
    // Catches a failed allocation in imageFromRows for both branches; a null image also stays null
    // through the colour conversion.
    if (result.image.isNull())
        return fail(Error::OutOfMemory,
                    tr("内存不足，无法加载医学影像“%1”（%2 × %3 像素）！").arg(name).arg(columns).arg(rows));
    return result;
}
