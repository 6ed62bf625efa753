#pragma once

#include "workspace/dicomout/DicomInstance.h"
#include "workspace/dicomout/DicomSubject.h"

#include <QString>

// A JPEG picture as a DICOM Secondary Capture image, so that a report can point at a real
// instance: the JPEG's own compressed stream goes in as it is (no decoding, no loss beyond the
// JPEG's own), as DCMTK's img2dcm does it. Made once per picture and study and kept in
// config/measurements/captures/, named by the picture's SHA-256 and the study, which is the index
// that finds it again.
class SecondaryCapture
{
public:
    static QString defaultFolder();

    // The capture a picture has in a study, before any file is written: its UIDs are made from
    // the picture's hash and the study, so the same picture in the same study is always the same
    // instance, and a capture lost or not yet written is made again as itself.
    static DicomInstance planned(const QString &sha256, const DicomSubject &subject,
                                 const QString &folder = defaultFolder());

    // Makes sure the planned capture of the JPEG at jpegPath, whose bytes must still hash to sha256
    // (lower-case hex), is on disk: the kept one, or one made now. False with a Chinese *error when
    // the file changed, is no JPEG that a capture can carry, or cannot be written.
    static bool write(const QString &jpegPath, const QString &sha256, const DicomSubject &subject,
                      DicomInstance *instance, QString *error, const QString &folder = defaultFolder());
};
