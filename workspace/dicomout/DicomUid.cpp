/*
 * Makes DICOM UIDs from 16 bytes, either a random UUID or a hash of a name shaped like one, and
 * writes them as one decimal number after a fixed root.
 */
#include "workspace/dicomout/DicomUid.h"

#include <QCryptographicHash>
#include <QUuid>

#include <algorithm>
#include <array>

QString DicomUid::random()
{
    return fromUuidBytes(QUuid::createUuid().toRfc4122());
}

QString DicomUid::fromName(const QByteArray &name)
{
    QByteArray bytes = QCryptographicHash::hash(name, QCryptographicHash::Sha256).left(16);
    // The version goes into the high half of byte 6 and the variant into the top two bits of byte
    // 8: 0x3c becomes 0x8c, and 0xff becomes 0xbf.
    bytes[6] = char((uchar(bytes[6]) & 0x0f) | 0x80);
    bytes[8] = char((uchar(bytes[8]) & 0x3f) | 0x80);
    return fromUuidBytes(bytes);
}

QString DicomUid::fromUuidBytes(const QByteArray &bytes)
{
    // Long division by ten on the big-endian bytes: portable where no 128-bit integer type is.
    std::array<uchar, 16> n {};
    std::copy_n(bytes.constData(), std::min<int>(16, bytes.size()), n.begin());
    QString digits;
    while (std::any_of(n.begin(), n.end(), [](uchar b) { return b != 0; })) {
        int remainder = 0;
        // Each pass divides the whole number by ten and yields its last digit. For 258, bytes 1
        // and 2: 1 leaves remainder 1, then 1 * 256 + 2 = 258 gives 25 and digit 8; the next
        // passes give 5 and 2. A remainder is at most 9, so value is at most 2559 and its tenth
        // fits a byte.
        for (uchar &b : n) {
            const int value = remainder * 256 + b;
            b = uchar(value / 10);
            remainder = value % 10;
        }
        digits.prepend(QChar('0' + remainder));
    }
    // Zero never enters the loop, yet the UID needs a digit after the root's dot.
    if (digits.isEmpty())
        digits = QStringLiteral("0");
    return QStringLiteral("2.25.") + digits;
}
