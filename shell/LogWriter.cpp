#include "LogWriter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QString &logFolder()
{
    // The executable does not move during a run, so the first call fixes the folder.
    static const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/config");
    return folder;
}

// One entry at a time is stamped, echoed and written, across all threads of the process.
QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty means local time. Read and replaced only under logMutex().
std::function<QDateTime()> &logClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("LogWriter", text);
}

// The system's reason for the last failed call: errno here, GetLastError() on Windows.
QString systemReason(int savedErrno)
{
#ifdef Q_OS_WIN
    Q_UNUSED(savedErrno)
    QString reason = qt_error_string();
#else
    QString reason = savedErrno ? qt_error_string(savedErrno) : QString();
#endif
    return reason.isEmpty() ? tr("未知原因") : reason;
}

QString folderFailure(const QString &folder, const QString &reason)
{
    return tr("无法创建日志文件夹 %1：%2").arg(QDir::toNativeSeparators(folder), reason);
}

QString fileFailure(const QString &path, const QString &reason)
{
    return tr("无法写入日志文件 %1：%2").arg(QDir::toNativeSeparators(path), reason);
}

// The log is GBK on every platform. Only Windows makes GBK the locale codec: elsewhere Qt encodes
// file names with it, so the file's bytes are encoded here by name.
QByteArray encodeForFile(const QString &text)
{
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->fromUnicode(text) : text.toLocal8Bit();
}

// One write per call, so an echo is not split by another process's output.
void writeStderr(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

bool fail(const QString &text, QString *error)
{
    writeStderr(text.toLocal8Bit() + '\n');
    if (error)
        *error = text;
    return false;
}

// Creates the log folder when missing; the failure text, or empty. Runs outside the mutex:
// mkpath accepts a folder that another thread or process made meanwhile.
QString ensureFolder(const QString &folder)
{
    const QString reason = makeDurableFolder(folder);
    return reason.isEmpty() ? QString() : folderFailure(folder, reason);
}

const char *levelLabel(int level)
{
    switch (level) {
    case 0:
        return "Debug:";
    case 1:
        return "Warning:";
    case 2:
        return "Critical:";
    case 3:
        return "Fatal:";
    default:
        return "";
    }
}

} // namespace

QString configFolderPath()
{
    return logFolder();
}

// Pushes the file's data (not its time stamps) from the kernel onto the disk; empty on success.
QString syncFileData(int fd)
{
#if defined(Q_OS_WIN)
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))))
        return QString();
    return systemReason(0);
#elif defined(Q_OS_DARWIN)
    // fsync() on macOS stops at the drive's cache.
    if (::fcntl(fd, F_FULLFSYNC) != -1)
        return QString();
    return systemReason(errno);
#else
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc == -1 && errno == EINTR);
    return rc == 0 ? QString() : systemReason(errno);
#endif
}

// Makes a name just created inside the directory survive a power cut; empty on success.
QString syncDirectory(const QString &directory)
{
#ifdef Q_OS_WIN
    // NTFS journals its directories itself, and a directory cannot be opened for flushing there.
    Q_UNUSED(directory)
    return QString();
#else
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1)
        return systemReason(errno);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc == -1 && errno == EINTR);
    const int savedErrno = errno;
    ::close(fd);
    return rc == 0 ? QString() : systemReason(savedErrno);
#endif
}

QString makeDurableFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return QString();
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const int savedErrno = errno;
        if (QFileInfo::exists(folder))
            return tr("已有同名的文件");
        return systemReason(savedErrno);
    }
    return syncDirectory(QFileInfo(folder).absolutePath());
}

QDateTime logClockNow()
{
    QMutexLocker locker(&logMutex());
    return logClock() ? logClock()() : QDateTime::currentDateTime();
}

bool writeLog(const QString &message, const char *extra, int level, QString *error)
{
    if (error)
        error->clear();
    if (level < 0 || level > 4)
        return false;
    const char *const extraText = extra ? extra : "";

    const QString &folder = logFolder();
    const QString folderError = ensureFolder(folder);

    QMutexLocker locker(&logMutex());
    // One reading of the clock for the stamp and the file, so a line stamped 23:59:59 never
    // lands in the next day's file.
    const QDateTime now = logClock() ? logClock()() : QDateTime::currentDateTime();
    const QLocale c = QLocale::c();
    const QString stamp = c.toString(now, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString extraString = QString::fromUtf8(extraText);
    // Multi-argument arg() fills all placeholders in one pass, so a "%1" typed inside the message
    // stays as it is instead of taking the next argument.
    const QString line = level == 4
            ? QStringLiteral("[%1] %2 %3").arg(stamp, message, extraString)
            : QStringLiteral("[%1] %2 %3 %4")
                      .arg(stamp, QString::fromLatin1(levelLabel(level)), message, extraString);

    writeStderr(message.toLocal8Bit() + ' ' + QByteArray(extraText) + '\n');
    if (level == 3)
        std::abort();

    if (!folderError.isEmpty())
        return fail(folderError, error);

    const QString path = folder + QLatin1Char('/') + c.toString(now.date(), QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral("_log.txt");
    // Whoever creates the day's file saw it missing here, so that caller syncs the folder.
    const bool creating = !QFileInfo::exists(path);
    QFile file(path);
    // Unbuffered with Append is one O_APPEND write() per line on Unix, which the kernel places at
    // the end whole, even against another process. (Qt's Append on Windows seeks to the end once
    // at open, so there only the mutex keeps lines apart, within this process.)
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(fileFailure(path, file.errorString()), error);

    const QByteArray bytes = encodeForFile(line + QLatin1Char('\n'));
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const QString reason = written < 0
                ? file.errorString()
                : tr("只写入了 %1 字节，共 %2 字节").arg(written).arg(bytes.size());
        return fail(fileFailure(path, reason), error);
    }
    QString reason = syncFileData(file.handle());
    if (!reason.isEmpty())
        return fail(fileFailure(path, reason), error);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(fileFailure(path, file.errorString()), error);
    if (creating) {
        reason = syncDirectory(folder);
        if (!reason.isEmpty())
            return fail(fileFailure(path, reason), error);
    }
    return true;
}

void setLogClockForTesting(std::function<QDateTime()> clock)
{
    QMutexLocker locker(&logMutex());
    logClock() = std::move(clock);
}
