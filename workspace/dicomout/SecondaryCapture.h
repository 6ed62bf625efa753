#pragma once

#include "workspace/dicomout/DicomInstance.h"
#include "workspace/dicomout/DicomSubject.h"

#include <QString>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <memory>

class DcmFileFormat;

// A JPEG picture as a DICOM Secondary Capture image, so that a report can point at a real
// instance: the JPEG's own compressed stream goes in as it is (no decoding, no loss beyond the
// JPEG's own), as DCMTK's img2dcm does it; a progressive JPEG, whose stream DICOM keeps only under a
// retired transfer syntax, goes in as its decoded pixels, compressed without further loss. Made once per
// picture and study and kept in config/measurements/captures/, named by the picture's SHA-256 and the study,
// which is the index that finds it again.
class SecondaryCapture
{
public:
    static QString defaultFolder();

    // The capture a picture has in a study, before any file is written: its UIDs are made from
    // the picture's hash and the study, so the same picture in the same study is always the same
    // instance, and a capture lost or not yet written is made again as itself.
    static DicomInstance planned(const QString &sha256, const DicomSubject &subject,
                                 const QString &folder = defaultFolder());

    // A capture ready to be saved: the kept one (no object), or one made in memory.
    struct Prepared
    {
        DicomInstance instance;
        QString source; // the JPEG file
        std::shared_ptr<DcmFileFormat> object; // null when the capture is kept already
        E_TransferSyntax syntax = EXS_Unknown; // the JPEG's own, or JPEG lossless for decoded pixels
    };

    // The planned capture of the JPEG at jpegPath, whose bytes must still hash to sha256
    // (lower-case hex): found kept, or made in memory, so that a JPEG no capture can carry is known
    // before anything names the capture. False with a Chinese *error when the file changed, is no
    // JPEG that a capture can carry, or a file of the capture's name is another object.
    static bool prepare(const QString &jpegPath, const QString &sha256, const DicomSubject &subject,
                        Prepared *prepared, QString *error, const QString &folder = defaultFolder());
    // Puts a prepared capture on disk (nothing for a kept one). False with a Chinese *error.
    static bool save(const Prepared &prepared, QString *error);
    // prepare() and save() in one.
    static bool write(const QString &jpegPath, const QString &sha256, const DicomSubject &subject,
                      DicomInstance *instance, QString *error, const QString &folder = defaultFolder());
};
