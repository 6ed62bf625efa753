#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdio>

// The PACS verbs of the command line, for administrators and scripts, without a window:
// --pacs-echo, --pacs-find (one CSV line per study on standard output), --pacs-get STUDY_UID DIR
// and --pacs-send (the outbox). The connection is the one kept in the settings unless --pacs and
// --aet name another for this run. Reasons go to standard error and name no patient.
class PacsCommandLine
{
    Q_DECLARE_TR_FUNCTIONS(PacsCommandLine)

public:
    enum class Verb { Echo, Find, Get, Send };

    struct Request
    {
        Verb verb = Verb::Echo;
        QString address; // AET@HOST:PORT, empty: the settings'
        QString ownAeTitle; // empty: the settings'
        QString patientId;
        QString patientName;
        QString dates; // FROM-TO in yyyyMMdd, either end may be left out, or one day
        QString modality;
        QString studyInstanceUid;
        QString folder; // where --pacs-get puts the images
        QString configFolder; // the program's config/, which holds the outbox
    };

    // 0 on success, 1 when the PACS refused, did not answer or the work failed, 2 when the request
    // itself cannot be used.
    static int run(const Request &request, FILE *out = stdout, FILE *err = stderr);

    // One CSV field, quoted when it must be.
    static QString csvField(const QString &value);
};
