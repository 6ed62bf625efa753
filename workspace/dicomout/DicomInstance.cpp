#include "workspace/dicomout/DicomInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DicomInstance", text);
}

QString stringOf(DcmItem *item, const DcmTagKey &tag)
{
    OFString value;
    if (item->findAndGetOFStringArray(tag, value).bad())
        return QString();
    return QString::fromUtf8(value.c_str()).trimmed();
}

} // namespace

bool DicomInstance::isDicomFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(132);
    return head.size() == 132 && head.mid(128) == "DICM";
}

bool DicomInstance::read(const QString &path, DicomInstance *instance, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = tr("无法读取 %1 的 DICOM 标识：%2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    DcmFileFormat format;
    const QByteArray local = QFile::encodeName(path);
    // Values longer than 4 KiB (the pixel data above all) are left on the disk and never decoded.
    const OFCondition loaded = format.loadFile(local.constData(), EXS_Unknown, EGL_noChange, 4096);
    if (loaded.bad())
        return fail(QString::fromLocal8Bit(loaded.text()));
    DcmDataset *dataset = format.getDataset();
    // Names in GB18030 or Latin-1 go into a UTF-8 report; a file whose character set cannot be
    // converted keeps its UIDs (plain ASCII) and loses its names, rather than carrying wrong ones.
    const bool converted = dataset->convertToUTF8().good();
    DicomInstance out;
    out.file = path;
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
    if (dataset->findAndGetSint32(DCM_NumberOfFrames, frames).good() && frames > 1)
        out.frames = int(frames);
    if (converted) {
        out.patientName = stringOf(dataset, DCM_PatientName);
        out.studyId = stringOf(dataset, DCM_StudyID);
        out.referringPhysician = stringOf(dataset, DCM_ReferringPhysicianName);
    }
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
