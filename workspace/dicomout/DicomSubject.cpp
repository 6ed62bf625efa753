/*
 * Chooses the patient and study under which a case is filed. of() compares the identities of the
 * DICOM pictures and either copies the first one's attributes or derives an anonymous patient and
 * study from the case hash, which caseHash() makes from the pictures' hashes.
 */
#include "workspace/dicomout/DicomSubject.h"

#include "workspace/dicomout/DicomUid.h"

#include <QCryptographicHash>

DicomSubject DicomSubject::of(const QString &caseHash,
                              const std::array<std::optional<DicomInstance>, 3> &dicom)
{
    const DicomInstance *first = nullptr;
    bool differ = false;
    // Both ID and name must equal the first picture's; a different study alone does not count as a
    // different patient.
    for (const auto &instance : dicom) {
        if (!instance)
            continue;
        if (!first)
            first = &*instance;
        else if (instance->patientId != first->patientId || instance->patientName != first->patientName)
            differ = true;
    }
    DicomSubject subject;
    // A first picture without a patient ID also leads to the anonymous case, with patientsDiffer
    // still false if the pictures agree.
    if (first && !differ && !first->patientId.isEmpty()) {
        subject.anonymous = false;
        subject.patientName = first->patientName;
        subject.patientId = first->patientId;
        subject.patientBirthDate = first->patientBirthDate;
        subject.patientSex = first->patientSex;
        subject.studyUid = first->studyUid;
        subject.studyDate = first->studyDate;
        subject.studyTime = first->studyTime;
        subject.studyId = first->studyId;
        subject.accessionNumber = first->accessionNumber;
        subject.referringPhysician = first->referringPhysician;
        return subject;
    }
    // Name, birth date, sex and the study's date and time stay empty from here on. The ID takes 25
    // characters, nine of prefix and 16 of hash.
    subject.patientsDiffer = differ;
    // Patient ID is at most 64 characters; 16 hex digits of the hash keep cases apart.
    subject.patientId = QStringLiteral("TARNWICK-") + caseHash.left(16).toUpper();
    subject.studyUid = DicomUid::fromName("tarnwick study " + caseHash.toLatin1());
    subject.studyId = caseHash.left(16).toUpper(); // a Study ID holds 16 characters
    return subject;
}

QString DicomSubject::caseHash(const QStringList &pictureHashes)
{
    // Sorting a copy makes the hashes b, a and a, b both hash as "a,b". Duplicates stay in, so a
    // picture loaded twice gives another case than the same picture loaded once.
    QStringList sorted = pictureHashes;
    sorted.sort();
    return QString::fromLatin1(
            QCryptographicHash::hash(sorted.join(QLatin1Char(',')).toLatin1(), QCryptographicHash::Sha256)
                    .toHex());
}
