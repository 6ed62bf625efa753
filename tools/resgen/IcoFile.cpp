#include "tools/resgen/IcoFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>

namespace IcoFile {

namespace {

// ICONDIR is 6 bytes (reserved, type, count), each ICONDIRENTRY 16 bytes; the entry ends with the
// byte size and the file offset of the image data, both 32-bit little-endian.
constexpr int kDirSize = 6;
constexpr int kEntrySize = 16;

// Qt's writer copies the AND mask's rows with their 32-bit alignment but leaves the alignment
// bytes as they happened to be in memory; clearing them makes the file the same on every run.
// The entry is a 40-byte BITMAPINFOHEADER, the 32-bit colour rows, then the 1-bit mask rows.
bool clearMaskPadding(QByteArray &bmp)
{
    if (bmp.size() < 40 || qFromLittleEndian<quint32>(bmp.constData()) != 40)
        return false;
    const qint32 width = qFromLittleEndian<qint32>(bmp.constData() + 4);
    const qint32 height = qFromLittleEndian<qint32>(bmp.constData() + 8) / 2;
    const quint16 bits = qFromLittleEndian<quint16>(bmp.constData() + 14);
    if (bits != 32 || width <= 0 || height <= 0)
        return false;
    const int maskStart = 40 + width * height * 4;
    const int maskRow = (width + 31) / 32 * 4;
    const int used = (width + 7) / 8;
    if (maskStart + maskRow * height > bmp.size())
        return false;
    for (int y = 0; y < height; ++y) {
        char *row = bmp.data() + maskStart + y * maskRow;
        if (width % 8)
            row[used - 1] = char(uchar(row[used - 1]) & uchar(0xff << (8 - width % 8)));
        std::fill(row + used, row + maskRow, '\0');
    }
    return true;
}

} // namespace

bool write(const QString &path, const QVector<QImage> &images, QString *error)
{
    QByteArray entries;
    QVector<QByteArray> payloads;
    for (const QImage &image : images) {
        if (image.width() > 256 || image.height() > 256) {
            *error = QStringLiteral("icon image larger than 256 pixels");
            return false;
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "ico");
        if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
            *error = writer.errorString();
            return false;
        }
        const QByteArray single = buffer.data();
        if (single.size() < kDirSize + kEntrySize
            || qFromLittleEndian<quint16>(single.constData() + 4) != 1) {
            *error = QStringLiteral("unexpected output of the ico writer");
            return false;
        }
        const quint32 size = qFromLittleEndian<quint32>(single.constData() + kDirSize + 8);
        const quint32 offset = qFromLittleEndian<quint32>(single.constData() + kDirSize + 12);
        if (offset + size > quint32(single.size())) {
            *error = QStringLiteral("truncated output of the ico writer");
            return false;
        }
        QByteArray payload = single.mid(int(offset), int(size));
        if (!clearMaskPadding(payload)) {
            *error = QStringLiteral("unexpected bitmap from the ico writer");
            return false;
        }
        entries.append(single.mid(kDirSize, kEntrySize));
        payloads.append(payload);
    }

    QByteArray out(kDirSize, '\0');
    qToLittleEndian<quint16>(0, out.data());
    qToLittleEndian<quint16>(1, out.data() + 2);
    qToLittleEndian<quint16>(quint16(images.size()), out.data() + 4);
    quint32 offset = quint32(kDirSize + kEntrySize * images.size());
    for (int i = 0; i < payloads.size(); ++i) {
        QByteArray entry = entries.mid(i * kEntrySize, kEntrySize);
        qToLittleEndian<quint32>(offset, entry.data() + 12);
        out.append(entry);
        offset += quint32(payloads[i].size());
    }
    for (const QByteArray &payload : payloads)
        out.append(payload);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace IcoFile
