/*
 * Makes synthetic DICOM files for tests and renders DICOM files with DCMTK for comparison. write()
 * turns the object's fields into a data set, takes the pixels from storedValues(), converts them
 * to the chosen encoding and saves the file. The pixels depend only on the fields and the seed, so
 * a test can call storedValues() again to learn what was written. render() decodes the first frame
 * inside the process, while renderWithTool() has a separate DCMTK program do it under a memory and
 * time limit. Both writing and in-process rendering need the codecs registered first.
 */
#include "tests/support/DicomTestFile.h"

#include "workspace/pictures/DicomImageReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <dcmtk/dcmdata/dcvrus.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>
#include <dcmtk/oflog/oflog.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A static local runs its initialiser once, even with several threads, so this can be called
// freely. The encoders serve the compressed encodings in write() and the decoders serve render().
void prepareCodecs()
{
    static const bool prepared = [] {
        DicomImageReader::prepareToolkit();
        DJEncoderRegistration::registerCodecs();
        DJDecoderRegistration::registerCodecs();
        DJLSEncoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEEncoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
        return true;
    }();
    Q_UNUSED(prepared);
}

// Returns true on failure, so callers can write "if (failed(...)) return false". The message is
// the step's name followed by DCMTK's text, and error may be null when nobody wants it.
bool failed(const OFCondition &condition, const char *what, QString *error)
{
    if (condition.good())
        return false;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(condition.text()));
    return true;
}

} // namespace

DicomTestFile::DicomTestFile(int w, int h)
    : width(w)
    , height(h)
{
}

// Values run frame by frame, row by row and pixel by pixel, with the samples of one pixel side by
// side; write() relies on that order. Reseeding on each call makes the result repeatable.
QVector<qint32> DicomTestFile::storedValues() const
{
    // With 12 bits stored the range is 0 to 4095 unsigned, or -2048 to 2047 signed. The 64-bit
    // arithmetic keeps the shift and the difference from overflowing at large bit depths.
    const qint64 low = isSigned ? -(qint64(1) << (bitsStored - 1)) : 0;
    const qint64 high = isSigned ? (qint64(1) << (bitsStored - 1)) - 1 : (qint64(1) << bitsStored) - 1;
    const double range = double(high - low);
    QRandomGenerator rng(seed);
    QVector<qint32> values(width * height * samplesPerPixel * frames);
    int at = 0;
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Background gradient, a bright bone-like band, noise; each frame shifted.
                const double cx = width * (0.5 + 0.1 * std::sin(y * 5.0 / height + f));
                const double dist = std::abs(x - cx) / std::max(1.0, width * 0.15);
                // The background rises from 0.1 in the top row to 0.4 in the bottom one, and the
                // band adds up to 0.5 at its centre, falling to 0 at its edge. With noise of at
                // most 0.025 either way, the peak is about 0.925. The std::max guards against
                // dividing by zero in an image of one row.
                double v = 0.1 + 0.3 * y / std::max(1, height - 1) + (dist < 1 ? 0.5 * (1 - dist * dist) : 0);
                v += 0.05 * (rng.generateDouble() - 0.5);
                for (int s = 0; s < samplesPerPixel; ++s) {
                    // Later samples are darker: a v of 0.5 gives 0.5, 0.4 and 0.3 for three
                    // samples, so swapped channels can be told apart. The noise is drawn once per
                    // pixel, and so all its samples share it.
                    const double shaded = std::clamp(v * (1.0 - 0.2 * s), 0.0, 1.0);
                    values[at++] = qint32(low + std::llround(shaded * range));
                }
            }
        }
    }
    // Both ends of the range occur, so min-max windows are the full stored range.
    values[0] = qint32(low);
    // The image therefore needs at least two values. With three samples per pixel both extremes
    // land in the first pixel, and in a file of several frames just the first frame is sure to
    // have them.
    values[1] = qint32(high);
    return values;
}

bool DicomTestFile::write(const QString &path, QString *error) const
{
    // Must come before the encoding step below, which finds its encoder among the registered
    // codecs.
    prepareCodecs();
    DcmFileFormat file;
    DcmDataset *ds = file.getDataset();
    ds->putAndInsertString(DCM_SOPClassUID, sopClassUid.toLatin1().constData());
    ds->putAndInsertString(DCM_SOPInstanceUID, sopInstanceUid.toLatin1().constData());
    if (!patientName.isEmpty())
        ds->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    const std::pair<DcmTagKey, QString> identity[] = {{DCM_StudyInstanceUID, studyUid},
                                                      {DCM_SeriesInstanceUID, seriesUid},
                                                      {DCM_PatientName, patientName},
                                                      {DCM_PatientID, patientId}};
    // An empty field leaves its attribute out altogether instead of writing it empty, so a test
    // can produce a file that lacks it.
    for (const auto &[tag, value] : identity) {
        if (!value.isEmpty())
            ds->putAndInsertString(tag, value.toUtf8().constData());
    }
    ds->putAndInsertString(DCM_Modality, "DX");
    ds->putAndInsertString(DCM_PhotometricInterpretation, photometric.toLatin1().constData());
    ds->putAndInsertUint16(DCM_SamplesPerPixel, Uint16(samplesPerPixel));
    // 0 means that the samples of a pixel lie together, which is how storedValues() orders them.
    // The attribute has a meaning only with more than one sample.
    if (samplesPerPixel > 1)
        ds->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    ds->putAndInsertUint16(DCM_Rows, Uint16(height));
    ds->putAndInsertUint16(DCM_Columns, Uint16(width));
    ds->putAndInsertUint16(DCM_BitsAllocated, Uint16(bitsAllocated));
    ds->putAndInsertUint16(DCM_BitsStored, Uint16(bitsStored));
    // The stored bits sit at the low end of the allocated ones: with 12 stored in 16 the high bit
    // is 11.
    ds->putAndInsertUint16(DCM_HighBit, Uint16(bitsStored - 1));
    ds->putAndInsertUint16(DCM_PixelRepresentation, isSigned ? 1 : 0);
    if (frames > 1)
        ds->putAndInsertString(DCM_NumberOfFrames, QByteArray::number(frames).constData());
    // The centre decides for both: a width without a centre is not written. In the same way the
    // slope below decides for the intercept and the type.
    if (!windowCentre.isEmpty()) {
        ds->putAndInsertString(DCM_WindowCenter, windowCentre.toLatin1().constData());
        ds->putAndInsertString(DCM_WindowWidth, windowWidth.toLatin1().constData());
    }
    if (!rescaleSlope.isEmpty()) {
        ds->putAndInsertString(DCM_RescaleSlope, rescaleSlope.toLatin1().constData());
        ds->putAndInsertString(DCM_RescaleIntercept, rescaleIntercept.toLatin1().constData());
        ds->putAndInsertString(DCM_RescaleType, "US");
    }
    if (!voiLut.isEmpty()) {
        DcmItem *item = nullptr;
        // The item number -2 asks DCMTK to append a new item, creating the sequence if it is
        // absent.
        if (failed(ds->findOrCreateSequenceItem(DCM_VOILUTSequence, item, -2), "VOI LUT item", error))
            return false;
        // The descriptor holds the number of entries, the first value mapped and the bits per
        // entry. A count of 65536 does not fit in 16 bits, and DICOM writes it as 0.
        const Uint16 descriptor[3] = {Uint16(voiLut.size() == 65536 ? 0 : voiLut.size()), Uint16(voiLutFirst),
                                      Uint16(voiLutBits)};
        // The dictionary allows more than one value representation for these LUT attributes, so
        // the type is stated outright. Once inserted, the elements belong to the item and must not
        // be deleted here.
        auto *desc = new DcmUnsignedShort(DcmTag(DCM_LUTDescriptor, EVR_US));
        desc->putUint16Array(descriptor, 3);
        item->insert(desc);
        auto *data = new DcmOtherByteOtherWord(DcmTag(DCM_LUTData, EVR_OW));
        data->putUint16Array(voiLut.constData(), voiLut.size());
        item->insert(data);
    }
    if (paletteTables) {
        const DcmTagKey descriptors[3]
                = {DCM_RedPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableDescriptor,
                   DCM_BluePaletteColorLookupTableDescriptor};
        const DcmTagKey tables[3] = {DCM_RedPaletteColorLookupTableData, DCM_GreenPaletteColorLookupTableData,
                                     DCM_BluePaletteColorLookupTableData};
        for (int c = 0; c < 3; ++c) {
            // 256 entries, the first for index 0, with 16 bits each.
            const Uint16 descriptor[3] = {256, 0, 16};
            auto *desc = new DcmUnsignedShort(DcmTag(descriptors[c], EVR_US));
            desc->putUint16Array(descriptor, 3);
            ds->insert(desc, true);
            // Three different curves, so a swapped channel shows.
            std::vector<Uint16> table(256);
            // Multiplying by 257 spreads 0 to 255 over the full 16 bits, since 255 * 257 = 65535.
            // Red rises, green falls and blue follows a square: entry 128 gives 32896, 32639 and
            // 16448.
            for (int i = 0; i < 256; ++i)
                table[size_t(i)] = Uint16(c == 0 ? i * 257 : c == 1 ? (255 - i) * 257 : (i * i / 255) * 257);
            auto *data = new DcmOtherByteOtherWord(DcmTag(tables[c], EVR_OW));
            data->putUint16Array(table.data(), 256);
            ds->insert(data, true);
        }
    }
    if (!pixelSpacing.isEmpty())
        ds->putAndInsertString(DCM_PixelSpacing, pixelSpacing.toLatin1().constData());
    if (!imagerPixelSpacing.isEmpty())
        ds->putAndInsertString(DCM_ImagerPixelSpacing, imagerPixelSpacing.toLatin1().constData());
    // These come after the fixed attributes, and putAndInsertString replaces an existing element,
    // so a test can override for instance the modality written above.
    for (auto a = attributes.cbegin(); a != attributes.cend(); ++a) {
        const DcmTag tag = [&] {
            DcmTag found;
            DcmTag::findTagFromName(a.key().toLatin1().constData(), found);
            return found;
        }();
        // A keyword missing from the dictionary leaves the tag in its default state with an
        // unknown value representation. It is refused here, so that a misspelt name in a test is
        // reported instead of dropped.
        if (tag.getEVR() == EVR_UNKNOWN || tag.getEVR() == EVR_UN) {
            if (error)
                *error = QStringLiteral("no DICOM keyword %1").arg(a.key());
            return false;
        }
        if (failed(ds->putAndInsertString(tag, a.value().toUtf8().constData()), "attribute", error))
            return false;
    }
    // The values above were written as UTF-8, which is what ISO_IR 192 declares. Coming after the
    // loop, this also replaces a character set given among the attributes.
    if (!attributes.isEmpty())
        ds->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");

    if (withPixelData && encoding != Encoding::Jpeg2000) {
        const QVector<qint32> values = storedValues();
        if (photometric.endsWith(QLatin1String("_422")) && bitsAllocated == 8) {
            // Two pixels share one chroma pair: Y Y Cb Cr, the pair's own chroma taken.
            std::vector<Uint8> bytes;
            // Six values are two pixels, Y Cb Cr Y Cb Cr. Taking positions 0, 3, 1 and 2 gives Y Y
            // Cb Cr with the first pixel's chroma, so six values become four bytes. This needs
            // three samples per pixel, and an even width if no pair is to span two rows.
            for (int i = 0; i + 5 < values.size(); i += 6) {
                for (int k : {0, 3, 1, 2})
                    bytes.push_back(Uint8(values[i + k] & 0xff));
            }
            if (failed(ds->putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size()), "pixels",
                       error))
                return false;
        } else if (bitsAllocated == 8) {
            std::vector<Uint8> bytes(size_t(values.size()));
            // Keeping the low byte turns a negative value into its two's complement form: -1
            // becomes 255.
            for (int i = 0; i < values.size(); ++i)
                bytes[size_t(i)] = Uint8(values[i] & 0xff);
            if (failed(ds->putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size()), "pixels",
                       error))
                return false;
        } else {
            std::vector<Uint16> words(size_t(values.size()));
            // Clears the bits above the high bit, which sign extension would otherwise set. With
            // 12 bits stored the mask is 4095, so -1 is written as 4095 and -2048 as 2048.
            const quint32 mask = (1u << bitsStored) - 1;
            for (int i = 0; i < values.size(); ++i)
                words[size_t(i)] = Uint16(quint32(values[i]) & mask);
            if (failed(ds->putAndInsertUint16Array(DCM_PixelData, words.data(), words.size()), "pixels",
                       error))
                return false;
        }
    } else if (withPixelData) {
        // A JPEG 2000 code stream start and some bytes: the syntax is right, the decoder absent.
        auto *pixels = new DcmPixelData(DCM_PixelData);
        auto *sequence = new DcmPixelSequence(DcmTag(DCM_PixelData, EVR_OB));
        // The first item of compressed pixel data is reserved for the table of frame offsets. It
        // may be empty but not missing, or the fragment would be taken for the table.
        sequence->insert(new DcmPixelItem(DcmTag(DCM_Item, EVR_OB)));
        auto *fragment = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
        Uint8 codestream[64] = {0xff, 0x4f, 0xff, 0x51};
        fragment->putUint8Array(codestream, sizeof codestream);
        sequence->insert(fragment);
        // Registers the sequence as data already in this syntax, so no encoder is needed and the
        // later canWriteXfer check has a matching representation. The pixel element takes over the
        // sequence.
        pixels->putOriginalRepresentation(EXS_JPEG2000LosslessOnly, nullptr, sequence);
        ds->insert(pixels, true);
    }

    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    OFCondition chosen = EC_Normal;
    // The two uncompressed syntaxes need no conversion, so chosen keeps EC_Normal for them. The
    // RLE, JPEG and JPEG-LS cases have the data set compress its pixels now, because saving alone
    // would not do it.
    switch (encoding) {
    case Encoding::ImplicitLittle:
        xfer = EXS_LittleEndianImplicit;
        break;
    case Encoding::ExplicitLittle:
        break;
    case Encoding::Rle:
        xfer = EXS_RLELossless;
        chosen = ds->chooseRepresentation(xfer, nullptr);
        break;
    case Encoding::JpegBaseline: {
        xfer = EXS_JPEGProcess1;
        // This encoding is lossy, so the decoded pixels only come close to storedValues(); compare
        // them with a rendering or within a tolerance.
        const DJ_RPLossy quality(90);
        chosen = ds->chooseRepresentation(xfer, &quality);
        break;
    }
    case Encoding::JpegLossless: {
        xfer = EXS_JPEGProcess14SV1;
        const DJ_RPLossless lossless;
        chosen = ds->chooseRepresentation(xfer, &lossless);
        break;
    }
    case Encoding::JpegLs: {
        xfer = EXS_JPEGLSLossless;
        // OFTrue selects the lossless process. The 2 is the deviation allowed in near-lossless
        // mode and has no effect here.
        const DJLSRepresentationParameter lossless(2, OFTrue);
        chosen = ds->chooseRepresentation(xfer, &lossless);
        break;
    }
    case Encoding::Jpeg2000:
        xfer = EXS_JPEG2000LosslessOnly;
        break;
    }
    if (failed(chosen, "encoding", error))
        return false;
    // Reports a missing representation with a clear message before a file is created. The check is
    // skipped when there are no pixels to represent.
    if (withPixelData && !ds->canWriteXfer(xfer)) {
        if (error)
            *error = QStringLiteral("the data set cannot be written in the chosen transfer syntax");
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    // Without the meta header the bare data set is written, with no preamble and no record of its
    // transfer syntax, so a reader has to work the syntax out.
    return !failed(file.saveFile(name.constData(), xfer, EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0, 0,
                                 metaHeader ? EWM_fileformat : EWM_dataset),
                   "save", error);
}

// Returns a null image when the file cannot be loaded or gives no output. The choice of voi must
// suit the file: Colour for three samples per pixel, the others for monochrome, because the row
// size below follows voi and not the file.
QImage DicomTestFile::render(const QString &path, Voi voi)
{
    prepareCodecs();
    // The last two arguments, first frame 0 and frame count 1, keep a file of many frames from
    // being decoded whole.
    DicomImage image(QFile::encodeName(path).constData(), CIF_UsePartialAccessToPixelData, 0, 1);
    if (image.getStatus() != EIS_Normal)
        return QImage();
    const int w = int(image.getWidth());
    const int h = int(image.getHeight());
    switch (voi) {
    case Voi::FirstWindow:
        image.setWindow(0);
        break;
    case Voi::FirstLut:
        image.setVoiLut(0);
        break;
    case Voi::MinMax:
        // With 0 the true minimum and maximum are used; 1 would leave the extremes out. The two
        // values planted by storedValues() are such extremes.
        image.setMinMaxWindow(0);
        break;
    case Voi::Colour:
        break;
    }
    const bool colour = voi == Voi::Colour;
    // Asks for 8 bits per sample of frame 0, with colour samples interleaved as Format_RGB888
    // expects. The buffer belongs to the DicomImage, so it has to be copied before this function
    // returns.
    const auto *data = static_cast<const uchar *>(image.getOutputData(8, 0, 0));
    if (!data)
        return QImage();
    QImage out(w, h, colour ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    const int rowBytes = w * (colour ? 3 : 1);
    // Copied row by row because QImage pads each line to a multiple of four bytes: a grey row 5
    // pixels wide takes 8 bytes there and 5 in the source.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), data + qint64(rowBytes) * y, size_t(rowBytes));
    return out;
}

DicomTestFile::ToolRendering DicomTestFile::renderWithTool(const QString &path, Voi voi, int timeoutMs)
{
    ToolRendering rendering;
    // The directory and the picture in it are deleted on return, so the result must be loaded into
    // memory before then.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.pnm"));
    QStringList arguments;
    // The tools count windows and tables from 1, whereas render() counts from 0, so both pick the
    // same first entry.
    switch (voi) {
    case Voi::FirstWindow:
        arguments << QStringLiteral("+Wi") << QStringLiteral("1");
        break;
    case Voi::FirstLut:
        arguments << QStringLiteral("+Wl") << QStringLiteral("1");
        break;
    case Voi::MinMax:
        arguments << QStringLiteral("+Wm");
        break;
    case Voi::Colour:
        break;
    }
    arguments << QStringLiteral("+F") << QStringLiteral("1") << QStringLiteral("+op") << path << out;
    // dcmj2pnm reads the JPEG and RLE syntaxes as well as the plain ones, dcml2pnm JPEG-LS.
    QFile file(path);
    // The transfer syntax is stored as plain text in the meta header near the start of the file.
    // If the file cannot be opened or has no such header, the search finds nothing and dcmj2pnm is
    // used.
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(2048) : QByteArray();
    const bool jpegLs = head.contains("1.2.840.10008.1.2.4.80") || head.contains("1.2.840.10008.1.2.4.81");
    // A mutated size can make the tool ask for tens of gigabytes; bounded, it fails as a refusal
    // instead of taking the machine's memory from every other test.
    QProcess tool;
    // The limit is 4 GiB of address space, and prlimit passes it on to the tool it runs. The "--"
    // ends prlimit's own options, so that those after it reach the tool.
    tool.start(QStringLiteral("prlimit"),
               QStringList {QStringLiteral("--as=4294967296"), QStringLiteral("--"),
                            jpegLs ? QStringLiteral("dcml2pnm") : QStringLiteral("dcmj2pnm")}
                       + arguments);
    // What is started here is prlimit. If only the DCMTK tool is absent, the start succeeds and
    // the failure shows later as a non-zero exit code, with the message in said.
    if (!tool.waitForStarted()) {
        rendering.said = QStringLiteral("the DCMTK tool could not be started");
        return rendering;
    }
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        // Waits for the killed process to be gone before the QProcess and the temporary directory
        // are destroyed.
        tool.waitForFinished();
        rendering.timedOut = true;
        return rendering;
    }
    rendering.said
            = QString::fromLocal8Bit(tool.readAllStandardError() + tool.readAllStandardOutput()).trimmed();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    const bool exited = tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    QImage image(out);
    // Brings the picture to the same two formats that render() returns, so the two can be compared
    // directly. isGrayscale looks at the pixels, so a colour picture containing only greys also
    // becomes Grayscale8.
    if (exited && !image.isNull())
        rendering.image = image.isGrayscale() ? image.convertToFormat(QImage::Format_Grayscale8)
                                              : image.convertToFormat(QImage::Format_RGB888);
    // Stricter than having an image: a tool that exits with 0 and writes a picture but also prints
    // a warning gives an image with clean false.
    rendering.clean = exited && !rendering.image.isNull() && rendering.said.isEmpty();
    return rendering;
}
