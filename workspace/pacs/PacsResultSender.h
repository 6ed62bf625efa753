#pragma once

#include "workspace/pacs/PacsSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class PacsResultSenderPrivate;

// Sends what a save wrote as DICOM to the PACS beside the event loop: the report, and the
// captures it points at that this PACS has not been given yet. Each file goes into the outbox
// first and leaves it only when the server has taken it, so a PACS that is down, a program that
// ends mid-send or a save made while another is still sending loses nothing; a send that
// reaches the server takes whatever else waits in the outbox along. Saves are sent one after the
// other, each ending in a status message on the thread that owns the sender (code 1 when all of
// it went, 0 when something waits). The destructor waits for the send under way (the PACS
// time-outs bound it) and puts the saves still queued into the outbox without sending them.
class PacsResultSender : public QObject
{
    Q_OBJECT

public:
    // outboxFolder: where unsent files wait; ledgerPath: the list of the captures each PACS was
    // given, so that a capture goes to a PACS once however many reports point at it.
    PacsResultSender(const QString &outboxFolder, const QString &ledgerPath, QObject *parent = nullptr);
    ~PacsResultSender() override;

    // Queues the save's report and captures for the PACS settings names; nothing when no PACS is
    // set or there is no report. True when queued.
    bool send(const PacsSettings &settings, const QString &report, const QStringList &captures);
    // A save is queued or under way.
    bool isSending() const;

signals:
    void signal_OnTipChanged(int code, const QString &text);

private:
    std::unique_ptr<PacsResultSenderPrivate> d;
};
