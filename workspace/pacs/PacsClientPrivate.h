#pragma once

// What PacsClient.cpp and PacsClientRetrieve.cpp share: the toolkit's clients, the own port's
// receiver and the client's private state. Included by those two files only.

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

// Hidden, so that a reader of the folder never takes a half-received image for one.
const char kPartPrefix[] = ".part-";

// DCMTK's network module says why an association failed only in its log; while a call of this
// client runs, its thread collects those lines here.
inline thread_local QStringList *t_networkLog = nullptr;

// Collects the network module's lines on this thread for as long as it lives.
class NetworkLogScope
{
public:
    NetworkLogScope() { t_networkLog = &lines; }
    ~NetworkLogScope() { t_networkLog = nullptr; }
    QStringList lines;
};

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
inline OFList<OFString> retrieveSyntaxes()
{
    OFList<OFString> syntaxes;
    for (const char *uid : {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
                            UID_JPEGProcess14SV1TransferSyntax, UID_JPEGProcess1TransferSyntax,
                            UID_JPEGLSLosslessTransferSyntax, UID_RLELosslessTransferSyntax})
        syntaxes.push_back(uid);
    return syntaxes;
}

inline OFList<OFString> uncompressedSyntaxes()
{
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    return syntaxes;
}

// A SOP Instance UID becomes a file name only when it is one: digits and dots, at most 64.
inline bool isPlainUid(const char *uid)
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

inline QString statusText(Uint16 status)
{
    return QStringLiteral("0x%1").arg(status, 4, 16, QLatin1Char('0'));
}

// Defined in PacsClient.cpp: sends the network module's lines to the collecting appender once.
void prepareToolkit();

// Receives one image into folder: under a hidden name by receive, then renamed to
// "<SOP Instance UID>.dcm" once whole. An empty text when it came whole, else why not (*cond
// then holds the network's condition when it was the network that failed).
QString receiveWhole(const QString &folder, const char *instanceUid,
                     const std::function<OFCondition(const OFString &part)> &receive, OFCondition *cond,
                     QString *whole);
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
    Q_DECLARE_TR_FUNCTIONS(PacsClient)

public:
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
        return failure(cond, QCoreApplication::translate("PacsClient", "连接"));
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
            return failure(NET_EC_NoAcceptablePresentationContexts,
                           QCoreApplication::translate("PacsClient", "查找"));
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
            return failure(cond, QCoreApplication::translate("PacsClient", "查找"));
        if (last == 0xffff)
            return {PacsOutcome::Failed,
                    QCoreApplication::translate("PacsClient", "PACS没有说完查找就停下了")};
        if (last != STATUS_Success)
            return refusedStatus(last, QCoreApplication::translate("PacsClient", "查找"));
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
