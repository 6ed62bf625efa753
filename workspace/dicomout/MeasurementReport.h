#pragma once

#include "workspace/dicomout/DicomInstance.h"
#include "workspace/dicomout/DicomSubject.h"
#include "workspace/record/MeasurementRecord.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The saved measurement as a DICOM Comprehensive SR of the Imaging Measurement Report template
// (TID 1500), so that it can go into the patient's imaging record: the reader as person observer and
// the program as device observer, the pictures in the image library, one measurement group with
// |P1P2|, |P1P3| and the ratio in percent, the landmarks and P1 to P3 as points on the pictures they
// lie on (source pixels, corner of the first pixel at 0,0), the warnings as text. UTF-8 throughout;
// a new series in the subject's study.
class MeasurementReport
{
public:
    // The program's own codes (there is no standard one for the ratio), declared in the report's
    // Coding Scheme Identification Sequence.
    static const char *codingScheme(); // "99TARNWICK"
    static const char *ratioCode(); // the ratio's concept
    static const char *warningCode(); // each warning's text
    static const char *noteCode(); // what the report says about units, spacing, patient
    // The saved row itself, so that the report alone reopens the workspace as the row does.
    static const char *recordCode();

    // Lengths of the measurement in the picture holding P1 and P2, in millimetres when that picture's
    // pixel spacing is known, otherwise in its source pixels. Empty when P1 and P2 are not on one
    // picture. P3 in the same picture's source pixels (the picture's mapping is affine, so P3 divides
    // P1P2 there as in the scene).
    struct Lengths
    {
        int picture = 0; // 1 to 3
        bool millimetres = false;
        double p1p2 = 0;
        double p1p3 = 0;
        QPointF p3Source;
    };
    static std::optional<Lengths> lengthsOf(const MeasurementRecord &record);

    // The text under recordCode(): the table's header and the record's row as the table writes
    // them (CSV, CRLF), then a line of instancesRowName() and the SOP instance UID each picture
    // is referenced by (empty for one without).
    static QByteArray recordText(const MeasurementRecord &record,
                                 const std::array<std::optional<DicomInstance>, 3> &instances);
    static const char *instancesRowName();

    // The report's file beside the annotated picture: its name with .dcm for .png.
    static QString pathBeside(const QString &picturePath);

    // The report a revision revises: named in the new report's Predecessor Documents Sequence,
    // whose measurement group keeps its tracking UID.
    struct Predecessor
    {
        DicomInstance report; // its SOP class and instance, study and series UIDs
        QString trackingUid;
    };

    // Writes the report of record to path (which must not exist). instances: what each picture is
    // in DICOM (its own file's identity, or its capture's); a picture without one is left out of
    // the image library and its points get no coordinates. trackingUid: the measurement's, kept by
    // its revisions; empty makes a new one (a predecessor's wins). Empty on success, otherwise a
    // Chinese reason.
    static QString write(const MeasurementRecord &record, const DicomSubject &subject,
                         const std::array<std::optional<DicomInstance>, 3> &instances, const QString &path,
                         const QString &trackingUid = QString(), QString *sopInstanceUid = nullptr,
                         const std::optional<Predecessor> &predecessor = std::nullopt);
};
