#include "workspace/pictures/DicomChecks.h"

#include <QFile>

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace DicomChecks {

quint16 little16(const QByteArray &bytes, int at)
{
    return quint16(uchar(bytes.at(at)) | uchar(bytes.at(at + 1)) << 8);
}

bool isVrCode(const QByteArray &bytes, int at)
{
    static const char *const vrs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT",
                                      "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST",
                                      "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
    for (const char *vr : vrs) {
        if (bytes.at(at) == vr[0] && bytes.at(at + 1) == vr[1])
            return true;
    }
    return false;
}

// Walks the data set's element headers (values are skipped, not read) and tells whether its
// sequences nest at most maxDepth deep. DCMTK's parser recurses once a level and would run out of
// stack on a file of thousands of nested sequences. A file the walk cannot follow to its end is
// left to DCMTK, which judges it damaged or not; only the depth is judged here.
bool nestingWithin(const QString &path, int maxDepth)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8)
        return true;
    const qint64 size = file.size();
    const uchar *bytes = file.map(0, size);
    if (!bytes)
        return true;
    bool bigEndian = false;
    bool explicitVr = true;
    qint64 at = 0;
    if (size >= 132 && std::memcmp(bytes + 128, "DICM", 4) == 0)
        at = 132;
    else
        explicitVr = std::isupper(bytes[4]) && std::isupper(bytes[5]);
    auto u16 = [&](qint64 i, bool big) {
        return big ? quint16(bytes[i] << 8 | bytes[i + 1]) : quint16(bytes[i] | bytes[i + 1] << 8);
    };
    auto u32 = [&](qint64 i, bool big) {
        return big ? quint32(u16(i, true)) << 16 | u16(i + 2, true)
                   : quint32(u16(i, false)) | quint32(u16(i + 2, false)) << 16;
    };
    // The meta header (group 0002) is explicit little endian; it names the data set's syntax.
    while (at + 8 <= size && u16(at, false) == 0x0002) {
        const quint16 element = u16(at + 2, false);
        const QByteArray vr(reinterpret_cast<const char *>(bytes + at + 4), 2);
        const bool longForm
                = vr == "OB" || vr == "OW" || vr == "UN" || vr == "SQ" || vr == "UT" || vr == "UC";
        const qint64 header = longForm ? 12 : 8;
        if (at + header > size)
            return true;
        const quint32 length = longForm ? u32(at + 8, false) : u16(at + 6, false);
        if (length == 0xffffffffu || at + header + length > size)
            return true;
        if (element == 0x0010) {
            const QByteArray uid
                    = QByteArray(reinterpret_cast<const char *>(bytes + at + header), int(length))
                              .replace('\0', ' ')
                              .trimmed();
            if (uid == "1.2.840.10008.1.2")
                explicitVr = false;
            else if (uid == "1.2.840.10008.1.2.2")
                bigEndian = true;
            else if (uid == "1.2.840.10008.1.2.1.99")
                return true; // deflated: its structure is not in the file's bytes
        }
        at += header + length;
    }

    struct Level
    {
        qint64 end; // -1: undefined length, ended by a delimiter
        bool sequence;
    };
    std::vector<Level> levels;
    int depth = 0;
    auto popEnded = [&]() {
        while (!levels.empty() && levels.back().end >= 0 && at >= levels.back().end) {
            depth -= levels.back().sequence ? 1 : 0;
            levels.pop_back();
        }
    };
    while (at + 8 <= size) {
        popEnded();
        const quint16 group = u16(at, bigEndian);
        const quint16 element = u16(at + 2, bigEndian);
        if (group == 0xfffe) {
            // Items and delimiters: always a tag and a 32-bit length.
            const quint32 length = u32(at + 4, bigEndian);
            at += 8;
            if (element == 0xe000) {
                const bool inPixels = !levels.empty() && !levels.back().sequence && levels.back().end == -2;
                if (inPixels) {
                    at += length; // a fragment of compressed pixels
                } else {
                    levels.push_back({length == 0xffffffffu ? -1 : at + length, false});
                }
            } else if (!levels.empty()) {
                depth -= levels.back().sequence ? 1 : 0;
                levels.pop_back();
            }
            continue;
        }
        quint32 length = 0;
        bool sequence = false;
        if (explicitVr) {
            const QByteArray vr(reinterpret_cast<const char *>(bytes + at + 4), 2);
            const bool longForm = vr == "OB" || vr == "OD" || vr == "OF" || vr == "OL" || vr == "OV"
                    || vr == "OW" || vr == "SQ" || vr == "UC" || vr == "UN" || vr == "UR" || vr == "UT"
                    || vr == "SV" || vr == "UV";
            if (longForm) {
                if (at + 12 > size)
                    return true;
                length = u32(at + 8, bigEndian);
                at += 12;
            } else {
                length = u16(at + 6, bigEndian);
                at += 8;
            }
            sequence = vr == "SQ" || (vr == "UN" && length == 0xffffffffu);
        } else {
            length = u32(at + 4, bigEndian);
            at += 8;
            sequence = length == 0xffffffffu || DcmTag(group, element).getEVR() == EVR_SQ;
        }
        if (group == 0x7fe0 && element == 0x0010 && length == 0xffffffffu) {
            levels.push_back({-2, false}); // encapsulated pixel data: fragments, no nesting
            continue;
        }
        if (sequence) {
            levels.push_back({length == 0xffffffffu ? -1 : at + length, true});
            if (++depth > maxDepth)
                return false;
            continue;
        }
        if (length == 0xffffffffu)
            return true;
        at += length;
    }
    return true;
}

// The first frame's first fragment (item 0 is the offset table), read from the file.
bool firstFragment(DcmElement *pixelData, E_TransferSyntax syntax, Uint8 **bytes, Uint32 *length)
{
    auto *pixels = dynamic_cast<DcmPixelData *>(pixelData);
    DcmPixelSequence *sequence = nullptr;
    if (!pixels || pixels->getEncapsulatedRepresentation(syntax, nullptr, sequence).bad() || !sequence)
        return false;
    DcmPixelItem *fragment = nullptr;
    if (sequence->card() < 2 || sequence->getItem(fragment, 1).bad() || !fragment)
        return false;
    *length = fragment->getLength();
    *bytes = nullptr;
    return fragment->getUint8Array(*bytes).good() && *bytes;
}

// Checks the first frame's RLE header before DCMTK's RLE decoder sees it: a segment count of 1 to
// 15, offsets that start after the 64-byte header, ascend and lie inside the fragment. The
// decoder follows them unchecked. Each RLE frame is one fragment.
bool rleHeaderSound(const Uint8 *bytes, Uint32 length)
{
    if (length < 64)
        return false;
    auto word = [bytes](int at) {
        return Uint32(bytes[at]) | Uint32(bytes[at + 1]) << 8 | Uint32(bytes[at + 2]) << 16
                | Uint32(bytes[at + 3]) << 24;
    };
    const Uint32 segments = word(0);
    if (segments < 1 || segments > 15)
        return false;
    Uint32 previous = 63;
    for (Uint32 s = 0; s < segments; ++s) {
        const Uint32 offset = word(int(4 + 4 * s));
        if (offset <= previous || offset >= length || (s == 0 && offset != 64))
            return false;
        previous = offset;
    }
    for (Uint32 s = segments; s < 15; ++s) {
        if (word(int(4 + 4 * s)) != 0)
            return false;
    }
    return true;
}

// Walks a JPEG or JPEG-LS code stream's marker segments from its start to its frame header and
// gives the frame's size: what DCMTK's own scan for the bit depth walks, which loops for ever on
// a standalone marker there. Every marker before the frame header must carry a length inside the
// data.
bool jpegFrameSize(const Uint8 *bytes, Uint32 length, QSize *size, int *precision)
{
    if (length < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return false;
    Uint32 at = 2;
    while (at + 4 <= length) {
        if (bytes[at] != 0xff)
            return false;
        const Uint8 code = bytes[at + 1];
        if (code == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (code < 0xc0 || (code >= 0xd0 && code <= 0xd9))
            return false;
        const Uint32 segment = Uint32(bytes[at + 2]) << 8 | bytes[at + 3];
        if (segment < 2 || at + 2 + segment > length)
            return false;
        const bool frameHeader
                = (code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc)
                || code == 0xf7;
        if (frameHeader) {
            if (segment < 8)
                return false;
            *precision = bytes[at + 4];
            const int height = bytes[at + 5] << 8 | bytes[at + 6];
            const int width = bytes[at + 7] << 8 | bytes[at + 8];
            *size = QSize(width, height);
            return true;
        }
        at += 2 + segment;
    }
    return false;
}

// Bytes of one uncompressed frame as the photometric interpretation lays it out: the 4:2:2 and
// 4:2:0 forms keep one chroma pair for two or four pixels.
quint64 frameBytes(const QString &interpretation, quint64 rows, quint64 columns, quint64 samples,
                   quint64 bitsAllocated)
{
    const quint64 pixels = rows * columns;
    if (interpretation.endsWith(QLatin1String("_422")))
        return (2 * pixels * bitsAllocated + 7) / 8;
    if (interpretation.endsWith(QLatin1String("_420")))
        return (3 * pixels * bitsAllocated / 2 + 7) / 8;
    return (pixels * samples * bitsAllocated + 7) / 8;
}

} // namespace DicomChecks
