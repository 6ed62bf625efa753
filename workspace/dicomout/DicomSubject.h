#pragma once

#include "workspace/dicomout/DicomInstance.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The patient and study that a case's report and captures belong to. When the DICOM pictures share
// one patient the case joins that patient's study (the first DICOM picture's, should they differ);
// when there is no DICOM picture, or they name different patients, the case gets an anonymous
// patient and a study of its own, both made from the case's hash so saving it again finds them.
struct DicomSubject
{
    bool anonymous = true;
    // Why the patient is anonymous: no picture names one, or they name different ones.
    bool patientsDiffer = false;
    QString patientName;
    QString patientId;
    QString patientBirthDate;
    QString patientSex;
    QString studyUid;
    QString studyDate;
    QString studyTime;
    QString studyId;
    QString accessionNumber;
    QString referringPhysician;

    // caseHash: hex SHA-256 that names the case (see caseHash()); dicom: the DICOM pictures'
    // identities, empty where a picture is a JPEG or not loaded.
    static DicomSubject of(const QString &caseHash, const std::array<std::optional<DicomInstance>, 3> &dicom);
    // SHA-256 over the pictures' own hashes, sorted, so the order of loading does not matter.
    static QString caseHash(const QStringList &pictureHashes);
};
