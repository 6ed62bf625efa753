#pragma once

#include "workspace/pacs/PacsSettings.h"

#include <QObject>
#include <QString>

#include <memory>

class PacsOutboxSenderPrivate;

// Sends what waits in the outbox beside the event loop, once: at the start of the program and
// when the user asks again. Its report arrives as a status message (code 1 when nothing waits
// any longer, 0 when something still does) on the thread that owns the sender. The destructor
// waits for a send under way, which the PACS time-outs bound.
class PacsOutboxSender : public QObject
{
    Q_OBJECT

public:
    explicit PacsOutboxSender(QObject *parent = nullptr);
    ~PacsOutboxSender() override;

    // Starts a send of the outbox folder when a PACS is set, the folder holds something and no
    // send is under way; true when one was started.
    bool send(const PacsSettings &settings, const QString &outboxFolder);
    bool isSending() const;

signals:
    void signal_OnTipChanged(int code, const QString &text);

private:
    std::unique_ptr<PacsOutboxSenderPrivate> d;
};
