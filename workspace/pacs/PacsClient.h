#pragma once

#include "workspace/pacs/PacsSettings.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// What came back from the PACS. Every text is Chinese, for a tip or the command line, and names
// the server and the reason; none names a patient.
struct PacsOutcome
{
    enum Kind {
        Done,
        Refused, // the server answered no: the association or the request was rejected
        NoAnswer, // nothing came back within the time-out
        Unreachable, // no connection could be made
        Failed, // the connection broke, a file could not be written, the answer made no sense
        Cancelled,
    };
    PacsOutcome() = default;
    PacsOutcome(Kind k, const QString &why, const QString &file = QString())
        : kind(k)
        , reason(why)
        , path(file)
    {
    }

    Kind kind = Done;
    QString reason;
    // The file a refusal concerns, when the server refused that one file and not the association.
    QString path;

    bool ok() const { return kind == Done; }
};

// Search keys for studies: empty keys match everything. patientName may hold the wildcards * and ?;
// dates are yyyyMMdd, either end may be empty.
struct PacsStudyQuery
{
    QString patientId;
    QString patientName;
    QString dateFrom;
    QString dateTo;
    QString modality;
};

struct PacsStudy
{
    QString studyInstanceUid;
    QString date; // yyyyMMdd as the server gave it
    QString patientId;
    QString patientName;
    QString description;
    QString modalities; // backslash-separated
    int images = -1; // -1 when the server does not say
};

struct PacsSeries
{
    QString seriesInstanceUid;
    QString modality;
    QString number;
    QString description;
    int images = -1;
};

struct PacsImage
{
    QString sopInstanceUid;
    QString sopClassUid;
    QString number;
};

// What to retrieve: a whole study, a series of it, or one image of a series.
struct PacsRetrieveItem
{
    QString studyInstanceUid;
    QString seriesInstanceUid; // empty: the whole study
    QString sopInstanceUid; // empty: the whole series (or study)
};

// One retrieval's progress, on the thread that runs it: images received, images the server has
// announced in all (0 while it has not said), and the bytes of the image under way.
using PacsProgress = std::function<void(int received, int total, qint64 bytes)>;

class PacsClientPrivate;

// A DICOM client of one PACS on DCMTK's DcmSCU, free of widgets, blocking: each call opens its
// own association, does its work and closes it, so a caller runs it on a worker thread to keep a
// window live. C-ECHO, C-FIND at study, series and image level, C-GET (the images come back on the
// same connection, so no port of this program needs to be open) and C-STORE.
class PacsClient
{
    Q_DECLARE_TR_FUNCTIONS(PacsClient)

public:
    explicit PacsClient(const PacsSettings &settings);
    ~PacsClient();

    PacsOutcome echo();

    PacsOutcome findStudies(const PacsStudyQuery &query, QVector<PacsStudy> *studies);
    PacsOutcome findSeries(const QString &studyInstanceUid, QVector<PacsSeries> *series);
    PacsOutcome findImages(const QString &studyInstanceUid, const QString &seriesInstanceUid,
                           QVector<PacsImage> *images);

    // Retrieves into folder, which is made when missing. Each image is received under a hidden
    // temporary name and renamed to "<SOP Instance UID>.dcm" only when it is whole, so a broken
    // or cancelled retrieval leaves the images that came whole and nothing else; *files (when
    // given) lists them. cancel (when given) is read between images and stops the retrieval.
    PacsOutcome retrieve(const QVector<PacsRetrieveItem> &items, const QString &folder, QStringList *files,
                         const PacsProgress &progress = PacsProgress(),
                         const std::atomic_bool *cancel = nullptr);

    // Sends the DICOM files (with their meta header) by C-STORE over one association, in their own
    // transfer syntax. *sent (when given) lists those the server took; the first refusal or
    // failure ends the call and is its outcome.
    PacsOutcome store(const QStringList &paths, QStringList *sent = nullptr);

    // Removes what a retrieval that was killed left under its temporary names in folder.
    static void removePartialFiles(const QString &folder);

private:
    std::unique_ptr<PacsClientPrivate> d;
};
