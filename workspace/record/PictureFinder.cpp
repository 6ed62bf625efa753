/*
 * Matches files to saved SHA-256 values by content, not by name. locate() and accepts() both go
 * through hashOf(), which remembers its result per canonical path, so a file asked about again is
 * not read again. locate() looks at the saved path first and searches folders only when nothing
 * exists there; accepts() judges the one file it is given.
 */
#include "workspace/record/PictureFinder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PictureFinder", text);
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

PictureFinder::PictureFinder(const QString &tableFolder)
    : m_tableFolder(tableFolder)
{
}

QString PictureFinder::hashOf(const QString &path)
{
    const QFileInfo info(path);
    // Only regular files: a saved path is outside input and may name a device or a pipe.
    if (!info.isFile())
        return QString();
    // Links and different spellings of one file resolve to the same canonical path and so share
    // one entry.
    const QString key = info.canonicalFilePath();
    const auto known = m_hashes.constFind(key);
    if (known != m_hashes.cend())
        return *known;
    QFile file(key);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString hex;
    if (file.open(QIODevice::ReadOnly) && hash.addData(&file) && file.error() == QFileDevice::NoError)
        hex = QString::fromLatin1(hash.result().toHex());
    // A failed read is remembered too, as an empty string: this finder does not try that file
    // again, even if it becomes readable later.
    m_hashes.insert(key, hex);
    return hex;
}

PictureFinder::Outcome PictureFinder::locate(int number, const QString &file, const QString &sha256)
{
    Outcome out;
    out.path = file;
    const QFileInfo saved(file);
    if (saved.exists()) {
        const QString hash = hashOf(file);
        if (hash == sha256) {
            out.kind = Outcome::Found;
            return out;
        }
        out.kind = Outcome::Changed;
        out.message = hash.isEmpty()
                ? tr("第%1张影像 %2 无法读取，无法确认其未被改动").arg(number).arg(shown(file))
                : tr("第%1张影像 %2 已被改动（SHA-256 与保存时不同），不能重新打开")
                          .arg(number)
                          .arg(shown(file));
        return out;
    }

    // The file's own name first in each folder: a moved picture usually keeps it.
    QStringList folders;
    // Canonical paths make the two folders comparable, so a table kept beside its pictures gives
    // one folder to search, not two.
    for (const QString &folder : {m_tableFolder, saved.absolutePath()}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !folders.contains(QDir(folder).canonicalPath()))
            folders << QDir(folder).canonicalPath();
    }
    // For folders A and B and the saved name x, the order is A/x, B/x, the other files of A by
    // name, then those of B. Subfolders are not searched.
    QStringList candidates;
    for (const QString &folder : qAsConst(folders)) {
        const QString sameName = QDir(folder).filePath(saved.fileName());
        if (QFileInfo(sameName).isFile())
            candidates << sameName;
    }
    for (const QString &folder : qAsConst(folders)) {
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (!candidates.contains(entry.absoluteFilePath()))
                candidates << entry.absoluteFilePath();
        }
    }
    // Hashing stops at the first match, so only a Missing picture costs reading all the
    // candidates.
    for (const QString &candidate : qAsConst(candidates)) {
        if (hashOf(candidate) == sha256) {
            out.kind = Outcome::Moved;
            out.path = QFileInfo(candidate).absoluteFilePath();
            out.message = tr("第%1张影像已不在 %2，按 SHA-256 在 %3 找到")
                                  .arg(number)
                                  .arg(shown(file), shown(out.path));
            return out;
        }
    }
    out.kind = Outcome::Missing;
    out.message = tr("找不到第%1张影像 %2（在测量记录表所在文件夹和原文件夹中也没有 SHA-256 相同的文件）")
                          .arg(number)
                          .arg(shown(file));
    return out;
}

bool PictureFinder::accepts(int number, const QString &chosen, const QString &sha256, QString *message)
{
    if (hashOf(chosen) == sha256)
        return true;
    if (message)
        *message = tr("%1 不是第%2张影像：其 SHA-256 与保存时不同").arg(shown(chosen)).arg(number);
    return false;
}
