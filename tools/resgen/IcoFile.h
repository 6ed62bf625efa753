#pragma once

#include <QImage>
#include <QString>
#include <QVector>

// Writes several sizes of one picture into a single .ico. Qt's ico writer stores one image per
// file, so each size is encoded by it on its own and the entries are then gathered under one
// directory; sizes above 256 are refused.
namespace IcoFile {

bool write(const QString &path, const QVector<QImage> &images, QString *error);

} // namespace IcoFile
