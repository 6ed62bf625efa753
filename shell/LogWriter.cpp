#include "shell/LogWriter.h"

#include "workspace/basics/DurableFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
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
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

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

// Which object a path names now, so that a folder or file replaced behind the process's back is
// not taken for the one that was synced. Windows needs none: its folders are never synced here.
QByteArray identityOf(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path)
    return QByteArrayLiteral("-");
#else
    const QByteArray name = QFile::encodeName(path);
#if defined(Q_OS_LINUX) && defined(STATX_BTIME)
    // A number freed by a deleted folder is soon given to a new one; the birth time tells them apart.
    struct statx stx;
    if (::statx(AT_FDCWD, name.constData(), 0, STATX_INO | STATX_BTIME, &stx) == 0) {
        QByteArray id = QByteArray::number(stx.stx_dev_major) + ':' + QByteArray::number(stx.stx_dev_minor)
                + ':' + QByteArray::number(qulonglong(stx.stx_ino));
        if (stx.stx_mask & STATX_BTIME)
            id += ':' + QByteArray::number(qlonglong(stx.stx_btime.tv_sec)) + '.'
                    + QByteArray::number(stx.stx_btime.tv_nsec);
        return id;
    }
#endif
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
#endif
}

// The folders and files whose names this process has seen synced into their parent folder, by
// path and identity. A name that is not here is synced before an entry counts as saved, however
// an earlier call ended. Read and changed only under logMutex().
QHash<QString, QByteArray> &durableNames()
{
    static QHash<QString, QByteArray> names;
    return names;
}

bool knownDurable(const QString &path)
{
    const auto it = durableNames().constFind(path);
    return it != durableNames().constEnd() && !it.value().isEmpty() && it.value() == identityOf(path);
}

void rememberDurable(const QString &path)
{
    durableNames().insert(path, identityOf(path));
}

// A path made anew, and everything below it, is not durable until synced again.
void forgetDurable(const QString &path)
{
    const QString below = path + QLatin1Char('/');
    QHash<QString, QByteArray> &names = durableNames();
    for (auto it = names.begin(); it != names.end();) {
        if (it.key() == path || it.key().startsWith(below))
            it = names.erase(it);
        else
            ++it;
    }
}

QString folderFailure(const QString &folder, const QString &reason)
{
    return QCoreApplication::translate("LogWriter", "无法创建日志文件夹 %1：%2")
            .arg(QDir::toNativeSeparators(folder), reason);
}

QString fileFailure(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("LogWriter", "无法写入日志文件 %1：%2")
            .arg(QDir::toNativeSeparators(path), reason);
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

// Creates the log folder when missing; the failure text, or empty. *made tells whether this call
// made it. Runs outside the mutex: mkpath accepts a folder that another thread or process made
// meanwhile.
QString ensureFolder(const QString &folder, bool *made)
{
    const QString reason = createFolder(folder, made);
    return reason.isEmpty() ? QString() : folderFailure(folder, reason);
}

#ifdef Q_OS_WIN
HANDLE nativeHandle(const QFile &file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
}
#endif

// The file's length, and whether it is empty or ends with a line feed; empty on success.
QString readEnd(QFile &file, qint64 *size, bool *endsWithLine)
{
    char last = '\n';
#ifdef Q_OS_WIN
    LARGE_INTEGER length;
    if (!GetFileSizeEx(nativeHandle(file), &length))
        return systemReason(0);
    *size = length.QuadPart;
    if (*size > 0) {
        OVERLAPPED at = {};
        at.Offset = DWORD(quint64(*size - 1) & 0xffffffffu);
        at.OffsetHigh = DWORD(quint64(*size - 1) >> 32);
        DWORD got = 0;
        if (!ReadFile(nativeHandle(file), &last, 1, &got, &at) || got != 1)
            return systemReason(0);
    }
#else
    struct stat st;
    if (::fstat(file.handle(), &st) != 0)
        return systemReason(errno);
    *size = st.st_size;
    if (*size > 0) {
        ssize_t got;
        do {
            got = ::pread(file.handle(), &last, 1, off_t(*size - 1));
        } while (got == -1 && errno == EINTR);
        if (got != 1)
            return systemReason(got == -1 ? errno : EIO);
    }
#endif
    *endsWithLine = last == '\n';
    return QString();
}

// Cuts the file back to the length it had before a failed write; empty on success.
QString cutBack(QFile &file, qint64 size)
{
#ifdef Q_OS_WIN
    LARGE_INTEGER at;
    at.QuadPart = size;
    if (SetFilePointerEx(nativeHandle(file), at, nullptr, FILE_BEGIN) && SetEndOfFile(nativeHandle(file)))
        return QString();
    return systemReason(0);
#else
    int rc;
    do {
        rc = ::ftruncate(file.handle(), off_t(size));
    } while (rc == -1 && errno == EINTR);
    return rc == 0 ? QString() : systemReason(errno);
#endif
}

// One write of count bytes at the file's end, never repeated for a remainder: the count written,
// or -1 with *reason set.
qint64 writeOnce(QFile &file, const char *data, qint64 count, qint64 end, QString *reason)
{
#ifdef Q_OS_WIN
    // Windows has no O_APPEND: the position is set to the end found under the lock.
    LARGE_INTEGER at;
    at.QuadPart = end;
    DWORD written = 0;
    if (SetFilePointerEx(nativeHandle(file), at, nullptr, FILE_BEGIN)
        && WriteFile(nativeHandle(file), data, DWORD(count), &written, nullptr))
        return qint64(written);
    *reason = systemReason(0);
    return -1;
#else
    Q_UNUSED(end)
    qint64 written;
    do {
        written = ::write(file.handle(), data, size_t(count));
    } while (written == -1 && errno == EINTR);
    if (written < 0)
        *reason = systemReason(errno);
    return written;
#endif
}

// The entry's write, or the failure a test asks for in its place.
qint64 writeEntry(QFile &file, const QByteArray &bytes, qint64 end, QString *reason)
{
    qint64 count = bytes.size();
    const int injected = injectedFault(LogStep::Write, file.fileName(), count);
    if (!injected)
        return writeOnce(file, bytes.constData(), bytes.size(), end, reason);
    // Left as it was, nothing is written; lowered, that many bytes reach the file first.
    const qint64 written
            = count > 0 && count < bytes.size() ? writeOnce(file, bytes.constData(), count, end, reason) : 0;
    if (written > 0)
        return written;
    *reason = systemReason(injected);
    return -1;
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

    const QString folder = configFolderPath();
    bool madeFolder = false;
    const QString folderError = ensureFolder(folder, &madeFolder);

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

    // True means the names leading to the line are on disk too: each one not yet seen synced is
    // synced now, whether it was made by this call or by one that failed before syncing it.
    if (madeFolder)
        forgetDurable(folder);
    if (!knownDurable(folder)) {
        const QString reason = syncDirectory(QFileInfo(folder).absolutePath());
        if (!reason.isEmpty())
            return fail(folderFailure(folder, reason), error);
        rememberDurable(folder);
    }

    const QString path = folder + QLatin1Char('/') + c.toString(now.date(), QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral("_log.txt");
    if (!QFileInfo::exists(path))
        forgetDurable(path);
    QFile file(path);
    // Read access for the file's last byte. Unbuffered with Append is one O_APPEND write() per
    // line on Unix, which the kernel places at the end whole, even against another process.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return fail(fileFailure(path, file.errorString()), error);

    // Every writer of the program holds the lock from reading the file's end until its line is
    // whole or cut back, so no other line lands between that reading and the repair.
    QString reason = lockWholeFile(file);
    if (!reason.isEmpty())
        return fail(fileFailure(path, reason), error);
    auto unlock = qScopeGuard([&file] { unlockWholeFile(file); });
    qint64 sizeBefore = 0;
    bool endsWithLine = true;
    reason = readEnd(file, &sizeBefore, &endsWithLine);
    if (!reason.isEmpty())
        return fail(fileFailure(path, reason), error);

    // A fragment left by a failed or killed writer keeps a line of its own, and this line starts
    // on a fresh one, in the same single write.
    const QByteArray bytes
            = (endsWithLine ? QByteArray() : QByteArray("\n")) + encodeForFile(line + QLatin1Char('\n'));
    const qint64 written = writeEntry(file, bytes, sizeBefore, &reason);
    if (written != bytes.size()) {
        if (written >= 0)
            reason = QCoreApplication::translate("LogWriter", "只写入了 %1 字节，共 %2 字节")
                             .arg(written)
                             .arg(bytes.size());
        // The part that did land is taken off again, so the next line does not follow a fragment.
        const QString cutReason = written > 0 ? cutBack(file, sizeBefore) : QString();
        if (!cutReason.isEmpty())
            reason += QCoreApplication::translate("LogWriter", "；无法截去已写入的部分：%1").arg(cutReason);
        return fail(fileFailure(path, reason), error);
    }
    unlock.dismiss();
    unlockWholeFile(file);
    reason = syncFileData(file.handle(), path);
    if (!reason.isEmpty())
        return fail(fileFailure(path, reason), error);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(fileFailure(path, file.errorString()), error);
    if (!knownDurable(path)) {
        reason = syncDirectory(folder);
        if (!reason.isEmpty())
            return fail(fileFailure(path, reason), error);
        rememberDurable(path);
    }
    return true;
}

void setLogClockForTesting(std::function<QDateTime()> clock)
{
    QMutexLocker locker(&logMutex());
    logClock() = std::move(clock);
}
