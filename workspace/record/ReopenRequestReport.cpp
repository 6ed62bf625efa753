// ReopenRequest from a DICOM report: what the report holds, and its pictures found beside it.

#include "workspace/record/ReopenRequest.h"

#include "workspace/dicomout/DicomInstance.h"
#include "workspace/dicomout/MeasurementReportReader.h"
#include "workspace/record/PictureFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString tr(const char *text)
{
    // The context is the same as in ReopenRequest.cpp, so wording used in both places shares one
    // translation.
    return QCoreApplication::translate("ReopenRequest", text);
}

// The DICOM file among the folders' files whose SOP Instance UID is uid: a picture retrieved again
// from a PACS keeps its UID under other bytes, and a JPEG's capture carries the picture's UID. The
// file at except (the picture's saved path, whose bytes changed) is not taken on its UID alone.
QString findInstance(const QStringList &folders, const QString &uid, const QString &except)
{
    // Folders are searched in the order given and files by name, without going into subfolders;
    // the first match wins. A folder that does not exist simply lists no files.
    for (const QString &folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            const QString path = file.absoluteFilePath();
            if (path == except)
                continue;
            DicomInstance instance;
            // Structured reports are passed over even when the UID matches, since the measurement
            // report itself usually lies in one of these folders and is no picture.
            if (DicomInstance::isDicomFile(path) && DicomInstance::read(path, &instance, nullptr)
                && instance.sopInstanceUid == uid && instance.modality != QLatin1String("SR"))
                return path;
        }
    }
    return QString();
}

} // namespace

bool ReopenRequest::isReport(const QString &path)
{
    // Either sign is enough, so a file called X.DCM goes the report way even if its content is not
    // DICOM, and it is then up to prepareReport() to refuse it.
    return DicomInstance::isDicomFile(path)
            || QFileInfo(path).suffix().compare(QLatin1String("dcm"), Qt::CaseInsensitive) == 0;
}

QString ReopenRequest::cannotReopen(const QString &why) const
{
    if (!reportPath.isEmpty())
        return tr("DICOM 报告 %1 无法重新打开：%2").arg(QDir::toNativeSeparators(reportPath), why);
    return tr("第%1行无法重新打开：%2").arg(rowNumber).arg(why);
}

std::optional<ReopenRequest> ReopenRequest::prepareReport(const QString &reportPath, bool blind,
                                                          QString *refusal, const Chooser &choose)
{
    ReopenRequest request;
    // This must be set before the first refusal: cannotReopen() picks its wording by reportPath
    // and would otherwise speak of row 0.
    request.reportPath = QFileInfo(reportPath).absoluteFilePath();
    auto refuse = [&](const QString &why) {
        if (refusal)
            *refusal = request.cannotReopen(why);
        return std::nullopt;
    };
    QString why;
    const std::optional<MeasurementReportReader::Report> report
            = MeasurementReportReader::read(reportPath, &why);
    if (!report)
        return refuse(why);
    std::optional<ReopenPlan> plan = ReopenPlan::of(report->record, blind, &why);
    if (!plan)
        return refuse(why);
    // The table path and row number keep their defaults, which is how a request from a report
    // differs from one made from a row.
    request.rowId = report->record.rowId;
    request.record = report->record;
    request.plan = *plan;

    const QString folder = QFileInfo(request.reportPath).absolutePath();
    PictureFinder finder(folder);
    for (int n = 0; n < 3; ++n) {
        const ReopenPlan::Picture &picture = plan->pictures.at(size_t(n));
        const PictureFinder::Outcome found = finder.locate(n + 1, picture.file, picture.sha256);
        // A match by hash is taken first. Both a changed and a missing picture go on to the UID
        // search, because a file with other bytes may still be the same instance.
        if (found.kind == PictureFinder::Outcome::Found || found.kind == PictureFinder::Outcome::Moved) {
            request.paths.at(size_t(n)) = found.path;
            if (found.kind == PictureFinder::Outcome::Moved)
                request.notes << found.message;
            continue;
        }
        const QString uid = report->pictureUids.at(size_t(n));
        // For a report /a/r.dcm and a picture saved as /b/p.dcm, the folders are /a, /a/captures
        // and /b, and /b/p.dcm itself is skipped.
        const QString byUid = uid.isEmpty() ? QString()
                                            : findInstance({folder, folder + QStringLiteral("/captures"),
                                                            QFileInfo(picture.file).absolutePath()},
                                                           uid, QFileInfo(picture.file).absoluteFilePath());
        if (!byUid.isEmpty()) {
            // The bytes were not matched here, only the UID, so the note tells how the picture was
            // found.
            request.paths.at(size_t(n)) = byUid;
            request.notes << tr("第%1张影像按报告所引用的 SOP 实例 UID 找到：%2")
                                     .arg(n + 1)
                                     .arg(QDir::toNativeSeparators(byUid));
            continue;
        }
        // This waits until the UID search has failed; refusing earlier would shut out a copy
        // retrieved again beside a changed file.
        if (found.kind == PictureFinder::Outcome::Changed)
            return refuse(found.message);
        QString message;
        // Only a missing picture gets this far. The user's file is checked against the saved
        // SHA-256, not against the UID.
        if (!request.takeChosen(finder, n, picture, choose, found.message, &message))
            return refuse(message);
    }
    return request;
}
