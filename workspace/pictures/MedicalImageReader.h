#pragma once

#include "workspace/basics/PictureDetails.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>

class QFile;

// Reads one medical image file into a QImage, decoding it exactly once, and says why when it
// cannot: a file that is missing, unreadable or does not decode, a JPEG the decoder found damaged
// (lost or invented data, cut short), one with more scans than a picture needs, a header that
// claims more pixels than the workspace will hold, or a decode that ran out of memory.
// DICOM files go to DicomImageReader, JPEG files to JpegDecoder; Qt's readers take every other format.
// A plain class so that the workspace, its tests and benchmarks can call it alone.
class MedicalImageReader
{
    Q_DECLARE_TR_FUNCTIONS(MedicalImageReader)

public:
    enum class Error {
        None,
        Unreadable, // missing, not a regular file, no read permission, empty, not an image, no valid size
        Damaged, // the decoder reported pixels it lost or had to invent, or the data ended early
        TooLarge, // the header claims more than maxPixels
        OutOfMemory, // the pixels, or the decoder's own memory, could not be had
        Unsupported, // a DICOM encoding, photometric interpretation or bit depth not shown here
        TooManyScans, // a JPEG of more scans than JpegDecoder::maxScans
        Crashed, // the decoding process ended abnormally, or could not be started
        TimedOut, // the decoding process overran its time and was stopped
        Cancelled, // the user stopped the read
    };

    struct Result
    {
        QImage image; // null unless error is None
        Error error = Error::None;
        QString message; // user-facing reason, naming the file; empty on success
        QStringList decoderMessages; // what the decoder said while reading, for diagnosis
        PictureDetails details; // levels, window and spacing of a DICOM file; defaults for JPEG
        // What a decoding child's work that reads no picture (a header, a report) gives back,
        // serialised by that work; empty for a picture.
        QByteArray payload;

        bool isOk() const { return error == Error::None; }
    };

    // Largest image accepted, in pixels: 250 megapixels, 1 GB as 32-bit pixels.
    static constexpr qint64 maxPixels = 250LL * 1000 * 1000;
    // libjpeg's own memory beyond the image: the whole-image coefficients of a progressive file,
    // two bytes a sample, for up to four full-resolution components of the largest image.
    static constexpr qint64 maxDecoderMemory = 8 * maxPixels + (64LL << 20);

    // cancel (may be null) ends a DICOM read early, with Error::Cancelled.
    static Result read(const QString &path, const std::atomic<bool> *cancel = nullptr);

private:
    static Result readJpeg(QFile &file, const QString &name);
    static Result readWithQt(QFile &file, const QString &name);
};
