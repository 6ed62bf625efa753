/*
 * Recognises DICOM files and reads their identity, with the parsing kept out of the calling
 * process. readHeader() runs in the decoding child and streams an error text followed by a
 * DicomInstance into the result's payload; read() runs in the caller, decodes that payload in the
 * same order and decides whether the identity is complete. The two stream operators are the
 * contract between both sides.
 */
#include "workspace/dicomout/DicomInstance.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

namespace {

// Returns the Chinese source text itself when no installed translator knows it.
QString tr(const char *text)
{
    return QCoreApplication::translate("DicomInstance", text);
}

// A missing attribute gives an empty string, which read() later counts as missing for the UIDs it
// requires. Several values come back joined by backslashes, and trimming drops the padding that
// DICOM adds to reach an even length. The bytes are taken as UTF-8, so the dataset has to be
// converted before names are read.
QString stringOf(DcmItem *item, const DcmTagKey &tag)
{
    OFString value;
    if (item->findAndGetOFStringArray(tag, value).bad())
        return QString();
    return QString::fromUtf8(value.c_str()).trimmed();
}

// The order and types here must match operator>> exactly, or the fields after a mismatch land in
// the wrong members. The file member is not sent; read() sets it from the path it was given.
QDataStream &operator<<(QDataStream &stream, const DicomInstance &i)
{
    return stream << i.sopClassUid << i.sopInstanceUid << i.studyUid << i.seriesUid << i.modality
                  << i.patientName << i.patientId << i.patientBirthDate << i.patientSex << i.studyDate
                  << i.studyTime << i.studyId << i.accessionNumber << i.referringPhysician << i.frames;
}

QDataStream &operator>>(QDataStream &stream, DicomInstance &i)
{
    return stream >> i.sopClassUid >> i.sopInstanceUid >> i.studyUid >> i.seriesUid >> i.modality
            >> i.patientName >> i.patientId >> i.patientBirthDate >> i.patientSex >> i.studyDate
            >> i.studyTime >> i.studyId >> i.accessionNumber >> i.referringPhysician >> i.frames;
}

// DCMTK's read of the header at path, run in a decoding child: DCMTK's words when it cannot load
// the file, then the attributes it found.
MedicalImageReader::Result readHeader(const QString &path, const DecoderProcess::Context &)
{
    MedicalImageReader::Result result;
    // Writes go straight into the payload's bytes, so the result can be returned without a further
    // copy step.
    QDataStream stream(&result.payload, QIODevice::WriteOnly);
    DcmFileFormat format;
    const QByteArray local = QFile::encodeName(path);
    // Values longer than 4 KiB (the pixel data above all) are left on the disk and never decoded.
    const OFCondition loaded = format.loadFile(local.constData(), EXS_Unknown, EGL_noChange, 4096);
    DicomInstance out;
    if (loaded.bad()) {
        QString condition = QString::fromLocal8Bit(loaded.text());
        if (condition.isEmpty())
            condition = QStringLiteral("?"); // an empty condition says the file loaded
        // The still empty instance is sent along so that the payload has the same layout on
        // failure as on success, and the reader needs no second format.
        stream << condition << out;
        return result;
    }
    DcmDataset *dataset = format.getDataset();
    // Names in GB18030 or Latin-1 go into a UTF-8 report; a file whose character set cannot be
    // converted keeps its UIDs (plain ASCII) and loses its names, rather than carrying wrong ones.
    const bool converted = dataset->convertToUTF8().good();
    out.sopClassUid = stringOf(dataset, DCM_SOPClassUID);
    out.sopInstanceUid = stringOf(dataset, DCM_SOPInstanceUID);
    out.studyUid = stringOf(dataset, DCM_StudyInstanceUID);
    out.seriesUid = stringOf(dataset, DCM_SeriesInstanceUID);
    out.modality = stringOf(dataset, DCM_Modality);
    out.patientId = stringOf(dataset, DCM_PatientID);
    out.patientBirthDate = stringOf(dataset, DCM_PatientBirthDate);
    out.patientSex = stringOf(dataset, DCM_PatientSex);
    out.studyDate = stringOf(dataset, DCM_StudyDate);
    out.studyTime = stringOf(dataset, DCM_StudyTime);
    out.accessionNumber = stringOf(dataset, DCM_AccessionNumber);
    Sint32 frames = 1;
    // A missing, unreadable, zero or negative count leaves out.frames at its default of 1.
    if (dataset->findAndGetSint32(DCM_NumberOfFrames, frames).good() && frames > 1)
        out.frames = int(frames);
    if (converted) {
        out.patientName = stringOf(dataset, DCM_PatientName);
        out.studyId = stringOf(dataset, DCM_StudyID);
        out.referringPhysician = stringOf(dataset, DCM_ReferringPhysicianName);
    }
    stream << QString() << out;
    return result;
}

} // namespace

bool DicomInstance::isDicomFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The marker follows a preamble of 128 bytes, so 132 bytes cover both. A shorter file returns
    // fewer bytes and is refused by the size test.
    const QByteArray head = file.read(132);
    return head.size() == 132 && head.mid(128) == "DICM";
}

bool DicomInstance::read(const QString &path, DicomInstance *instance, QString *error)
{
    // The child gets ten seconds for the header; past that the caller sees the timeout text of the
    // other overload.
    DecoderProcess::Limits limits;
    limits.milliseconds = 10000;
    return read(path, instance, error, &readHeader, limits);
}

bool DicomInstance::read(const QString &path, DicomInstance *instance, QString *error,
                         DecoderProcess::Work parse, const DecoderProcess::Limits &limits)
{
    // Gives every refusal the same frame with the path, and returns false so that callers can
    // return it directly. A null error pointer is allowed.
    auto fail = [&](const QString &why) {
        if (error)
            *error = tr("无法读取 %1 的 DICOM 标识：%2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    // The parse gets an absolute path, so it does not depend on the working directory of the
    // process that opens the file.
    const MedicalImageReader::Result result = DecoderProcess::run(QFileInfo(path).fileName(), parse,
                                                                  QFileInfo(path).absoluteFilePath(), limits);
    // Tested before the payload is looked at, so a timeout gets its own message rather than the
    // general one for a child that ended early. The limit is shown in seconds: 10000 ms reads as
    // 10.
    if (result.error == MedicalImageReader::Error::TimedOut)
        return fail(
                tr("解码超时（超过%1秒），已停止读取，文件可能已损坏！").arg(limits.milliseconds / 1000.0));
    QString unloadable;
    DicomInstance out;
    QDataStream stream(result.payload);
    stream >> unloadable >> out;
    // A child that died before writing its whole answer leaves a short payload, which the stream
    // reports as reading past the end. This has to come before unloadable is used, because an
    // empty unloadable would otherwise pass for a loaded file.
    if (!result.isOk() || stream.status() != QDataStream::Ok)
        return fail(tr("无法解码：读取它的过程意外终止，文件可能已损坏！"));
    if (!unloadable.isEmpty())
        return fail(unloadable);
    out.file = path;
    // All missing UIDs are gathered first, so one message names them together. An absent series
    // UID is not a refusal. *instance is assigned only after these tests, so a failed read leaves
    // the caller's object as it was.
    QStringList missing;
    if (out.sopClassUid.isEmpty())
        missing << QStringLiteral("SOP Class UID (0008,0016)");
    if (out.sopInstanceUid.isEmpty())
        missing << QStringLiteral("SOP Instance UID (0008,0018)");
    if (out.studyUid.isEmpty())
        missing << QStringLiteral("Study Instance UID (0020,000D)");
    if (!missing.isEmpty())
        return fail(tr("缺少 %1").arg(missing.join(QStringLiteral(", "))));
    *instance = out;
    return true;
}
