/*
 * Hashes a file in one pass; either failure, opening or reading, prefers the system's reason over
 * Qt's text.
 */
#include "workspace/record/FileHash.h"

#include "workspace/basics/DurableFile.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>

QString sha256OfFile(const QString &path, QString *error)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString failure;
    // Cleared so that an older failure's errno is not reported as this one's.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        failure = errno ? systemReasonText(errno) : file.errorString();
    } else {
        errno = 0;
        // A read that fails midway must not pass as a shorter file's hash.
        if (hash.addData(&file) && file.error() == QFileDevice::NoError)
            return QString::fromLatin1(hash.result().toHex());
        failure = errno ? systemReasonText(errno) : file.errorString();
    }
    if (error)
        *error = failure;
    return QString();
}
