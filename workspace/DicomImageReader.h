#pragma once

#include "MedicalImageReader.h"

#include <QCoreApplication>
#include <QString>

// Reads the first frame of a DICOM file through DCMTK: the 8-bit image the file asks to be shown
// with (its first window, else its first VOI LUT, else the frame's min-max; MONOCHROME1 inverted),
// the frame's modality values for re-windowing, the pixel spacing and the frame count. Refusals
// carry the same kinds and the same user-facing style as MedicalImageReader's, naming the file.
class DicomImageReader
{
    Q_DECLARE_TR_FUNCTIONS(DicomImageReader)

public:
    // True when the file's bytes are DICOM: the 128-byte preamble followed by "DICM", or a data
    // set without it that starts with a group 0002 or 0008 element. The name does not count.
    static bool recognises(const QString &path);

    static MedicalImageReader::Result read(const QString &path);
};
