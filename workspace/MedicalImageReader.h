#pragma once

#include "PictureDetails.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

// Reads one medical image file into a QImage, decoding it exactly once, and says why when it
// cannot: a file that is missing or does not decode, a JPEG whose decoder reported lost data
// (truncated or damaged entropy data, which Qt would otherwise pad with grey), a header that
// claims more pixels than the workspace will hold, or a decode that ran out of memory.
// A plain class so that the workspace, its tests and benchmarks can call it alone.
class MedicalImageReader
{
    Q_DECLARE_TR_FUNCTIONS(MedicalImageReader)

public:
    enum class Error {
        None,
        Unreadable, // missing, not a regular file, empty, not an image, no valid size in the header
        Damaged, // the decoder reported pixels it lost or had to invent
        TooLarge, // the header claims more than maxPixels
        OutOfMemory, // the decoder could not get the memory for the pixels
        Unsupported, // a DICOM encoding, photometric interpretation or bit depth not shown here
    };

    struct Result
    {
        QImage image; // null unless error is None
        Error error = Error::None;
        QString message; // user-facing reason, naming the file; empty on success
        QStringList decoderMessages; // what the decoder said while reading, for diagnosis
        PictureDetails details; // levels, window and spacing of a DICOM file; defaults for JPEG

        bool isOk() const { return error == Error::None; }
    };

    // Largest image accepted, in pixels: 250 megapixels, 1 GB as 32-bit pixels.
    static constexpr qint64 maxPixels = 250LL * 1000 * 1000;

    static Result read(const QString &path);

    // True when a message from the JPEG decoder means that image data was lost or invented;
    // false for notes that lose no pixels, such as extraneous bytes before a marker.
    static bool reportsLostData(const QString &decoderMessage);
};
