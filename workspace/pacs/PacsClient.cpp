#include "workspace/pacs/PacsClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPair>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scp.h>
#include <dcmtk/dcmnet/scu.h>
#include <dcmtk/dcmtls/tlsscu.h>
#include <dcmtk/oflog/appender.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Hidden, so that a reader of the folder never takes a half-received image for one.
const char kPartPrefix[] = ".part-";

// DCMTK's network module says why an association failed only in its log; while a call of this
// client runs, its thread collects those lines here.
thread_local QStringList *t_networkLog = nullptr;

// Collects the network module's lines on this thread for as long as it lives.
class NetworkLogScope
{
public:
    NetworkLogScope() { t_networkLog = &lines; }
    ~NetworkLogScope() { t_networkLog = nullptr; }
    QStringList lines;
};

class NetworkLogAppender : public dcmtk::log4cplus::Appender
{
public:
    ~NetworkLogAppender() override { destructorImpl(); }
    void close() override { }

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent &event) override
    {
        if (t_networkLog)
            *t_networkLog << QString::fromLocal8Bit(event.getMessage().c_str());
    }
};

void prepareToolkit()
{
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

// The storage classes a retrieval accepts: radiographs and the other images this program opens,
// and the reports and captures it sends itself.
const char *const kStorageClasses[] = {
        UID_DigitalXRayImageStorageForPresentation,
        UID_DigitalXRayImageStorageForProcessing,
        UID_ComputedRadiographyImageStorage,
        UID_SecondaryCaptureImageStorage,
        UID_MultiframeGrayscaleByteSecondaryCaptureImageStorage,
        UID_MultiframeGrayscaleWordSecondaryCaptureImageStorage,
        UID_MultiframeTrueColorSecondaryCaptureImageStorage,
        UID_DigitalMammographyXRayImageStorageForPresentation,
        UID_DigitalMammographyXRayImageStorageForProcessing,
        UID_DigitalIntraOralXRayImageStorageForPresentation,
        UID_CTImageStorage,
        UID_EnhancedCTImageStorage,
        UID_MRImageStorage,
        UID_UltrasoundImageStorage,
        UID_UltrasoundMultiframeImageStorage,
        UID_XRayAngiographicImageStorage,
        UID_XRayRadiofluoroscopicImageStorage,
        UID_NuclearMedicineImageStorage,
        UID_VLPhotographicImageStorage,
        UID_BasicTextSRStorage,
        UID_EnhancedSRStorage,
        UID_ComprehensiveSRStorage,
        UID_EncapsulatedPDFStorage,
};

// What a retrieval offers: the uncompressed forms and the compressions the DICOM reader decodes.
OFList<OFString> retrieveSyntaxes()
{
    OFList<OFString> syntaxes;
    for (const char *uid : {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
                            UID_JPEGProcess14SV1TransferSyntax, UID_JPEGProcess1TransferSyntax,
                            UID_JPEGLSLosslessTransferSyntax, UID_RLELosslessTransferSyntax})
        syntaxes.push_back(uid);
    return syntaxes;
}

OFList<OFString> uncompressedSyntaxes()
{
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    return syntaxes;
}

// A SOP Instance UID becomes a file name only when it is one: digits and dots, at most 64.
bool isPlainUid(const char *uid)
{
    const size_t length = std::strlen(uid);
    if (length == 0 || length > 64 || uid[0] == '.')
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (!(uid[i] == '.' || (uid[i] >= '0' && uid[i] <= '9')))
            return false;
    }
    return true;
}

QString text(DcmItem *item, const DcmTagKey &key)
{
    OFString value;
    if (item->findAndGetOFStringArray(key, value).bad())
        return QString();
    return QString::fromUtf8(value.c_str()).trimmed();
}

int number(DcmItem *item, const DcmTagKey &key)
{
    bool ok = false;
    const int n = text(item, key).toInt(&ok);
    return ok ? n : -1;
}

QString statusText(Uint16 status)
{
    return QStringLiteral("0x%1").arg(status, 4, 16, QLatin1Char('0'));
}

} // namespace

// Receives one image into folder: under a hidden name by receive, then renamed to
// "<SOP Instance UID>.dcm" once whole. An empty text when it came whole, else why not (*cond
// then holds the network's condition when it was the network that failed).
QString receiveWhole(const QString &folder, const char *instanceUid,
                     const std::function<OFCondition(const OFString &part)> &receive, OFCondition *cond,
                     QString *whole)
{
    // The file name is this client's own, never a path the server could have chosen.
    if (!isPlainUid(instanceUid))
        return PacsClient::tr("PACS发来的图像编号不合规定，未保存");
    const QString uid = QString::fromLatin1(instanceUid);
    const QString part = folder + QLatin1Char('/') + QLatin1String(kPartPrefix) + uid;
    *whole = folder + QLatin1Char('/') + uid + QStringLiteral(".dcm");
    *cond = receive(QFile::encodeName(part).constData());
    if (cond->bad()) {
        QFile::remove(part);
        return QString();
    }
#ifdef Q_OS_UNIX
    const bool moved
            = std::rename(QFile::encodeName(part).constData(), QFile::encodeName(*whole).constData()) == 0;
#else
    QFile::remove(*whole);
    const bool moved = QFile::rename(part, *whole);
#endif
    if (!moved) {
        QFile::remove(part);
        return PacsClient::tr("无法把收到的图像存入“%1”").arg(QDir::toNativeSeparators(folder));
    }
    return QString();
}

// This program's own port for a C-MOVE: takes the images that the PACS, and only it, sends.
class MoveReceiver : public DcmSCP
{
public:
    QString folder;
    QString peerAeTitle;
    std::atomic_bool stop {false};
    std::atomic_int received {0};
    std::mutex lock; // guards the three below
    QStringList files;
    QString problem;
    OFCondition condition = EC_Normal;

protected:
    OFCondition handleIncomingCommand(T_DIMSE_Message *message,
                                      const DcmPresentationContextInfo &info) override
    {
        if (message->CommandField != DIMSE_C_STORE_RQ)
            return DcmSCP::handleIncomingCommand(message, info);
        T_DIMSE_C_StoreRQ &request = message->msg.CStoreRQ;
        const T_ASC_PresentationContextID id = info.presentationContextID;
        OFCondition cond = EC_Normal;
        QString whole;
        const QString why = receiveWhole(
                folder, request.AffectedSOPInstanceUID,
                [&](const OFString &part) { return receiveSTORERequest(request, id, part); }, &cond, &whole);
        const bool ok = why.isEmpty() && cond.good();
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (ok)
                files << whole;
            else if (problem.isEmpty() && condition.good()) {
                problem = why;
                condition = cond;
            }
        }
        if (ok)
            ++received;
        if (cond.bad())
            return cond;
        return sendSTOREResponse(id, request, ok ? STATUS_Success : STATUS_STORE_Refused_OutOfResources);
    }

    OFBool checkCallingAETitleAccepted(const OFString &callingAE) override
    {
        return QString::fromLatin1(callingAE.c_str()).trimmed() == peerAeTitle;
    }
    OFBool stopAfterConnectionTimeout() override { return stop.load(); }
    OFBool stopAfterCurrentAssociation() override { return stop.load(); }
};

// A client on the plain transport (Base DcmSCU) or on TLS (Base DcmTLSSCU).
template<class Base> class PacsScu : public Base
{
public:
    // The running retrieval, when there is one.
    QString folder;
    QStringList *files = nullptr;
    const PacsProgress *progress = nullptr;
    const std::atomic_bool *cancel = nullptr;
    int received = 0;
    int announced = 0;
    QString storeProblem;
    // Why an image could not be received, when the connection failed under it, and how long
    // before that the last bytes had come: a server that went away closes at once, a hung one
    // only when the time-out has run out.
    OFCondition storeCondition = EC_Normal;
    QElapsedTimer sinceBytes;
    // The own port's receiver while a C-MOVE runs.
    MoveReceiver *moveReceiver = nullptr;

    bool cancelled() const { return cancel && cancel->load(); }

protected:
    OFCondition handleSTORERequestFile(T_ASC_PresentationContextID *presID, const OFString &,
                                       T_DIMSE_C_StoreRQ *request) override
    {
        OFCondition cond = EC_Normal;
        QString whole;
        const QString why = receiveWhole(
                folder, request->AffectedSOPInstanceUID,
                [&](const OFString &part) { return Base::handleSTORERequestFile(presID, part, request); },
                &cond, &whole);
        if (!why.isEmpty()) {
            storeProblem = why;
            return makeOFCondition(OFM_dcmnet, 1001, OF_error, "image not stored");
        }
        if (cond.bad()) {
            storeCondition = cond;
            return cond;
        }
        ++received;
        if (files)
            *files << whole;
        report(0);
        return cond;
    }

    OFCondition handleCGETResponse(const T_ASC_PresentationContextID presID, RetrieveResponse *response,
                                   OFBool &continueCGETSession) override
    {
        const OFCondition cond = Base::handleCGETResponse(presID, response, continueCGETSession);
        if (response) {
            const int all = response->m_numberOfRemainingSubops + response->m_numberOfCompletedSubops
                    + response->m_numberOfFailedSubops + response->m_numberOfWarningSubops;
            announced = qMax(announced, all);
        }
        report(0);
        if (cancelled())
            continueCGETSession = OFFalse;
        return cond;
    }

    OFCondition handleMOVEResponse(const T_ASC_PresentationContextID presID, RetrieveResponse *response,
                                   OFBool &waitForNextResponse) override
    {
        const OFCondition cond = Base::handleMOVEResponse(presID, response, waitForNextResponse);
        if (response) {
            const int all = response->m_numberOfRemainingSubops + response->m_numberOfCompletedSubops
                    + response->m_numberOfFailedSubops + response->m_numberOfWarningSubops;
            announced = qMax(announced, all);
        }
        if (moveReceiver)
            received = moveReceiver->received.load();
        report(0);
        if (cancelled())
            waitForNextResponse = OFFalse;
        return cond;
    }

    void notifyRECEIVEProgress(const unsigned long byteCount) override
    {
        sinceBytes.start();
        report(qint64(byteCount));
    }

private:
    void report(qint64 bytes)
    {
        if (progress && *progress)
            (*progress)(received, announced, bytes);
    }
};

class PacsClientPrivate
{
public:
    static QString tr(const char *source) { return PacsClient::tr(source); }

    explicit PacsClientPrivate(const PacsSettings &s)
        : settings(s)
    {
        prepareToolkit();
    }

    // Opens the association with the given presentation contexts; an outcome that is not Done
    // says why it could not be opened.
    template<class Scu, class Contexts> PacsOutcome open(Scu &scu, const Contexts &contexts)
    {
        const QString problem = settings.problem();
        if (!problem.isEmpty())
            return {PacsOutcome::Failed, problem};
        scu.setAETitle(settings.ownAeTitle.toLatin1().constData());
        scu.setPeerAETitle(settings.peerAeTitle.toLatin1().constData());
        scu.setPeerHostName(settings.host.toLatin1().constData());
        scu.setPeerPort(settings.port);
        scu.setConnectionTimeout(settings.connectTimeout);
        // The socket's own time-outs hold while an image streams into its file, where the DIMSE
        // time-out does not; process-wide, like the connection time-out above.
        dcmSocketReceiveTimeout.set(settings.answerTimeout);
        dcmSocketSendTimeout.set(settings.answerTimeout);
        scu.setACSETimeout(Uint32(settings.answerTimeout));
        scu.setDIMSETimeout(Uint32(settings.answerTimeout));
        // Non-blocking, so that the DIMSE time-out holds for every answer, a stalled one too.
        scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
        scu.setVerbosePCMode(OFFalse);
        contexts(scu);
        prepareTransport(scu);
        OFCondition cond = scu.initNetwork();
        if (cond.good()) {
            // DCMTK tells why a server rejected the association only in its debug lines; they are
            // heard while negotiating, when no data set is in them.
            OFLogger network = OFLog::getLogger("dcmtk.dcmnet");
            network.setLogLevel(OFLogger::DEBUG_LOG_LEVEL);
            cond = scu.negotiateAssociation();
            network.setLogLevel(OFLogger::ERROR_LOG_LEVEL);
        }
        if (cond.good())
            return {};
        return failure(cond, tr("连接"));
    }

    // An outcome for a condition of DCMTK's, with the server named and the reason given.
    PacsOutcome failure(const OFCondition &cond, const QString &step) const
    {
        const QString server
                = QStringLiteral("%1@%2:%3").arg(settings.peerAeTitle, settings.host).arg(settings.port);
        if (cond == DUL_ASSOCIATIONREJECTED) {
            QString why;
            const QStringList lines = t_networkLog ? *t_networkLog : QStringList();
            for (const QString &line : lines) {
                const int at = line.indexOf(QLatin1String("Reason: "));
                if (line.contains(QLatin1String("Association Rejected")) && at >= 0)
                    why = line.mid(at + 8).section(QLatin1Char('\n'), 0, 0).trimmed();
            }
            if (why.isEmpty())
                why = tr("未说明原因");

            return {PacsOutcome::Refused, tr("PACS %1 拒绝了连接：%2").arg(server, why)};
        }
        if (cond == NET_EC_NoAcceptablePresentationContexts)
            return {PacsOutcome::Refused, tr("PACS %1 不接受所请求的服务").arg(server)};
        if (cond == DUL_READTIMEOUT || cond == DIMSE_NODATAAVAILABLE)
            return {PacsOutcome::NoAnswer,
                    tr("PACS %1 在%2秒内没有回答（%3）").arg(server).arg(settings.answerTimeout).arg(step)};
        if (cond.module() == OFM_dcmnet && cond.code() == DULC_TCPINITERROR) {
            const QString reason = QString::fromLocal8Bit(cond.text());
            if (reason.contains(QLatin1String("imeout")) || reason.contains(QLatin1String("in progress")))
                return {PacsOutcome::NoAnswer,
                        tr("PACS %1 在%2秒内没有接受连接").arg(server).arg(settings.connectTimeout)};
            return {PacsOutcome::Unreachable, tr("无法连接PACS %1：%2").arg(server, reason)};
        }
        return {PacsOutcome::Failed,
                tr("与PACS %1 的%2中断：%3").arg(server, step, QString::fromLocal8Bit(cond.text()))};
    }

    PacsOutcome refusedStatus(Uint16 status, const QString &step) const
    {
        const QString server
                = QStringLiteral("%1@%2:%3").arg(settings.peerAeTitle, settings.host).arg(settings.port);
        return {PacsOutcome::Refused,
                tr("PACS %1 拒绝了%2（状态 %3）").arg(server, step, statusText(status))};
    }

    // One C-FIND at the level the keys name; each answer's data set, in UTF-8, goes to take.
    PacsOutcome find(DcmDataset &keys, const std::function<void(DcmDataset *)> &take)
    {
        const NetworkLogScope logScope;
        return withScu([&](auto &scu) -> PacsOutcome {
            PacsOutcome outcome = open(scu, [](auto &s) {
                s.addPresentationContext(UID_FINDStudyRootQueryRetrieveInformationModel,
                                         uncompressedSyntaxes());
            });
            if (outcome.ok()) {
                outcome = runFind(scu, keys, take);
                scu.releaseAssociation();
            }
            return outcome;
        });
    }

    template<class Scu>
    PacsOutcome runFind(Scu &scu, DcmDataset &keys, const std::function<void(DcmDataset *)> &take)
    {
        const T_ASC_PresentationContextID id
                = scu.findPresentationContextID(UID_FINDStudyRootQueryRetrieveInformationModel, "");
        if (id == 0)
            return failure(NET_EC_NoAcceptablePresentationContexts, tr("查找"));
        keys.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
        OFList<QRResponse *> responses;
        const OFCondition cond = scu.sendFINDRequest(id, &keys, &responses);
        Uint16 last = 0xffff;
        for (QRResponse *response : responses) {
            last = response->m_status;
            if (response->m_dataset && DICOM_PENDING_STATUS(response->m_status)) {
                response->m_dataset->convertToUTF8();
                take(response->m_dataset);
            }
            delete response;
        }
        if (cond.bad())
            return failure(cond, tr("查找"));
        if (last == 0xffff)
            return {PacsOutcome::Failed, tr("PACS没有说完查找就停下了")};
        if (last != STATUS_Success)
            return refusedStatus(last, tr("查找"));
        return {};
    }

    // Runs body with a client on the transport the settings choose.
    template<class Body> PacsOutcome withScu(const Body &body) const
    {
        if (settings.tls) {
            PacsScu<DcmTLSSCU> scu;
            return body(scu);
        }
        PacsScu<DcmSCU> scu;
        return body(scu);
    }

    void prepareTransport(DcmSCU &) const { }
    // This program's certificate and key (when set) and the certificates it trusts; the server
    // must show one of them.
    void prepareTransport(DcmTLSSCU &scu) const
    {
        scu.addTrustedCertFile(QFile::encodeName(settings.tlsTrustedCertificates).constData());
        if (!settings.tlsCertificate.isEmpty())
            scu.enableAuthentication(QFile::encodeName(settings.tlsPrivateKey).constData(),
                                     QFile::encodeName(settings.tlsCertificate).constData(), "");
        scu.setPeerCertVerification(DCV_requireCertificate);
    }

    PacsSettings settings;
};

PacsClient::PacsClient(const PacsSettings &settings)
    : d(std::make_unique<PacsClientPrivate>(settings))
{
}

PacsClient::~PacsClient() = default;

PacsOutcome PacsClient::echo()
{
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
    if (!query.dateFrom.isEmpty() || !query.dateTo.isEmpty())
        dates = query.dateFrom + QLatin1Char('-') + query.dateTo;
    keys.putAndInsertString(DCM_StudyDate, dates.toLatin1().constData());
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
        if (studies)
            *studies << study;
    });
}

PacsOutcome PacsClient::findSeries(const QString &studyInstanceUid, QVector<PacsSeries> *series)
{
    DcmDataset keys;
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

PacsOutcome PacsClient::retrieve(const QVector<PacsRetrieveItem> &items, const QString &folder,
                                 QStringList *files, const PacsProgress &progress,
                                 const std::atomic_bool *cancel)
{
    if (!QDir().mkpath(folder))
        return {PacsOutcome::Failed, tr("无法建立文件夹“%1”").arg(QDir::toNativeSeparators(folder))};
    const NetworkLogScope logScope;
    return d->withScu([&](auto &scu) -> PacsOutcome {
        scu.folder = QFileInfo(folder).absoluteFilePath();
        scu.files = files;
        scu.progress = &progress;
        scu.cancel = cancel;
        // Received straight into the file, byte for byte as the server sends it.
        scu.setStorageMode(DCMSCU_STORAGE_BIT_PRESERVING);

        // By C-MOVE the images come to this program's own port, on a thread of their own, while the
        // request's answers come here.
        const bool byMove = d->settings.retrieveByMove;
        const char *model = byMove ? UID_MOVEStudyRootQueryRetrieveInformationModel
                                   : UID_GETStudyRootQueryRetrieveInformationModel;
        MoveReceiver receiver;
        std::thread listening;
        if (byMove) {
            receiver.folder = scu.folder;
            receiver.peerAeTitle = d->settings.peerAeTitle;
            receiver.setAETitle(d->settings.ownAeTitle.toLatin1().constData());
            receiver.setPort(d->settings.ownPort);
            receiver.setConnectionBlockingMode(DUL_NOBLOCK);
            receiver.setConnectionTimeout(1);
            receiver.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
            receiver.setDIMSETimeout(Uint32(d->settings.answerTimeout));
            receiver.setACSETimeout(Uint32(d->settings.answerTimeout));
            receiver.setHostLookupEnabled(OFFalse);
            receiver.setVerbosePCMode(OFFalse);
            for (const char *storage : kStorageClasses)
                receiver.addPresentationContext(storage, retrieveSyntaxes());
            const OFCondition listen = receiver.openListenPort();
            if (listen.bad())
                return {PacsOutcome::Failed,
                        tr("无法在本机端口%1上接收PACS发来的图像：%2")
                                .arg(d->settings.ownPort)
                                .arg(QString::fromLocal8Bit(listen.text()))};
            listening = std::thread([&receiver] { receiver.acceptAssociations(); });
            scu.moveReceiver = &receiver;
        }
        PacsOutcome outcome = d->open(scu, [byMove, model](auto &s) {
            s.addPresentationContext(model, uncompressedSyntaxes());
            if (!byMove) {
                for (const char *storage : kStorageClasses)
                    s.addPresentationContext(storage, retrieveSyntaxes(), ASC_SC_ROLE_SCP);
            }
        });
        const T_ASC_PresentationContextID id = outcome.ok() ? scu.findPresentationContextID(model, "") : 0;
        if (outcome.ok() && id == 0) {
            outcome = d->failure(NET_EC_NoAcceptablePresentationContexts, tr("取回"));
            scu.releaseAssociation();
        }
        for (int i = 0; outcome.ok() && i < items.size(); ++i) {
            if (scu.cancelled()) {
                outcome = {PacsOutcome::Cancelled, tr("已取消取回")};
                break;
            }
            const PacsRetrieveItem &item = items.at(i);
            DcmDataset keys;
            const char *level = !item.sopInstanceUid.isEmpty() ? "IMAGE"
                    : !item.seriesInstanceUid.isEmpty()        ? "SERIES"
                                                               : "STUDY";
            keys.putAndInsertString(DCM_QueryRetrieveLevel, level);
            keys.putAndInsertString(DCM_StudyInstanceUID, item.studyInstanceUid.toLatin1().constData());
            if (!item.seriesInstanceUid.isEmpty())
                keys.putAndInsertString(DCM_SeriesInstanceUID, item.seriesInstanceUid.toLatin1().constData());
            if (!item.sopInstanceUid.isEmpty())
                keys.putAndInsertString(DCM_SOPInstanceUID, item.sopInstanceUid.toLatin1().constData());
            scu.announced = scu.received;
            OFList<RetrieveResponse *> responses;
            const OFCondition cond = byMove
                    ? scu.sendMOVERequest(id, d->settings.ownAeTitle.toLatin1().constData(), &keys,
                                          &responses)
                    : scu.sendCGETRequest(id, &keys, &responses);
            if (byMove) {
                // Every image the server sent was answered before its last response.
                const std::lock_guard<std::mutex> hold(receiver.lock);
                if (scu.storeProblem.isEmpty())
                    scu.storeProblem = receiver.problem;
                if (scu.storeCondition.good())
                    scu.storeCondition = receiver.condition;
            }
            Uint16 last = 0xffff;
            int failed = 0;
            for (RetrieveResponse *response : responses) {
                last = response->m_status;
                failed = qMax(failed, int(response->m_numberOfFailedSubops));
                delete response;
            }
            if (scu.cancelled())
                outcome = {PacsOutcome::Cancelled, tr("已取消取回")};
            else if (!scu.storeProblem.isEmpty())
                outcome = {PacsOutcome::Failed, scu.storeProblem};
            else if (scu.storeCondition.bad() && scu.sinceBytes.isValid()
                     && scu.sinceBytes.elapsed() >= qint64(d->settings.answerTimeout) * 1000 - 100)
                outcome = d->failure(DUL_READTIMEOUT, tr("取回"));
            else if (scu.storeCondition.bad())
                outcome = d->failure(scu.storeCondition, tr("取回"));
            else if (cond.bad())
                outcome = d->failure(cond, tr("取回"));
            else if (last == 0xffff)
                outcome = {PacsOutcome::Failed, tr("PACS没有说完取回就停下了")};
            else if (last == STATUS_GET_Warning_SubOperationsCompleteOneOrMoreFailures || failed > 0)
                outcome = {PacsOutcome::Failed, tr("PACS有%1张图像未能发来").arg(failed)};
            else if (last != STATUS_Success)
                outcome = d->refusedStatus(last, tr("取回"));
        }
        if (scu.isConnected()) {
            if (outcome.ok())
                scu.releaseAssociation();
            else
                scu.abortAssociation();
        }
        if (listening.joinable()) {
            receiver.stop = true;
            listening.join();
            if (files) {
                const std::lock_guard<std::mutex> hold(receiver.lock);
                *files << receiver.files;
            }
        }
        removePartialFiles(folder);
        return outcome;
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
    QVector<FileKind> kinds;
    for (const QString &path : paths) {
        DcmFileFormat file;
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
                if (offered.contains(pair) || offered.size() >= 127)
                    continue;
                offered << pair;
                OFList<OFString> syntaxes;
                syntaxes.push_back(kind.syntax);
                s.addPresentationContext(kind.sopClass, syntaxes);
            }
        });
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
            if (cond.bad())
                outcome = d->failure(cond, tr("发送"));
            else if (status != STATUS_Success && (status & 0xf000) != 0xb000) {
                outcome = d->refusedStatus(status, tr("接收“%1”").arg(QFileInfo(kind.path).fileName()));
                outcome.path = kind.path;
            } else if (sent)
                *sent << kind.path;
        }
        if (scu.isConnected()) {
            if (outcome.ok())
                scu.releaseAssociation();
            else
                scu.abortAssociation();
        }
        return outcome;
    });
}

void PacsClient::removePartialFiles(const QString &folder)
{
    const QDir dir(folder);
    const QStringList parts = dir.entryList({QLatin1String(kPartPrefix) + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : parts)
        QFile::remove(dir.filePath(name));
}
