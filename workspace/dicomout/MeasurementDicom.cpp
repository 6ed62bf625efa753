#include "workspace/dicomout/MeasurementDicom.h"

#include "workspace/dicomout/MeasurementReport.h"
#include "workspace/dicomout/MeasurementReportReader.h"
#include "workspace/dicomout/SecondaryCapture.h"
#include "workspace/record/MeasurementPicture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MeasurementDicom", text);
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

MeasurementDicom::Case MeasurementDicom::prepare(MeasurementRecord *record, const QString &captureFolder)
{
    Case c;
    QStringList hashes;
    std::array<bool, 3> jpeg {};
    for (size_t n = 0; n < record->pictures.size(); ++n) {
        auto &picture = record->pictures[n];
        if (!picture)
            continue;
        picture->captureUid.clear();
        hashes << picture->sha256;
        const QString shown = QDir::toNativeSeparators(picture->file);
        if (picture->sha256.isEmpty()) {
            c.failures << tr("影像%1（%2）在测量时未能读取，无法在 DICOM 报告中引用").arg(n + 1).arg(shown);
            continue;
        }
        if (!DicomInstance::isDicomFile(picture->file)) {
            jpeg[n] = true;
            continue;
        }
        // The report names the instance that was measured, so a file changed since is not taken.
        DicomInstance instance;
        QString error;
        if (sha256Of(picture->file) != picture->sha256)
            c.failures << tr("影像%1（%2）在测量后已改变，无法在 DICOM 报告中引用").arg(n + 1).arg(shown);
        else if (!DicomInstance::read(picture->file, &instance, &error))
            c.failures << error;
        else
            c.instances[n] = instance;
    }
    c.subject = DicomSubject::of(DicomSubject::caseHash(hashes), c.instances);
    const QString folder = captureFolder.isEmpty() ? SecondaryCapture::defaultFolder() : captureFolder;
    for (size_t n = 0; n < record->pictures.size(); ++n) {
        if (!jpeg[n])
            continue;
        auto &picture = record->pictures[n];
        QString error;
        if (!SecondaryCapture::prepare(picture->file, picture->sha256, c.subject, &c.captures[n], &error,
                                       folder)) {
            c.failures << error;
            continue;
        }
        c.instances[n] = c.captures[n].instance;
        picture->captureUid = c.instances[n]->sopInstanceUid;
    }
    return c;
}

MeasurementDicom::Written MeasurementDicom::write(const MeasurementRecord &record, const Case &dicomCase,
                                                  const QString &pictureFolder, const QString &revisedReport)
{
    Written written;
    QStringList captureErrors;
    for (size_t n = 0; n < record.pictures.size(); ++n) {
        // A capture that fails here keeps its UID in the row and the report: the UID is fixed by
        // the picture and the study, and the next save of the picture writes it.
        QString error;
        if (dicomCase.instances[n] && !SecondaryCapture::save(dicomCase.captures[n], &error))
            captureErrors << error;
    }
    written.captureError = (dicomCase.failures + captureErrors).join(tr("；"));

    const QString folder = pictureFolder.isEmpty() ? MeasurementPicture::defaultFolder() : pictureFolder;
    // A revision's report names the report of the row it revises and keeps its tracking UID; a row
    // saved before reports carried their rows has none to be found, and its revision starts anew.
    std::optional<MeasurementReport::Predecessor> predecessor;
    std::optional<MeasurementReportReader::Report> previous;
    if (!record.revises.isEmpty() && !revisedReport.isEmpty())
        previous = MeasurementReportReader::read(revisedReport, nullptr);
    if (previous && previous->record.rowId.compare(record.revises, Qt::CaseInsensitive) != 0)
        previous.reset();
    if (!previous)
        previous = MeasurementReportReader::findByRowId(folder, record.revises);
    if (previous)
        predecessor = MeasurementReport::Predecessor {previous->report, previous->trackingUid};
    const QString stem = record.picture.isEmpty()
            ? QLocale::c().toString(record.time, QStringLiteral("yyyy-MM-dd_HHmmss"))
            : QFileInfo(record.picture).completeBaseName();
    for (int n = 0; n < 100; ++n) {
        const QString name
                = n == 0 ? stem + QStringLiteral(".dcm") : QStringLiteral("%1_%2.dcm").arg(stem).arg(n);
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            continue;
        written.reportError = MeasurementReport::write(record, dicomCase.subject, dicomCase.instances, path,
                                                       QString(), nullptr, predecessor);
        if (written.reportError.isEmpty())
            written.reportName = name;
        // A name taken between the look and the write is passed by; any other failure is final.
        if (written.reportError.isEmpty() || !QFileInfo::exists(path))
            return written;
    }
    if (written.reportError.isEmpty())
        written.reportError = tr("%1 中没有可用的报告文件名").arg(QDir::toNativeSeparators(folder));
    return written;
}

QString MeasurementDicom::patientNote(const DicomSubject &subject)
{
    if (!subject.anonymous)
        return QString();
    // The anonymous ID itself is in the report; the tip says only why there is one.
    return subject.patientsDiffer ? tr("影像属于不同病人，DICOM 报告使用匿名病人。")
                                  : tr("影像未标明病人，DICOM 报告使用匿名病人。");
}
