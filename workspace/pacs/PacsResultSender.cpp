#include "workspace/pacs/PacsResultSender.h"

#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsOutbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QSet>
#include <QThread>

namespace {

// The server a capture was given to: the same capture goes again to another PACS.
QString serverKey(const PacsSettings &settings)
{
    return QStringLiteral("%1@%2:%3").arg(settings.peerAeTitle, settings.host).arg(settings.port);
}

// The ledger: one line per capture given to a server, "<server>\t<capture file name>".
QSet<QString> givenTo(const QString &ledgerPath, const QString &server)
{
    QSet<QString> names;
    QFile file(ledgerPath);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields.size() == 2 && QString::fromUtf8(fields.at(0)) == server)
            names.insert(QString::fromUtf8(fields.at(1)));
    }
    return names;
}

void addGiven(const QString &ledgerPath, const QString &server, const QStringList &names)
{
    if (names.isEmpty())
        return;
    QFile file(ledgerPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray lines;
    for (const QString &name : names)
        lines += server.toUtf8() + '\t' + name.toUtf8() + '\n';
    file.write(lines);
}

// Some of one save's files: its report or not, and how many of its captures.
struct Share
{
    Q_DECLARE_TR_FUNCTIONS(PacsResultSender)

public:
    bool report = false;
    int captures = 0;

    bool isEmpty() const { return !report && captures == 0; }
    void add(bool isReport) { isReport ? void(report = true) : void(++captures); }
    QString text() const
    {
        if (report && captures > 0)
            return tr("DICOM 报告和%1个二次采集影像").arg(captures);
        return report ? tr("DICOM 报告") : tr("%1个二次采集影像").arg(captures);
    }
};

struct Job
{
    PacsSettings settings;
    QString report;
    QStringList captures;
};

} // namespace

class PacsResultSenderPrivate
{
    Q_DECLARE_TR_FUNCTIONS(PacsResultSender)

public:
    QString outboxFolder;
    QString ledgerPath;
    QMutex mutex;
    QQueue<Job> jobs; // under mutex
    bool draining = false; // under mutex: a worker is running and will look at jobs again
    bool closing = false; // under mutex: queued saves are put into the outbox, not sent
    std::unique_ptr<QThread> thread;

    // On the worker: one save into the outbox and, unless closing, to the server. The status
    // message, or an empty text when there is nobody to tell.
    QPair<int, QString> run(const Job &job, bool closingNow);
};

QPair<int, QString> PacsResultSenderPrivate::run(const Job &job, bool closingNow)
{
    const QString server = serverKey(job.settings);
    const QSet<QString> given = givenTo(ledgerPath, server);
    const QString problem = job.settings.problem();
    PacsOutbox outbox(outboxFolder);

    struct Piece
    {
        QString file; // the original, beside the measurements
        QString waiting; // its copy in the outbox; empty when it could not be put there
        bool report;
    };
    QVector<Piece> pieces {{job.report, QString(), true}};
    for (const QString &capture : job.captures) {
        if (!given.contains(QFileInfo(capture).fileName()))
            pieces.append({capture, QString(), false});
    }
    QStringList newlyGiven;
    QString putError;
    for (Piece &piece : pieces) {
        // In the outbox before any byte goes out: a send that is cut off leaves it waiting.
        piece.waiting
                = outbox.put(piece.file, problem.isEmpty() ? tr("保存后等待发送到PACS") : problem, &putError);
        if (!piece.report && !piece.waiting.isEmpty())
            newlyGiven << QFileInfo(piece.file).fileName();
    }
    addGiven(ledgerPath, server, newlyGiven);
    if (closingNow)
        return {};

    PacsOutbox::Report report;
    QString reason = problem;
    QStringList direct;
    if (problem.isEmpty()) {
        PacsClient client(job.settings);
        report = outbox.send(client);
        reason = report.outcome.reason;
        // A file the outbox could not take goes straight from its place when the server is there.
        QStringList unqueued;
        for (const Piece &piece : qAsConst(pieces)) {
            if (piece.waiting.isEmpty())
                unqueued << piece.file;
        }
        if (!unqueued.isEmpty() && report.outcome.ok()) {
            const PacsOutcome outcome = client.store(unqueued, &direct);
            if (!outcome.ok())
                reason = outcome.reason;
            QStringList capturesSent;
            for (const Piece &piece : qAsConst(pieces)) {
                if (!piece.report && direct.contains(piece.file))
                    capturesSent << QFileInfo(piece.file).fileName();
            }
            addGiven(ledgerPath, server, capturesSent);
        }
    }

    Share sent, waiting, lost;
    int oursSent = 0;
    int oursWaiting = 0;
    for (const Piece &piece : qAsConst(pieces)) {
        if (piece.waiting.isEmpty()) {
            (direct.contains(piece.file) ? sent : lost).add(piece.report);
        } else if (QFileInfo::exists(piece.waiting)) {
            // Still there: why it waits is written beside it.
            waiting.add(piece.report);
            ++oursWaiting;
            const QString why = PacsOutbox::reason(piece.waiting);
            if (!why.isEmpty())
                reason = why;
        } else {
            // Gone from the outbox: this send or another one took it to the server.
            sent.add(piece.report);
            if (report.sent.contains(QFileInfo(piece.waiting).fileName()))
                ++oursSent;
        }
    }
    const int othersSent = report.sent.size() - oursSent;
    const int othersWaiting = qMax(0, report.waiting.size() - oursWaiting);

    QStringList said;
    if (!sent.isEmpty())
        said << tr("已发送到PACS：%1").arg(sent.text());
    if (!waiting.isEmpty())
        said << tr("%1未能发送到PACS（%2），留在发件箱，将在下次启动或点击“重新发送”时再发送")
                        .arg(waiting.text(), reason);
    if (!lost.isEmpty())
        said << tr("%1未能发送到PACS，也未能放入发件箱（%2），文件仍在测量文件夹中")
                        .arg(lost.text(), putError.isEmpty() ? reason : putError);
    if (othersSent > 0)
        said << tr("发件箱中另有%1个文件一并发送").arg(othersSent);
    if (othersWaiting > 0 && waiting.isEmpty())
        said << tr("发件箱中仍有%1个文件等待发送").arg(othersWaiting);
    return {waiting.isEmpty() && lost.isEmpty() ? 1 : 0, said.join(tr("；"))};
}

PacsResultSender::PacsResultSender(const QString &outboxFolder, const QString &ledgerPath, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<PacsResultSenderPrivate>())
{
    d->outboxFolder = outboxFolder;
    d->ledgerPath = ledgerPath;
}

PacsResultSender::~PacsResultSender()
{
    {
        QMutexLocker lock(&d->mutex);
        d->closing = true;
    }
    if (d->thread)
        d->thread->wait();
}

bool PacsResultSender::isSending() const
{
    QMutexLocker lock(&d->mutex);
    return d->draining;
}

bool PacsResultSender::send(const PacsSettings &settings, const QString &report, const QStringList &captures)
{
    if (!settings.isSet() || report.isEmpty())
        return false;
    QMutexLocker lock(&d->mutex);
    d->jobs.enqueue({settings, report, captures});
    if (d->draining)
        return true;
    d->draining = true;
    lock.unlock();
    // The worker before has left its loop (draining was false), so this wait is short.
    if (d->thread)
        d->thread->wait();
    d->thread.reset(QThread::create([this] {
        for (;;) {
            QMutexLocker queue(&d->mutex);
            if (d->jobs.isEmpty()) {
                d->draining = false;
                return;
            }
            const Job job = d->jobs.dequeue();
            const bool closing = d->closing;
            queue.unlock();
            const QPair<int, QString> said = d->run(job, closing);
            if (said.second.isEmpty())
                continue;
            // Posted to the sender, so emitted on its own thread; a sender destroyed before then
            // takes the posted call with it.
            QMetaObject::invokeMethod(
                    this, [this, said] { emit signal_OnTipChanged(said.first, said.second); },
                    Qt::QueuedConnection);
        }
    }));
    d->thread->start();
    return true;
}
