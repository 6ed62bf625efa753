/*
 * Runs a connection test, searches at study, series and image level and the sending of files
 * against one PACS, each as a blocking call with an association of its own. The calls share a
 * pattern: a client is made for the configured transport, the contexts are offered while the
 * association opens, the requests run, and DCMTK's conditions and DIMSE statuses become a
 * PacsOutcome. The searches only build keys and unpack answers; the private class does the
 * exchange. DCMTK's log lines reach the calling thread's list through an appender, and the wording
 * of a rejected association is taken from there.
 */
#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsClientPrivate.h"

namespace {

// Logging happens on the thread that caused it, so the thread-local list keeps the lines of
// parallel calls apart. A thread with no NetworkLogScope open has a null list and its lines are
// dropped.
class NetworkLogAppender : public dcmtk::log4cplus::Appender
{
public:
    // log4cplus wants this call in the most derived destructor: it ends in close(), which is
    // virtual and no longer reachable from the base class's destructor.
    ~NetworkLogAppender() override { destructorImpl(); }
    void close() override { }

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent &event) override
    {
        if (t_networkLog)
            *t_networkLog << QString::fromLocal8Bit(event.getMessage().c_str());
    }
};

// Reads all values of an element, joined by backslashes, so two modalities arrive as "CT\SR" and
// not just the first. UTF-8 is right here because runFind() converts each answer before handing it
// over. A missing element gives an empty text.
QString text(DcmItem *item, const DcmTagKey &key)
{
    OFString value;
    if (item->findAndGetOFStringArray(key, value).bad())
        return QString();
    return QString::fromUtf8(value.c_str()).trimmed();
}

// Keeps "not said" apart from zero: "12" gives 12 and "0" gives 0, while a missing, empty or
// non-numeric value gives -1.
int number(DcmItem *item, const DcmTagKey &key)
{
    bool ok = false;
    const int n = text(item, key).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

void prepareToolkit()
{
    // Runs once per process, however many clients are made: a second appender would put each line
    // into the list twice.
    static std::once_flag once;
    std::call_once(once, [] {
        // The network module's lines go to the collecting appender only, never to the console, the
        // log or the DICOM reader's own collector of reports (which a retrieval beside a read would
        // otherwise fill): at the error level none of them carries a data set, and so none a
        // patient's name. The data module's reports stay the reader's, untouched here.
        OFLogger network = OFLog::getLogger("dcmtk.dcmnet");
        network.setLogLevel(OFLogger::ERROR_LOG_LEVEL);
        network.setAdditivity(false);
        network.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new NetworkLogAppender));
    });
}

PacsClient::PacsClient(const PacsSettings &settings)
    : d(std::make_unique<PacsClientPrivate>(settings))
{
}

// Defined here because the unique_ptr can delete PacsClientPrivate only where that type is
// complete; the public header just declares it.
PacsClient::~PacsClient() = default;

PacsOutcome PacsClient::echo()
{
    // Must be open before the association is: failure() looks through the lines collected so far
    // for the reason of a rejection.
    const NetworkLogScope logScope;
    return d->withScu([&](auto &scu) -> PacsOutcome {
        PacsOutcome outcome = d->open(scu, [](auto &s) {
            s.addPresentationContext(UID_VerificationSOPClass, uncompressedSyntaxes());
        });
        if (outcome.ok()) {
            const OFCondition cond = scu.sendECHORequest(0);
            outcome = cond.good() ? PacsOutcome() : d->failure(cond, tr("回应测试"));
            scu.releaseAssociation();
        }
        return outcome;
    });
}

PacsOutcome PacsClient::findStudies(const PacsStudyQuery &query, QVector<PacsStudy> *studies)
{
    DcmDataset keys;
    keys.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    keys.putAndInsertString(DCM_StudyInstanceUID, "");
    QString dates;
    // One open end keeps the hyphen: from 20240101 with no end becomes "20240101-". With both ends
    // empty the key stays empty and does not restrict the date.
    if (!query.dateFrom.isEmpty() || !query.dateTo.isEmpty())
        dates = query.dateFrom + QLatin1Char('-') + query.dateTo;
    keys.putAndInsertString(DCM_StudyDate, dates.toLatin1().constData());
    // UTF-8 matches the character set that runFind() declares in the keys before they are sent.
    keys.putAndInsertString(DCM_PatientID, query.patientId.toUtf8().constData());
    keys.putAndInsertString(DCM_PatientName, query.patientName.toUtf8().constData());
    keys.putAndInsertString(DCM_StudyDescription, "");
    keys.putAndInsertString(DCM_ModalitiesInStudy, query.modality.toLatin1().constData());
    keys.putAndInsertString(DCM_NumberOfStudyRelatedInstances, "");
    return d->find(keys, [studies](DcmDataset *answer) {
        PacsStudy study;
        study.studyInstanceUid = text(answer, DCM_StudyInstanceUID);
        study.date = text(answer, DCM_StudyDate);
        study.patientId = text(answer, DCM_PatientID);
        study.patientName = text(answer, DCM_PatientName);
        study.description = text(answer, DCM_StudyDescription);
        study.modalities = text(answer, DCM_ModalitiesInStudy);
        study.images = number(answer, DCM_NumberOfStudyRelatedInstances);
        // Answers are appended, so what the vector already held stays. Those that came before a
        // failure are delivered too; the outcome tells whether the list is complete.
        if (studies)
            *studies << study;
    });
}

PacsOutcome PacsClient::findSeries(const QString &studyInstanceUid, QVector<PacsSeries> *series)
{
    DcmDataset keys;
    // Below study level the search is hierarchical: the UID of the level above must be given,
    // while the empty keys name the attributes wanted back.
    keys.putAndInsertString(DCM_QueryRetrieveLevel, "SERIES");
    keys.putAndInsertString(DCM_StudyInstanceUID, studyInstanceUid.toLatin1().constData());
    keys.putAndInsertString(DCM_SeriesInstanceUID, "");
    keys.putAndInsertString(DCM_Modality, "");
    keys.putAndInsertString(DCM_SeriesNumber, "");
    keys.putAndInsertString(DCM_SeriesDescription, "");
    keys.putAndInsertString(DCM_NumberOfSeriesRelatedInstances, "");
    return d->find(keys, [series](DcmDataset *answer) {
        PacsSeries one;
        one.seriesInstanceUid = text(answer, DCM_SeriesInstanceUID);
        one.modality = text(answer, DCM_Modality);
        one.number = text(answer, DCM_SeriesNumber);
        one.description = text(answer, DCM_SeriesDescription);
        one.images = number(answer, DCM_NumberOfSeriesRelatedInstances);
        if (series)
            *series << one;
    });
}

PacsOutcome PacsClient::findImages(const QString &studyInstanceUid, const QString &seriesInstanceUid,
                                   QVector<PacsImage> *images)
{
    DcmDataset keys;
    keys.putAndInsertString(DCM_QueryRetrieveLevel, "IMAGE");
    keys.putAndInsertString(DCM_StudyInstanceUID, studyInstanceUid.toLatin1().constData());
    keys.putAndInsertString(DCM_SeriesInstanceUID, seriesInstanceUid.toLatin1().constData());
    keys.putAndInsertString(DCM_SOPInstanceUID, "");
    keys.putAndInsertString(DCM_SOPClassUID, "");
    keys.putAndInsertString(DCM_InstanceNumber, "");
    return d->find(keys, [images](DcmDataset *answer) {
        PacsImage image;
        image.sopInstanceUid = text(answer, DCM_SOPInstanceUID);
        image.sopClassUid = text(answer, DCM_SOPClassUID);
        image.number = text(answer, DCM_InstanceNumber);
        if (images)
            *images << image;
    });
}
PacsOutcome PacsClient::store(const QStringList &paths, QStringList *sent)
{
    // Each file's class and transfer syntax, from its meta header.
    struct FileKind
    {
        QString path;
        OFString sopClass;
        OFString syntax;
    };
    // All files are examined before any connection is made, so one unusable file ends the call
    // with nothing sent.
    QVector<FileKind> kinds;
    for (const QString &path : paths) {
        DcmFileFormat file;
        // Only the meta header is read, which spares loading the pixel data of each file just to
        // learn its class and syntax.
        const OFCondition cond = file.loadFile(QFile::encodeName(path).constData(), EXS_Unknown, EGL_noChange,
                                               DCM_MaxReadLength, ERM_metaOnly);
        FileKind kind {path, OFString(), OFString()};
        file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, kind.sopClass);
        file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, kind.syntax);
        if (cond.bad() || kind.sopClass.empty() || kind.syntax.empty())
            return {PacsOutcome::Failed,
                    tr("“%1”不是带文件头的DICOM文件，无法发送").arg(QFileInfo(path).fileName()), path};
        kinds << kind;
    }
    if (kinds.isEmpty())
        return {};

    const NetworkLogScope logScope;
    return d->withScu([&](auto &scu) -> PacsOutcome {
        PacsOutcome outcome = d->open(scu, [&kinds](auto &s) {
            QVector<QPair<OFString, OFString>> offered;
            for (const FileKind &kind : kinds) {
                const QPair<OFString, OFString> pair(kind.sopClass, kind.syntax);
                // Files of the same class and syntax share one context. Context IDs are the odd
                // numbers from 1 to 255, so an association has room for 128 at most, and the limit
                // stays under that.
                if (offered.contains(pair) || offered.size() >= 127)
                    continue;
                offered << pair;
                // One syntax per context: a server picks a single syntax from those a context
                // lists, and each file has to go in its own.
                OFList<OFString> syntaxes;
                syntaxes.push_back(kind.syntax);
                s.addPresentationContext(kind.sopClass, syntaxes);
            }
        });
        // Stops at the first outcome that is not Done, and does not start when opening failed;
        // *sent therefore gains files in the order of paths, up to the one that stopped it.
        for (int i = 0; outcome.ok() && i < kinds.size(); ++i) {
            const FileKind &kind = kinds.at(i);
            const T_ASC_PresentationContextID id = scu.findPresentationContextID(kind.sopClass, kind.syntax);
            if (id == 0) {
                outcome = {PacsOutcome::Refused,
                           tr("PACS不接受“%1”这类对象").arg(QFileInfo(kind.path).fileName()), kind.path};
                break;
            }
            Uint16 status = 0;
            const OFCondition cond
                    = scu.sendSTORERequest(id, QFile::encodeName(kind.path).constData(), nullptr, status);
            // Warning statuses count as taken: 0xB007 masked with 0xf000 gives 0xb000, so the file
            // is listed as sent. 0xA700 gives 0xa000 and ends the call as a refusal.
            if (cond.bad())
                outcome = d->failure(cond, tr("发送"));
            else if (status != STATUS_Success && (status & 0xf000) != 0xb000) {
                outcome = d->refusedStatus(status, tr("接收“%1”").arg(QFileInfo(kind.path).fileName()));
                outcome.path = kind.path;
            } else if (sent)
                *sent << kind.path;
        }
        // After a failed opening or a broken connection there may be no association left to close.
        // One that is still up is released in order after success and aborted otherwise, even when
        // only a single file was refused.
        if (scu.isConnected()) {
            if (outcome.ok())
                scu.releaseAssociation();
            else
                scu.abortAssociation();
        }
        return outcome;
    });
}
