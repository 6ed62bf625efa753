#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <QVector>

// A DICOM file for a test, written with DCMTK's own data set API and its own encoders (the
// library the program reads with), never downloaded. Every field has a plain default: a 16-bit
// unsigned MONOCHROME2 frame in explicit little endian with a meta header and no window.
class DicomTestFile
{
public:
    enum class Encoding {
        ImplicitLittle,
        ExplicitLittle,
        Rle,
        JpegBaseline, // 8 bits, lossy
        JpegLossless, // process 14, first-order prediction
        JpegLs, // lossless
        Jpeg2000, // a fragment of the right transfer syntax that no installed decoder reads
    };
    // Which display the library's own rendering uses, as the file asks for it.
    enum class Voi { FirstWindow, FirstLut, MinMax, Colour };

    DicomTestFile(int width = 1, int height = 1);

    int width;
    int height;
    QString photometric = QStringLiteral("MONOCHROME2");
    int samplesPerPixel = 1;
    int bitsAllocated = 16;
    int bitsStored = 16;
    bool isSigned = false;
    int frames = 1;
    QString windowCentre; // DS values, backslash-separated; empty: none
    QString windowWidth;
    QString rescaleSlope; // empty: none
    QString rescaleIntercept;
    QVector<quint16> voiLut; // empty: no VOI LUT sequence
    int voiLutFirst = 0;
    int voiLutBits = 16;
    // PALETTE COLOR: 256-entry 16-bit red, green and blue tables written with the pixels.
    bool paletteTables = false;
    QString pixelSpacing; // "row\column" in millimetres
    QString imagerPixelSpacing;
    Encoding encoding = Encoding::ExplicitLittle;
    bool metaHeader = true; // false: the bare data set, without preamble and meta header
    bool withPixelData = true;
    quint32 seed = 1;
    // Who and what the file is; an empty text leaves its attribute out.
    QString sopClassUid = QStringLiteral("1.2.840.10008.5.1.4.1.1.1.1"); // DX for presentation
    QString sopInstanceUid = QStringLiteral("1.2.826.0.1.3680043.10.1234.1");
    QString studyUid = QStringLiteral("1.2.826.0.1.3680043.10.1234.2");
    QString seriesUid = QStringLiteral("1.2.826.0.1.3680043.10.1234.3");
    QString patientName; // UTF-8 text, written with ISO_IR 192
    QString patientId;
    // Further text attributes by their DICOM keyword ("PatientName", "StudyInstanceUID", ...),
    // written over the defaults: a study, a series and a patient for a test of a PACS.
    QMap<QString, QString> attributes;

    // Stored sample values (pixel-interleaved, frame after frame): a radiograph-like pattern that
    // spans the whole stored range, so windows, signs and rescales all show.
    QVector<qint32> storedValues() const;

    bool write(const QString &path, QString *error = nullptr) const;

    // DCMTK's rendering of a file's first frame at 8 bits with the given display: the reference
    // a reader's picture is compared with.
    static QImage render(const QString &path, Voi voi);

    // The same by DCMTK's own command-line tools (dcmj2pnm, dcml2pnm; Debian's dcmtk), which decodes the
    // file in its own process: clean when it exits 0 and writes no warning or error.
    struct ToolRendering
    {
        QImage image; // Grayscale8 or RGB888; null when the tool refused the file
        bool clean = false;
        QString said; // what the tool wrote on its error stream
        bool timedOut = false;
    };
    static ToolRendering renderWithTool(const QString &path, Voi voi, int timeoutMs = 30000);
};
