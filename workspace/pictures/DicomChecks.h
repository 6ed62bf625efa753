#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/ofstd/oftypes.h>

class DcmElement;

// What the DICOM reader checks of a file before DCMTK reads it, where DCMTK itself would follow
// the file unchecked (recursing without end, reading past a fragment, looping on a marker): plain
// walks over the file's bytes, each true when the file may go on to DCMTK.
namespace DicomChecks {

// Little-endian 16-bit value at a byte offset.
quint16 little16(const QByteArray &bytes, int at);
// Whether the two bytes at an offset are a value representation's code (explicit VR).
bool isVrCode(const QByteArray &bytes, int at);

// Walks the data set's element headers (values are skipped, not read) and tells whether its
// sequences nest at most maxDepth deep. A file the walk cannot follow to its end is left to
// DCMTK, which judges it damaged or not; only the depth is judged here.
bool nestingWithin(const QString &path, int maxDepth);

// The first frame's first fragment (item 0 is the offset table), read from the file.
bool firstFragment(DcmElement *pixelData, E_TransferSyntax syntax, Uint8 **bytes, Uint32 *length);

// The first frame's RLE header: a segment count of 1 to 15, offsets that start after the 64-byte
// header, ascend and lie inside the fragment.
bool rleHeaderSound(const Uint8 *bytes, Uint32 length);

// Walks a JPEG or JPEG-LS code stream's marker segments from its start to its frame header and
// gives the frame's size and sample precision; false when a marker before it carries a length
// outside the data.
bool jpegFrameSize(const Uint8 *bytes, Uint32 length, QSize *size, int *precision);

// Bytes of one uncompressed frame as the photometric interpretation lays it out: the 4:2:2 and
// 4:2:0 forms keep one chroma pair for two or four pixels.
quint64 frameBytes(const QString &interpretation, quint64 rows, quint64 columns, quint64 samples,
                   quint64 bitsAllocated);

} // namespace DicomChecks
