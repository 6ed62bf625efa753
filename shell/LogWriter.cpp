#include "LogWriter.h"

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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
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

using FaultHook = std::function<int(LogStep, const QString &, qint64 &)>;

// Empty in the program. Read and replaced only under logMutex().
FaultHook &logFaults()
{
    static FaultHook hook;
    return hook;
}

// The errno value a test makes this step fail with, or 0.
int injectedFault(LogStep step, const QString &path, qint64 &bytes)
{
    return logFaults() ? logFaults()(step, path, bytes) : 0;
}

int injectedFault(LogStep step, const QString &path)
{
    qint64 none = 0;
    return injectedFault(step, path, none);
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
    // In Chinese, as every text around it.
    QString reason = savedErrno ? systemReasonText(savedErrno) : QString();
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

} // namespace

// Pushes the file's data (not its time stamps) from the kernel onto the disk; empty on success.
QString syncFileData(int fd, const QString &path)
{
    if (const int injected = injectedFault(LogStep::SyncFile, path))
        return systemReason(injected);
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
    if (const int injected = injectedFault(LogStep::SyncDirectory, directory))
        return systemReason(injected);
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

namespace {

// Makes folder and its missing parents; the system's reason, or empty. *made tells whether this
// call made it.
QString createFolder(const QString &folder, bool *made)
{
    *made = false;
    if (QFileInfo(folder).isDir())
        return QString();
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const int savedErrno = errno;
        if (QFileInfo::exists(folder))
            return tr("已有同名的文件");
        return systemReason(savedErrno);
    }
    *made = true;
    return QString();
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

QString systemReasonText(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return tr("未知原因");
    case ENOENT:
        return tr("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return tr("没有权限");
    case EISDIR:
        return tr("是文件夹");
    case ENOTDIR:
        return tr("路径中有一部分不是文件夹");
    case ENOSPC:
        return tr("磁盘空间不足");
#ifdef EDQUOT
    case EDQUOT:
        return tr("超出磁盘配额");
#endif
    case EROFS:
        return tr("文件系统是只读的");
    case EIO:
        return tr("输入/输出错误");
    case ENAMETOOLONG:
        return tr("文件名过长");
    case ELOOP:
        return tr("符号链接层数过多");
    case EMFILE:
    case ENFILE:
        return tr("打开的文件过多");
    case ENOMEM:
        return tr("内存不足");
    case EEXIST:
        return tr("文件已存在");
    case EBUSY:
        return tr("设备或资源忙");
    case EINVAL:
        return tr("无效的参数");
    case EFBIG:
        return tr("文件过大");
    default:
        break;
    }
    return tr("%1（错误码 %2）").arg(qt_error_string(errnoValue)).arg(errnoValue);
}

QString writeWholeFile(int fd, const QByteArray &bytes, const QString &path)
{
    qint64 count = bytes.size();
    const int injected = injectedFault(LogStep::Write, path, count);
    const qint64 total = injected ? std::clamp<qint64>(count, 0, bytes.size()) : bytes.size();
    qint64 done = 0;
    while (done < total) {
#ifdef Q_OS_WIN
        const int written
                = ::_write(fd, bytes.constData() + done, unsigned(std::min<qint64>(total - done, 1 << 30)));
#else
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(total - done));
#endif
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return systemReason(errno);
        }
        done += written;
    }
    return injected ? systemReason(injected) : QString();
}

QString moveIntoPlace(const QString &temporary, const QString &target, bool *taken)
{
    *taken = false;
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is in use.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(temporary).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()),
                    MOVEFILE_WRITE_THROUGH))
        return QString();
    const DWORD failure = GetLastError();
    *taken = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS;
    return systemReason(0);
#else
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    // A second name for the whole file, made only when the name is free, then the first one goes:
    // the target never names anything but the finished file.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return QString();
    }
    const int failure = errno;
    if (failure == EEXIST) {
        *taken = true;
        return systemReason(failure);
    }
#ifdef Q_OS_LINUX
    // A file system without hard links (FAT) may still rename without replacing.
    if (failure == EPERM || failure == EOPNOTSUPP || failure == EXDEV) {
#ifndef RENAME_NOREPLACE
        constexpr unsigned RENAME_NOREPLACE = 1;
#endif
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return QString();
        *taken = errno == EEXIST;
        return systemReason(errno);
    }
#endif
    return systemReason(failure);
#endif
}

QString lockWholeFile(QFile &file)
{
#ifdef Q_OS_WIN
    OVERLAPPED whole = {};
    if (LockFileEx(nativeHandle(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return QString();
    return systemReason(0);
#else
    int rc;
    do {
        rc = ::flock(file.handle(), LOCK_EX);
    } while (rc == -1 && errno == EINTR);
    return rc == 0 ? QString() : systemReason(errno);
#endif
}

void unlockWholeFile(QFile &file)
{
#ifdef Q_OS_WIN
    OVERLAPPED whole = {};
    UnlockFileEx(nativeHandle(file), 0, MAXDWORD, MAXDWORD, &whole);
#else
    ::flock(file.handle(), LOCK_UN);
#endif
}

QString configFolderPath()
{
    return logFolder();
}

QString makeDurableFolder(const QString &folder)
{
    bool made = false;
    const QString reason = createFolder(folder, &made);
    if (!reason.isEmpty() || !made)
        return reason;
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
            reason = tr("只写入了 %1 字节，共 %2 字节").arg(written).arg(bytes.size());
        // The part that did land is taken off again, so the next line does not follow a fragment.
        const QString cutReason = written > 0 ? cutBack(file, sizeBefore) : QString();
        if (!cutReason.isEmpty())
            reason += tr("；无法截去已写入的部分：%1").arg(cutReason);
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

void setLogFaultsForTesting(std::function<int(LogStep, const QString &, qint64 &)> hook)
{
    QMutexLocker locker(&logMutex());
    logFaults() = std::move(hook);
}
