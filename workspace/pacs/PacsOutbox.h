#pragma once

#include "workspace/pacs/PacsClient.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The folder of what waits to be sent to the PACS ("config/outbox/"): DICOM files, each with a
// small text file beside it ("<name>.reason") that says why it is still there. A file leaves the
// outbox only when the server has taken it, so nothing is lost while the PACS is down.
class PacsOutbox
{
    Q_DECLARE_TR_FUNCTIONS(PacsOutbox)

public:
    explicit PacsOutbox(const QString &folder);

    QString folder() const { return m_folder; }

    // Copies file into the outbox, whole or not at all, under its own name (made unique), with
    // the reason beside it. The new path, or empty with *why.
    QString put(const QString &file, const QString &reason, QString *why = nullptr);

    // The files that wait, by name.
    QStringList waiting() const;
    // Why a waiting file is there; empty when no reason was kept.
    static QString reason(const QString &path);

    struct Report
    {
        QStringList sent; // the files' names, as they were in the outbox
        QStringList waiting; // what is still there
        PacsOutcome outcome; // the last thing that went wrong, or Done
        QString summary() const; // Chinese, for a tip or the command line
    };

    // Sends what waits. What the server takes is removed with its reason; what it refuses, or
    // cannot be sent, stays with the reason written beside it.
    Report send(PacsClient &client);

private:
    QString m_folder;
};
