/*
 * Wraps a JPEG picture as a DICOM Secondary Capture whose UIDs and file name are computed from the
 * picture's hash and the study, so that the same picture in the same study leads to the same file.
 * prepare builds the object in memory or finds its file already there, save puts it on disk, and
 * write does both. Prepared carries the state between them; without an object in it, save has
 * nothing to do. Baseline and extended sequential JPEG streams go in unchanged, others are decoded
 * and compressed again without loss.
 */
#include "workspace/dicomout/SecondaryCapture.h"

#include "workspace/dicomout/DicomFileWriter.h"
#include "workspace/dicomout/DicomUid.h"
#include "workspace/pictures/MedicalImageReader.h"
#include "workspace/record/MeasurementPicture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/libi2d/i2d.h>
#include <dcmtk/dcmdata/libi2d/i2djpgs.h>
#include <dcmtk/dcmdata/libi2d/i2dplsc.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>

#include <memory>
#include <mutex>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SecondaryCapture", text);
}

// The file's hash in lower-case hex, empty with *failure set when it cannot be opened or read.
// prepare compares it exactly, so the hash it is given must be lower case too.
QString sha256Of(const QString &path, QString *failure)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = file.errorString();
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        *failure = file.errorString();
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

// UTF-8, matching the ISO_IR 192 that prepare declares; text encoded otherwise would be misread by
// whoever opens the file.
OFString of(const QString &text)
{
    return OFString(text.toUtf8().constData());
}

// A capture is kept when its file is whole and is the planned instance.
bool isKept(const DicomInstance &planned)
{
    DicomInstance found;
    // Only the instance UID is compared, and it depends on the picture's hash and the study UID
    // alone. A file kept from before therefore counts even if other subject fields differ now.
    return QFile::exists(planned.file) && DicomInstance::read(planned.file, &found, nullptr)
            && found.sopInstanceUid == planned.sopInstanceUid;
}

// A JPEG stream that DICOM stores as it is: baseline and extended sequential. A progressive one
// would go in only under a retired transfer syntax, which archives and viewers need not take.
bool storedAsItIs(E_TransferSyntax syntax)
{
    return syntax == EXS_JPEGProcess1 || syntax == EXS_JPEGProcess2_4;
}

// The picture's pixels as the reader decodes them for the workspace (the decoder runs as at the
// opening), in place of the JPEG's stream, compressed without loss as JPEG lossless (first-order
// prediction), a transfer syntax every archive takes; the Lossy Image Compression attributes that
// the converter set for the JPEG stay, since these pixels were lossy compressed once.
QString storeDecoded(const QString &jpegPath, DcmDataset *dataset)
{
    // Gives an empty string on success, otherwise the reason. The dataset is changed in place and
    // may be left half rewritten, so the caller has to drop it on failure.
    const MedicalImageReader::Result read = MedicalImageReader::read(jpegPath);
    if (!read.isOk())
        return read.message;
    // Any format but 8-bit grey becomes three bytes per pixel, so the rest deals with just two
    // layouts.
    const bool grey = read.image.format() == QImage::Format_Grayscale8;
    const QImage image = grey ? read.image : read.image.convertToFormat(QImage::Format_RGB888);
    const int samples = grey ? 1 : 3;
    const int rowBytes = image.width() * samples;
    QByteArray pixels;
    pixels.reserve(rowBytes * image.height());
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(image.constScanLine(y)), rowBytes);

    // The JPEG stream has to go before plain pixels can take its place; a dataset without pixel
    // data is an error here.
    OFCondition condition = dataset->findAndDeleteElement(DCM_PixelData);
    if (condition.bad())
        return QString::fromLocal8Bit(condition.text());
    // These replace what the converter took from the JPEG, because the encoder goes by them when
    // it reads the new bytes. The high bit is one less than the bits stored: 8 and 7.
    const std::pair<DcmTagKey, Uint16> numbers[] = {
            {DCM_SamplesPerPixel, Uint16(samples)},
            {DCM_Rows, Uint16(image.height())},
            {DCM_Columns, Uint16(image.width())},
            {DCM_BitsAllocated, 8},
            {DCM_BitsStored, 8},
            {DCM_HighBit, 7},
            {DCM_PixelRepresentation, 0},
    };
    // From here the first failure is carried along: each later step runs only while the condition
    // is good, and the one test after the pixels reports it.
    for (const auto &[tag, value] : numbers) {
        if (condition.good())
            condition = dataset->putAndInsertUint16(tag, value);
    }
    if (condition.good())
        condition = dataset->putAndInsertString(DCM_PhotometricInterpretation, grey ? "MONOCHROME2" : "RGB");
    // Grey levels shown as the JPEG shows them, not stretched to their least and greatest.
    if (condition.good() && grey)
        condition = dataset->putAndInsertString(DCM_WindowCenter, "128");
    // Centre 128 with width 256 covers the levels 0 to 255 exactly, so 0 stays black and 255
    // white.
    if (condition.good() && grey)
        condition = dataset->putAndInsertString(DCM_WindowWidth, "256");
    // This attribute belongs only to pixels with several samples. Grey drops it, and its absence
    // is no error; colour sets 0, the samples of a pixel lying side by side as in RGB888.
    if (condition.good() && grey)
        dataset->findAndDeleteElement(DCM_PlanarConfiguration);
    else if (condition.good())
        condition = dataset->putAndInsertUint16(DCM_PlanarConfiguration, 0);
    if (condition.good())
        condition = dataset->putAndInsertUint8Array(
                DCM_PixelData, reinterpret_cast<const Uint8 *>(pixels.constData()), unsigned(pixels.size()));
    if (condition.bad())
        return QString::fromLocal8Bit(condition.text());

    // Registered once for the process, like the reader's decoders; the encoder keeps the UIDs.
    static std::once_flag registered;
    // Has to come before chooseRepresentation, which needs a registered encoder for the target
    // syntax.
    std::call_once(registered, [] { DJEncoderRegistration::registerCodecs(); });
    // Predictor 1 is the one this transfer syntax prescribes; point transform 0 drops no low bits,
    // which keeps the compression lossless.
    const DJ_RPLossless lossless(1, 0);
    condition = dataset->chooseRepresentation(EXS_JPEGProcess14SV1, &lossless);
    if (condition.bad())
        return QString::fromLocal8Bit(condition.text());
    // Makes sure the compressed form is really there before prepare names this syntax as the one
    // to save with.
    if (!dataset->canWriteXfer(EXS_JPEGProcess14SV1))
        return QCoreApplication::translate("SecondaryCapture", "无法以 JPEG 无损压缩保存其像素");
    return QString();
}

} // namespace

QString SecondaryCapture::defaultFolder()
{
    return MeasurementPicture::defaultFolder() + QStringLiteral("/captures");
}

// Computes the identity alone and touches no file, so it can be asked before a capture exists. The
// fixed words in the names below are part of every UID: with other words, a file already written
// would no longer match its plan, and prepare would refuse it.
DicomInstance SecondaryCapture::planned(const QString &sha256, const DicomSubject &subject,
                                        const QString &folder)
{
    // The study is part of the key, so one picture used in two studies becomes two instances.
    const QByteArray key = sha256.toLatin1() + ' ' + subject.studyUid.toLatin1();
    // Sixteen hex digits of the hash keep the file name short and of fixed length however long the
    // study UID is: with a 64-digit picture hash the name has 64 + 1 + 16 + 4 = 85 characters.
    const QString study = QString::fromLatin1(
            QCryptographicHash::hash(subject.studyUid.toLatin1(), QCryptographicHash::Sha256)
                    .toHex()
                    .left(16));
    DicomInstance made;
    made.file = folder + QLatin1Char('/') + sha256 + QLatin1Char('_') + study + QStringLiteral(".dcm");
    made.sopClassUid = QString::fromLatin1(UID_SecondaryCaptureImageStorage);
    made.sopInstanceUid = DicomUid::fromName("tarnwick capture " + key);
    made.studyUid = subject.studyUid;
    // The case's captures share one series in the study.
    made.seriesUid = DicomUid::fromName("tarnwick captures " + subject.studyUid.toLatin1());
    made.modality = QStringLiteral("OT");
    made.patientName = subject.patientName;
    made.patientId = subject.patientId;
    made.patientBirthDate = subject.patientBirthDate;
    made.patientSex = subject.patientSex;
    made.studyDate = subject.studyDate;
    made.studyTime = subject.studyTime;
    made.studyId = subject.studyId;
    made.accessionNumber = subject.accessionNumber;
    made.referringPhysician = subject.referringPhysician;
    return made;
}

// Leaves a kept file alone, checks the picture against its hash, converts it, and then sets the
// identity and subject over the converter's values. Nothing is written to disk. After false the
// object is empty, which save would take for a finished capture, so the caller must stop there.
bool SecondaryCapture::prepare(const QString &jpegPath, const QString &sha256, const DicomSubject &subject,
                               Prepared *prepared, QString *error, const QString &folder)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = tr("无法将 %1 转为 DICOM 二次采集影像：%2").arg(QDir::toNativeSeparators(jpegPath), why);
        return false;
    };
    const DicomInstance made = planned(sha256, subject, folder);
    prepared->instance = made;
    prepared->source = jpegPath;
    // A Prepared used before must not bring its old object along, since save would write that one
    // under the new name.
    prepared->object.reset();
    // Success without an object: the file is in place already. The JPEG is not opened on this
    // path, so it may have changed or gone since.
    if (isKept(made))
        return true;
    // A damaged file or another instance under this name is refused, not overwritten.
    if (QFile::exists(made.file))
        return fail(tr("已有的 %1 不是该影像的二次采集影像").arg(QDir::toNativeSeparators(made.file)));
    QString failure;
    // Hashed again because the file name and UID stand for this exact content; a picture edited
    // since would otherwise be filed as the one measured.
    const QString now = sha256Of(jpegPath, &failure);
    if (now.isEmpty())
        return fail(failure);
    if (now != sha256)
        return fail(tr("文件在测量后已改变"));

    Image2Dcm converter;
    // Missing type 2 attributes are inserted empty; nothing of type 1 is invented: what a capture
    // needs is set below, and a gap would be a fault to see in the validator.
    converter.setValidityChecking(OFTrue, OFTrue, OFFalse);
    I2DJpegSource source;
    source.setImageFile(of(jpegPath));
    I2DOutputPlugSC plug;
    DcmDataset *converted = nullptr;
    E_TransferSyntax syntax = EXS_Unknown;
    OFCondition condition = converter.convertFirstFrame(&source, &plug, 1, converted, syntax);
    // The converter hands over a dataset the caller must delete; owning it at once covers each
    // early return below.
    std::unique_ptr<DcmDataset> dataset(converted);
    if (condition.good())
        condition = converter.updateLossyCompressionInfo(&source, 1, dataset.get());
    if (condition.bad() || !dataset)
        return fail(QString::fromLocal8Bit(condition.text()));
    const bool decoded = !storedAsItIs(syntax);
    if (decoded) {
        const QString why = storeDecoded(jpegPath, dataset.get());
        if (!why.isEmpty())
            return fail(why);
        // Must follow the pixels, as save writes the file in the syntax recorded here.
        syntax = EXS_JPEGProcess14SV1;
    }

    // Taken once, so that the date and time attributes agree even around midnight; the C locale
    // keeps their digits plain ASCII.
    const QDateTime time = QDateTime::currentDateTime();
    const QLocale c = QLocale::c();
    // Set last, so that these replace whatever the converter put under the same tags. A subject
    // field that is empty goes in as an empty attribute.
    const std::pair<DcmTagKey, QString> values[] = {
            {DCM_SpecificCharacterSet, QStringLiteral("ISO_IR 192")},
            {DCM_SOPClassUID, made.sopClassUid},
            {DCM_SOPInstanceUID, made.sopInstanceUid},
            {DCM_StudyInstanceUID, made.studyUid},
            {DCM_SeriesInstanceUID, made.seriesUid},
            {DCM_Modality, made.modality},
            {DCM_PatientName, subject.patientName},
            {DCM_PatientID, subject.patientId},
            {DCM_PatientBirthDate, subject.patientBirthDate},
            {DCM_PatientSex, subject.patientSex},
            {DCM_StudyDate, subject.studyDate},
            {DCM_StudyTime, subject.studyTime},
            {DCM_StudyID, subject.studyId},
            {DCM_AccessionNumber, subject.accessionNumber},
            {DCM_ReferringPhysicianName, subject.referringPhysician},
            {DCM_SeriesNumber, QStringLiteral("901")},
            // Type 2C: the picture says nothing of a side.
            {DCM_Laterality, QString()},
            {DCM_InstanceNumber, QStringLiteral("1")},
            {DCM_ConversionType, QStringLiteral("WSD")},
            {DCM_Manufacturer, QStringLiteral("Velmaris")},
            {DCM_SecondaryCaptureDeviceManufacturer, QStringLiteral("Velmaris")},
            {DCM_SecondaryCaptureDeviceManufacturerModelName, QStringLiteral("tarnwick")},
            {DCM_SecondaryCaptureDeviceSoftwareVersions, QStringLiteral("0.0.0.0")},
            {DCM_SeriesDescription, QStringLiteral("tarnwick pictures")},
            {DCM_DerivationDescription,
             decoded ? QStringLiteral("Progressive JPEG file decoded, stored with lossless JPEG compression")
                     : QStringLiteral("JPEG file stored unchanged")},
            {DCM_ContentDate, c.toString(time, QStringLiteral("yyyyMMdd"))},
            {DCM_ContentTime, c.toString(time, QStringLiteral("HHmmss"))},
            {DCM_InstanceCreationDate, c.toString(time, QStringLiteral("yyyyMMdd"))},
            {DCM_InstanceCreationTime, c.toString(time, QStringLiteral("HHmmss"))},
    };
    for (const auto &[tag, value] : values) {
        condition = dataset->putAndInsertOFStringArray(tag, of(value));
        if (condition.bad())
            return fail(QString::fromLocal8Bit(condition.text()));
    }
    // DcmFileFormat copies the dataset by default, so the pointer above still frees its own.
    prepared->object = std::make_shared<DcmFileFormat>(dataset.get());
    prepared->syntax = syntax;
    return true;
}

// Expects a Prepared for which prepare returned true. No object means the capture was already on
// disk, which counts as saved.
bool SecondaryCapture::save(const Prepared &prepared, QString *error)
{
    if (!prepared.object)
        return true;
    const QString saved = DicomFileWriter::save(*prepared.object, prepared.instance.file, prepared.syntax);
    // A capture written at the same moment by another save of the same picture is as good.
    if (saved.isEmpty() || isKept(prepared.instance))
        return true;
    // Names the JPEG, not the capture file, whose name is made of hashes.
    if (error)
        *error = tr("无法保存 %1 的 DICOM 二次采集影像：%2")
                         .arg(QDir::toNativeSeparators(prepared.source), saved);
    return false;
}

// The two steps in one. save is not reached after a failed prepare, and *instance is assigned only
// when both succeed, so on false the caller's value is untouched. error may be null, instance may
// not.
bool SecondaryCapture::write(const QString &jpegPath, const QString &sha256, const DicomSubject &subject,
                             DicomInstance *instance, QString *error, const QString &folder)
{
    Prepared prepared;
    if (!prepare(jpegPath, sha256, subject, &prepared, error, folder) || !save(prepared, error))
        return false;
    *instance = prepared.instance;
    return true;
}
