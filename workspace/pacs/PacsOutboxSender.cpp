/*
 * Runs PacsOutbox::send() on a thread of its own and hands the summary back through the sender's
 * event loop. The finished thread object is kept, so the next send() or the destructor can wait
 * for it before it is deleted. Settings and folder are captured by value, and the worker builds
 * its own client and outbox from them.
 */
#include "workspace/pacs/PacsOutboxSender.h"

#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsOutbox.h"

#include <QThread>

class PacsOutboxSenderPrivate
{
public:
    std::unique_ptr<QThread> thread;
};

PacsOutboxSender::PacsOutboxSender(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<PacsOutboxSenderPrivate>())
{
}

PacsOutboxSender::~PacsOutboxSender()
{
    if (d->thread)
        d->thread->wait();
}

bool PacsOutboxSender::isSending() const
{
    return d->thread && d->thread->isRunning();
}

bool PacsOutboxSender::send(const PacsSettings &settings, const QString &outboxFolder)
{
    // The outbox is listed on the caller's thread, so an empty one starts no worker and gives no
    // tip.
    if (isSending() || !settings.isSet() || PacsOutbox(outboxFolder).waiting().isEmpty())
        return false;
    if (d->thread)
        d->thread->wait();
    d->thread.reset(QThread::create([this, settings, outboxFolder] {
        PacsClient client(settings);
        PacsOutbox outbox(outboxFolder);
        const PacsOutbox::Report report = outbox.send(client);
        const int code = report.waiting.isEmpty() ? 1 : 0;
        const QString text = report.summary();
        // Posted to the sender, so emitted on its own thread; a sender destroyed before then
        // takes the posted call with it.
        QMetaObject::invokeMethod(
                this, [this, code, text] { emit signal_OnTipChanged(code, text); }, Qt::QueuedConnection);
    }));
    d->thread->start();
    return true;
}
