#pragma once

#include <QByteArray>
#include <QString>

// UIDs for the objects the program writes, under the 2.25 root that turns a UUID into a UID, so no
// organisation's root is borrowed. A name-based UID is the same for the same name on every machine:
// the series and study of a case without a patient are found again when the case is saved again.
class DicomUid
{
public:
    // From a fresh random UUID.
    static QString random();
    // From the first 16 bytes of the SHA-256 of name, marked as a UUID of version 8 (RFC 9562).
    static QString fromName(const QByteArray &name);
    // 2.25. followed by the 16 bytes read as one unsigned 128-bit number in decimal.
    static QString fromUuidBytes(const QByteArray &bytes);
};
