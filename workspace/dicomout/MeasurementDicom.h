#pragma once

#include "workspace/dicomout/DicomInstance.h"
#include "workspace/dicomout/DicomSubject.h"
#include "workspace/dicomout/SecondaryCapture.h"
#include "workspace/record/MeasurementRecord.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What a save writes as DICOM, around the CSV row: before it, each picture's DICOM identity (a
// DICOM file's own, or the Secondary Capture a JPEG has in the case's study, found kept or made in
// memory) so that the row records the captures' UIDs; after the row and the annotated picture,
// the captures not yet kept and the structured report beside the picture, same stem.
class MeasurementDicom
{
public:
    struct Case
    {
        std::array<std::optional<DicomInstance>, 3> instances; // by load order
        std::array<SecondaryCapture::Prepared, 3> captures; // of the JPEG pictures
        DicomSubject subject;
        // Chinese reasons, one per picture whose identity could not be had; its points then have
        // no coordinates in the report.
        QStringList failures;
    };

    // Reads the DICOM pictures' identities and prepares the JPEGs' captures, writing nothing; fills
    // record->pictures[n]->captureUid for each capture it could prepare.
    static Case prepare(MeasurementRecord *record, const QString &captureFolder = QString());

    struct Written
    {
        QString reportName; // in the pictures' folder; empty when the report was not written
        QString reportError; // Chinese; empty when the report was written
        QString captureError; // Chinese; empty when every capture is on disk
    };
    // Writes the prepared captures that are not kept yet, then the report of record beside its annotated
    // picture in pictureFolder (named by the save's time when the picture was not saved), never
    // replacing a file. A revision's report names the report of the row it revises: revisedReport
    // when it is that row's (the report a measurement was reopened from), else the one in
    // pictureFolder saved with that row.
    static Written write(const MeasurementRecord &record, const Case &dicomCase,
                         const QString &pictureFolder = QString(), const QString &revisedReport = QString());

    // The tip's note when the report's patient is anonymous, otherwise empty.
    static QString patientNote(const DicomSubject &subject);
};
