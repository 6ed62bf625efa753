#pragma once

#include "workspace/dicomout/DicomInstance.h"
#include "workspace/pictures/DecoderProcess.h"
#include "workspace/record/MeasurementRecord.h"

#include <QString>

#include <array>
#include <optional>

// A structured report read back as the measurement it holds, for reopening and for revising it:
// only a report this program wrote carries what the workspace needs (its saved row, with the
// pictures' placement and display, under the program's own code), and any other is refused with
// what it lacks. The report's ratio must agree with its row, or the row is not what was reported.
class MeasurementReportReader
{
public:
    struct Report
    {
        MeasurementRecord record; // the row the report was saved with
        // The SOP instance UID each picture was referenced by (its own, or its capture's); empty
        // for a picture the report could not reference.
        std::array<QString, 3> pictureUids;
        DicomInstance report; // the report's own file and UIDs
        QString trackingUid; // its measurement group's, which revisions keep
    };

    static constexpr qint64 maxBytes = 16 << 20;

    // The report at path; empty with *refusal (Chinese) saying what it lacks: a DICOM file, a
    // structured report, the Imaging Measurement Report template, the program's ratio, its row.
    // DCMTK reads the file in a decoding child, so that a crash or a hang in it is a refusal.
    static std::optional<Report> read(const QString &path, QString *refusal);
    // The same with the child's parse and its limits given, for tests that make it misbehave.
    static std::optional<Report> read(const QString &path, QString *refusal, DecoderProcess::Work parse,
                                      const DecoderProcess::Limits &limits);

    // The report in folder saved with the row named rowId (its row_id, any case); empty when none
    // is. A report named stem.dcm is tried first.
    static std::optional<Report> findByRowId(const QString &folder, const QString &rowId,
                                             const QString &stem = QString());
};
