// The retrieval of PacsClient: C-GET, or C-MOVE to this program's own port, each image received
// under a hidden part name and renamed only when whole.
#include "workspace/pacs/PacsClientPrivate.h"

#include <QDir>
#include <QFileInfo>

// An empty return does not by itself mean that the image was stored: the caller must also look at
// cond, which carries a failed receive. Text comes back only for a problem on this side, namely an
// unacceptable UID or a rename that failed. A refused UID returns before receive is called,
// leaving cond and whole untouched.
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
    // A failed receive may have left some bytes under the part name, so they go before the
    // condition is handed back.
    if (cond->bad()) {
        QFile::remove(part);
        return QString();
    }
#ifdef Q_OS_UNIX
    // On Unix rename replaces an existing target in one step, so an image retrieved a second time
    // never leaves a moment without a file of that name.
    const bool moved
            = std::rename(QFile::encodeName(part).constData(), QFile::encodeName(*whole).constData()) == 0;
#else
    // QFile::rename refuses to overwrite, so a copy from an earlier retrieval has to go first.
    QFile::remove(*whole);
    const bool moved = QFile::rename(part, *whole);
#endif
    if (!moved) {
        QFile::remove(part);
        return PacsClient::tr("无法把收到的图像存入“%1”").arg(QDir::toNativeSeparators(folder));
    }
    return QString();
}

PacsOutcome PacsClient::retrieve(const QVector<PacsRetrieveItem> &items, const QString &folder,
                                 QStringList *files, const PacsProgress &progress,
                                 const std::atomic_bool *cancel)
{
    if (!QDir().mkpath(folder))
        return {PacsOutcome::Failed, tr("无法建立文件夹“%1”").arg(QDir::toNativeSeparators(folder))};
    const NetworkLogScope logScope;
    return d->withScu([&](auto &scu) -> PacsOutcome {
        // The absolute path keeps the stored file names valid whatever the working directory is
        // later.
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
        // Declared before the thread and outside the branch because the thread holds a reference
        // to it: the receiver must live until the join near the end.
        MoveReceiver receiver;
        std::thread listening;
        if (byMove) {
            receiver.folder = scu.folder;
            receiver.peerAeTitle = d->settings.peerAeTitle;
            receiver.setAETitle(d->settings.ownAeTitle.toLatin1().constData());
            receiver.setPort(d->settings.ownPort);
            // With a blocking wait the thread could sit in accept for ever when no server
            // connects, and the join would hang. The one-second limit lets the accept loop regain
            // control and end after stop is set.
            receiver.setConnectionBlockingMode(DUL_NOBLOCK);
            receiver.setConnectionTimeout(1);
            receiver.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
            receiver.setDIMSETimeout(Uint32(d->settings.answerTimeout));
            receiver.setACSETimeout(Uint32(d->settings.answerTimeout));
            receiver.setHostLookupEnabled(OFFalse);
            receiver.setVerbosePCMode(OFFalse);
            for (const char *storage : kStorageClasses)
                receiver.addPresentationContext(storage, retrieveSyntaxes());
            // The port is opened before the PACS is asked for anything, so its connection cannot
            // come too early. A port that cannot be opened returns here, while there is still no
            // thread to join.
            const OFCondition listen = receiver.openListenPort();
            if (listen.bad())
                return {PacsOutcome::Failed,
                        tr("无法在本机端口%1上接收PACS发来的图像：%2")
                                .arg(d->settings.ownPort)
                                .arg(QString::fromLocal8Bit(listen.text()))};
            // From here on no path may leave the lambda without reaching the join: destroying a
            // joinable std::thread terminates the program.
            listening = std::thread([&receiver] { receiver.acceptAssociations(); });
            scu.moveReceiver = &receiver;
        }
        // With C-GET the images return over this same association, so the storage classes are
        // proposed with the SCP role for this side. With C-MOVE they use the receiver's own
        // contexts, and only the retrieve model is needed here.
        PacsOutcome outcome = d->open(scu, [byMove, model](auto &s) {
            s.addPresentationContext(model, uncompressedSyntaxes());
            if (!byMove) {
                for (const char *storage : kStorageClasses)
                    s.addPresentationContext(storage, retrieveSyntaxes(), ASC_SC_ROLE_SCP);
            }
        });
        // Valid context IDs are odd numbers from 1, so 0 means that the server accepted the
        // association but not the retrieve model.
        const T_ASC_PresentationContextID id = outcome.ok() ? scu.findPresentationContextID(model, "") : 0;
        if (outcome.ok() && id == 0) {
            outcome = d->failure(NET_EC_NoAcceptablePresentationContexts, tr("取回"));
            scu.releaseAssociation();
        }
        // The first item that fails ends the loop, since outcome is tested before each one.
        for (int i = 0; outcome.ok() && i < items.size(); ++i) {
            if (scu.cancelled()) {
                outcome = {PacsOutcome::Cancelled, tr("已取消取回")};
                break;
            }
            const PacsRetrieveItem &item = items.at(i);
            DcmDataset keys;
            // The deepest UID given decides the level: a study and a series UID without an image
            // UID ask for SERIES, a study UID alone for STUDY.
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
            // The request fills this list with responses that the caller owns; the loop below
            // deletes them.
            OFList<RetrieveResponse *> responses;
            const OFCondition cond = byMove
                    ? scu.sendMOVERequest(id, d->settings.ownAeTitle.toLatin1().constData(), &keys,
                                          &responses)
                    : scu.sendCGETRequest(id, &keys, &responses);
            // The receiver's thread writes these fields, hence the lock. A problem already noted
            // in scu is kept, so the earliest reason is the one reported.
            if (byMove) {
                // Every image the server sent was answered before its last response.
                const std::lock_guard<std::mutex> hold(receiver.lock);
                if (scu.storeProblem.isEmpty())
                    scu.storeProblem = receiver.problem;
                if (scu.storeCondition.good())
                    scu.storeCondition = receiver.condition;
            }
            // 0xffff marks that no response came at all. Sub-operation counts are running totals,
            // so the largest is taken instead of a sum: responses reporting 1, 2 and 3 failures
            // mean 3 failed images, not 6.
            Uint16 last = 0xffff;
            int failed = 0;
            for (RetrieveResponse *response : responses) {
                last = response->m_status;
                failed = qMax(failed, int(response->m_numberOfFailedSubops));
                delete response;
            }
            // The order matters, because one cause can set several of these. Cancelling comes
            // first, as it may also leave bad conditions behind, then a local storage problem,
            // then the network, and last the server's status. A bad store condition counts as a
            // timeout once sinceBytes has run to within 100 ms of the limit: with an answerTimeout
            // of 30, from 29900 ms.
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
        // An orderly release is kept for success; after a failure the server may still be sending,
        // so the association is aborted. One released above for want of a context is no longer
        // connected and is skipped.
        if (scu.isConnected()) {
            if (outcome.ok())
                scu.releaseAssociation();
            else
                scu.abortAssociation();
        }
        // Only C-MOVE starts the thread. Joining it first means that its file list is final when
        // copied, and images that arrived whole are reported even when the outcome is a failure.
        if (listening.joinable()) {
            receiver.stop = true;
            listening.join();
            if (files) {
                const std::lock_guard<std::mutex> hold(receiver.lock);
                *files << receiver.files;
            }
        }
        // Runs after the join, so the receiver's thread can no longer be writing a part file.
        removePartialFiles(folder);
        return outcome;
    });
}

// Deletes by prefix, so parts left by an earlier interrupted retrieval go too. Subfolders are not
// searched.
void PacsClient::removePartialFiles(const QString &folder)
{
    const QDir dir(folder);
    // Without QDir::Hidden the listing would pass over names that the system treats as hidden.
    const QStringList parts = dir.entryList({QLatin1String(kPartPrefix) + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : parts)
        QFile::remove(dir.filePath(name));
}
