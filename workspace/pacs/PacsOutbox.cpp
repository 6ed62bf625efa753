#include "workspace/pacs/PacsOutbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

const char kReasonSuffix[] = ".reason";

bool writeReason(const QString &path, const QString &reason)
{
    QSaveFile file(path + QLatin1String(kReasonSuffix));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + reason
            + QLatin1Char('\n');
    file.write(line.toUtf8());
    return file.commit();
}

// After a send: a file that another send took meanwhile needs no reason any longer.
void keepReason(const QString &path, const QString &reason)
{
    if (QFile::exists(path))
        writeReason(path, reason);
}

} // namespace

PacsOutbox::PacsOutbox(const QString &folder)
    : m_folder(folder)
{
}

QString PacsOutbox::put(const QString &file, const QString &reason, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return QString();
    };
    if (!QDir().mkpath(m_folder))
        return fail(tr("无法建立发件箱“%1”").arg(QDir::toNativeSeparators(m_folder)));
    const QFileInfo source(file);
    QString base = source.completeBaseName();
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base = QStringLiteral("object") + base;
    const QDir dir(m_folder);
    QString target = dir.filePath(base + QStringLiteral(".dcm"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = dir.filePath(QStringLiteral("%1-%2.dcm").arg(base).arg(n));

    // Copied under a hidden name, the reason written, then renamed: a reader of the outbox sees
    // the file whole or not at all.
    const QString part = dir.filePath(QStringLiteral(".part-") + QFileInfo(target).fileName());
    QFile::remove(part);
    if (!QFile::copy(file, part)) {
        QFile::remove(part);
        return fail(tr("无法把“%1”放入发件箱").arg(source.fileName()));
    }
    if (!writeReason(target, reason) || !QFile::rename(part, target)) {
        QFile::remove(part);
        QFile::remove(target + QLatin1String(kReasonSuffix));
        return fail(tr("无法把“%1”放入发件箱").arg(source.fileName()));
    }
    return target;
}

QStringList PacsOutbox::waiting() const
{
    const QDir dir(m_folder);
    QStringList paths;
    for (const QString &name : dir.entryList({QStringLiteral("*.dcm")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

QString PacsOutbox::reason(const QString &path)
{
    QFile file(path + QLatin1String(kReasonSuffix));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString line = QString::fromUtf8(file.readAll()).trimmed();
    const int space = line.indexOf(QLatin1Char(' '));
    return space >= 0 ? line.mid(space + 1) : line;
}

PacsOutbox::Report PacsOutbox::send(PacsClient &client)
{
    // One send at a time in the program (at the start, 重新发送, after a save): a file is sent
    // and removed by one of them, and the next finds it gone.
    static QMutex sending;
    QMutexLocker lock(&sending);
    Report report;
    QStringList remaining = waiting();
    while (!remaining.isEmpty()) {
        QStringList sent;
        const PacsOutcome outcome = client.store(remaining, &sent);
        for (const QString &path : sent) {
            QFile::remove(path);
            QFile::remove(path + QLatin1String(kReasonSuffix));
            report.sent << QFileInfo(path).fileName();
            remaining.removeAll(path);
        }
        if (outcome.ok())
            break;
        report.outcome = outcome;
        if (!outcome.path.isEmpty() && remaining.contains(outcome.path)) {
            // That one file was refused: it waits with its reason, the others are tried.
            keepReason(outcome.path, outcome.reason);
            remaining.removeAll(outcome.path);
            continue;
        }
        for (const QString &path : remaining)
            keepReason(path, outcome.reason);
        break;
    }
    for (const QString &path : waiting())
        report.waiting << QFileInfo(path).fileName();
    return report;
}

QString PacsOutbox::Report::summary() const
{
    if (waiting.isEmpty())
        return sent.isEmpty() ? tr("发件箱是空的") : tr("已发送%1个文件到PACS").arg(sent.size());
    return tr("已发送%1个文件到PACS，%2个留在发件箱：%3")
            .arg(sent.size())
            .arg(waiting.size())
            .arg(outcome.reason);
}
