#pragma once

#include "workspace/pictures/DecoderProcess.h"

#include <QString>

// One stored DICOM object as a report points at it and as a study is joined through it: its
// composite identity and the patient and study attributes that go with it, all in UTF-8.
struct DicomInstance
{
    QString file; // where it was read or written
    QString sopClassUid;
    QString sopInstanceUid;
    QString studyUid;
    QString seriesUid;
    QString modality;
    QString patientName;
    QString patientId;
    QString patientBirthDate;
    QString patientSex;
    QString studyDate;
    QString studyTime;
    QString studyId;
    QString accessionNumber;
    QString referringPhysician;
    int frames = 1; // Number of Frames; a reference to a multi-frame image names frame 1, the one shown

    // True when the file carries the DICOM preamble's "DICM"; a JPEG never does.
    static bool isDicomFile(const QString &path);
    // Reads the attributes above from a DICOM file, without reading its pixel data. False with a
    // Chinese *error when the file is unreadable or lacks a SOP class, instance or study UID.
    // DCMTK reads the file in a decoding child, so that a crash or a hang in it is a refusal.
    static bool read(const QString &path, DicomInstance *instance, QString *error);
    // The same with the child's parse and its limits given, for tests that make it misbehave.
    static bool read(const QString &path, DicomInstance *instance, QString *error, DecoderProcess::Work parse,
                     const DecoderProcess::Limits &limits);
};
