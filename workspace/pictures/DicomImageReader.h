#pragma once

#include "workspace/pictures/DecoderProcess.h"
#include "workspace/pictures/MedicalImageReader.h"

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <functional>

// Reads the first frame of a DICOM file through DCMTK: the 8-bit image the file asks to be shown
// with (its first window, else its first VOI LUT, else the frame's min-max; MONOCHROME1 inverted),
// the frame's modality values for re-windowing, the pixel spacing and the frame count. Refusals
// carry the same kinds and the same user-facing style as MedicalImageReader's, naming the file.
// DCMTK is the untrusted file's first reader: read() runs it in a child process where the
// platform has one (DecoderProcess), so that a crash or a hang inside it is a refusal.
class DicomImageReader
{
    Q_DECLARE_TR_FUNCTIONS(DicomImageReader)

public:
    // Sequences nested deeper than this are refused before DCMTK parses the file.
    static constexpr int maxNesting = 64;

    // True when the file's bytes are DICOM: the 128-byte preamble followed by "DICM", or a data
    // set without it that starts with a group 0002 or 0008 element. The name does not count.
    static bool recognises(const QString &path);

    // Once per process, and harmless again: DCMTK's decoders registered, its dictionary loaded,
    // its reports routed to the reads that hear them. Code that uses DCMTK itself calls this
    // rather than configuring DCMTK's logging, which the reads depend on.
    static void prepareToolkit();

    // True for what DCMTK reports about how a file was written that loses no pixel (elements out
    // of order, an element twice); any other report refuses the file.
    static bool losesNoPixel(const QString &report);

    // Starts a decoding child that prepares DCMTK and waits for the first file, so that the
    // first open pays only the hand-over. The program calls it once it is sure to show a window.
    static void startDecoder();

    // In a decoding child where there is one, else here; cancel (may be null) ends it early.
    static MedicalImageReader::Result read(const QString &path, const std::atomic<bool> *cancel = nullptr);

    // The read itself, in this process. The context's headerRead, when given, hears the frame's
    // pixel count once the header is judged sound and before any pixel is decoded; its buffer,
    // when given, is where the picture and its levels are written. A decoding child runs it as
    // its work, before the program's static objects are made (DecoderProcess::Work).
    static MedicalImageReader::Result
    readHere(const QString &path, const DecoderProcess::Context &context = DecoderProcess::Context());
};
