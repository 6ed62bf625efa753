#pragma once

#include <QString>

// Lower-case hex of the SHA-256 of the file's bytes as they are now, read in pieces; empty when
// the file cannot be opened or read, with *error (when given) saying why, in Chinese where the
// system gives a reason. The save and --verify hash with it alike.
QString sha256OfFile(const QString &path, QString *error = nullptr);
