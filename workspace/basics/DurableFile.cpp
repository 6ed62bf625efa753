/*
 * Wraps the system calls that put files and folders on disk so that they outlast a crash, with one
 * branch per platform. Each failure comes back as a text built by systemReason, and an empty text
 * means success. The write and the two sync steps first ask a replaceable hook, shared by all
 * threads behind a mutex, whether to fail. For a new file the steps are meant to run in order:
 * write the bytes, sync the data, move the file to its name, then sync the directory that holds
 * the name.
 */
#include "workspace/basics/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

using FaultHook = std::function<int(LogStep, const QString &, qint64 &)>;

QMutex &faultMutex()
{
    static QMutex mutex;
    return mutex;
}

// Empty in the program. Read and replaced only under faultMutex().
FaultHook &faultHook()
{
    static FaultHook hook;
    return hook;
}

// The fault of a step that writes nothing.
int faultAt(LogStep step, const QString &path)
{
    // The hook's signature wants a byte count; a sync step has none, so it gets a zero and
    // whatever the hook stores there is dropped.
    qint64 none = 0;
    return ::injectedFault(step, path, none);
}

#ifdef Q_OS_WIN
HANDLE nativeHandle(const QFile &file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
}
#endif

} // namespace

QString configFolderPath()
{
    // The executable does not move during a run, so the first call fixes the folder.
    static const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/config");
    return folder;
}

int injectedFault(LogStep step, const QString &path, qint64 &bytes)
{
    // The hook is copied under the lock and called after its release. The mutex is not recursive,
    // so a hook that itself calls setLogFaultsForTesting would otherwise deadlock, and a slow hook
    // would hold up other threads.
    FaultHook hook;
    {
        QMutexLocker locker(&faultMutex());
        hook = faultHook();
    }
    return hook ? hook(step, path, bytes) : 0;
}

void setLogFaultsForTesting(std::function<int(LogStep, const QString &, qint64 &)> hook)
{
    QMutexLocker locker(&faultMutex());
    faultHook() = std::move(hook);
}

QString systemReason(int savedErrno)
{
#ifdef Q_OS_WIN
    // With no argument qt_error_string() reads GetLastError(), so callers must come here before
    // another system call replaces that value.
    Q_UNUSED(savedErrno)
    QString reason = qt_error_string();
#else
    // In Chinese, as every text around it.
    QString reason = savedErrno ? systemReasonText(savedErrno) : QString();
#endif
    return reason.isEmpty() ? QCoreApplication::translate("DurableFile", "未知原因") : reason;
}

// Pushes the file's data (not its time stamps) from the kernel onto the disk.
QString syncFileData(int fd, const QString &path)
{
    if (const int injected = faultAt(LogStep::SyncFile, path))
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
    // A signal can interrupt the call before it finishes; that is no disk error, so the sync is
    // simply started again.
    do {
        rc = ::fdatasync(fd);
    } while (rc == -1 && errno == EINTR);
    return rc == 0 ? QString() : systemReason(errno);
#endif
}

QString syncDirectory(const QString &directory)
{
    if (const int injected = faultAt(LogStep::SyncDirectory, directory))
        return systemReason(injected);
#ifdef Q_OS_WIN
    // NTFS journals its directories itself, and a directory cannot be opened for flushing there.
    Q_UNUSED(directory)
    return QString();
#else
    // O_DIRECTORY makes the open fail on anything but a directory, and O_CLOEXEC keeps the
    // descriptor from leaking into a program started meanwhile.
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1)
        return systemReason(errno);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc == -1 && errno == EINTR);
    // close() may overwrite errno, so the result of fsync is kept before the descriptor goes.
    const int savedErrno = errno;
    ::close(fd);
    return rc == 0 ? QString() : systemReason(savedErrno);
#endif
}

QString createFolder(const QString &folder, bool *made)
{
    *made = false;
    if (QFileInfo(folder).isDir())
        return QString();
    // mkpath reports only true or false and may fail without setting errno. Clearing it first
    // keeps an older, unrelated error out of the message; a value still 0 then reads as an unknown
    // reason.
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const int savedErrno = errno;
        // isDir() was false above, so a name that exists here belongs to something other than a
        // folder, which says more to the user than the errno text.
        if (QFileInfo::exists(folder))
            return QCoreApplication::translate("DurableFile", "已有同名的文件");
        return systemReason(savedErrno);
    }
    *made = true;
    return QString();
}

QString makeDurableFolder(const QString &folder)
{
    bool made = false;
    const QString reason = createFolder(folder, &made);
    // Only a folder made by this call has a new directory entry to push to disk; one that was
    // there already returns the empty reason without a sync.
    if (!reason.isEmpty() || !made)
        return reason;
    return syncDirectory(QFileInfo(folder).absolutePath());
}

QString lockWholeFile(QFile &file)
{
#ifdef Q_OS_WIN
    // The zeroed structure starts the range at offset 0, and the two MAXDWORD halves give it the
    // greatest length. The lock thus also covers bytes appended past the present end of the file.
    OVERLAPPED whole = {};
    if (LockFileEx(nativeHandle(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return QString();
    return systemReason(0);
#else
    int rc;
    // Without LOCK_NB the call blocks until the other holder lets go, and a signal during that
    // wait must not pass for a failure.
    do {
        rc = ::flock(file.handle(), LOCK_EX);
    } while (rc == -1 && errno == EINTR);
    return rc == 0 ? QString() : systemReason(errno);
#endif
}

void unlockWholeFile(QFile &file)
{
#ifdef Q_OS_WIN
    // Windows releases a lock only when the range matches the locked one exactly, so these values
    // must stay the same as in lockWholeFile.
    OVERLAPPED whole = {};
    UnlockFileEx(nativeHandle(file), 0, MAXDWORD, MAXDWORD, &whole);
#else
    ::flock(file.handle(), LOCK_UN);
#endif
}

QString systemReasonText(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return QCoreApplication::translate("DurableFile", "未知原因");
    case ENOENT:
        return QCoreApplication::translate("DurableFile", "文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("DurableFile", "没有权限");
    case EISDIR:
        return QCoreApplication::translate("DurableFile", "是文件夹");
    case ENOTDIR:
        return QCoreApplication::translate("DurableFile", "路径中有一部分不是文件夹");
    case ENOSPC:
        return QCoreApplication::translate("DurableFile", "磁盘空间不足");
#ifdef EDQUOT
    // Not every platform defines this value, hence the guard around the case.
    case EDQUOT:
        return QCoreApplication::translate("DurableFile", "超出磁盘配额");
#endif
    case EROFS:
        return QCoreApplication::translate("DurableFile", "文件系统是只读的");
    case EIO:
        return QCoreApplication::translate("DurableFile", "输入/输出错误");
    case ENAMETOOLONG:
        return QCoreApplication::translate("DurableFile", "文件名过长");
    case ELOOP:
        return QCoreApplication::translate("DurableFile", "符号链接层数过多");
    case EMFILE:
    case ENFILE:
        return QCoreApplication::translate("DurableFile", "打开的文件过多");
    case ENOMEM:
        return QCoreApplication::translate("DurableFile", "内存不足");
    case EEXIST:
        return QCoreApplication::translate("DurableFile", "文件已存在");
    case EBUSY:
        return QCoreApplication::translate("DurableFile", "设备或资源忙");
    case EINVAL:
        return QCoreApplication::translate("DurableFile", "无效的参数");
    case EFBIG:
        return QCoreApplication::translate("DurableFile", "文件过大");
    default:
        break;
    }
    return QCoreApplication::translate("DurableFile", "%1（错误码 %2）")
            .arg(qt_error_string(errnoValue))
            .arg(errnoValue);
}

QString writeWholeFile(int fd, const QByteArray &bytes, const QString &path)
{
    qint64 count = bytes.size();
    const int injected = injectedFault(LogStep::Write, path, count);
    // An injected failure may still write a part first. With 100 bytes, a hook that lowers count
    // to 40 and returns ENOSPC gets 40 bytes written and then that error. The clamp keeps the
    // count inside the buffer, and a count changed by a hook that returns 0 is ignored.
    const qint64 total = injected ? std::clamp<qint64>(count, 0, bytes.size()) : bytes.size();
    qint64 done = 0;
    while (done < total) {
#ifdef Q_OS_WIN
        // _write takes an unsigned count but returns an int, so each piece is capped at 2^30 bytes
        // to keep the result from overflowing into a negative number.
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
        // A write may take fewer bytes than offered; the next round goes on from the first byte
        // not yet written.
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
    // Read straight after the failed move, before another call can change it.
    const DWORD failure = GetLastError();
    *taken = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS;
    return systemReason(0);
#else
    // The system calls take bytes, not UTF-16, so both names go through Qt's file name encoding.
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    // A second name for the whole file, made only when the name is free, then the first one goes:
    // the target never names anything but the finished file.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return QString();
    }
    // Kept at once, because the choices below and the final message all depend on the error of
    // link().
    const int failure = errno;
    if (failure == EEXIST) {
        *taken = true;
        // An occupied name ends the attempt here: the fallback below is for file systems that
        // refuse links, and the caller may try another name with the temporary file still in
        // place.
        return systemReason(failure);
    }
#ifdef Q_OS_LINUX
    // A file system without hard links (FAT) may still rename without replacing.
    if (failure == EPERM || failure == EOPNOTSUPP || failure == EXDEV) {
#ifndef RENAME_NOREPLACE
        // The kernel's own value for the flag, for C library headers that lack it.
        constexpr unsigned RENAME_NOREPLACE = 1;
#endif
        // The kernel checks the name and renames in one step, so no other process can take the
        // target in between, as it could between a separate check and a plain rename.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return QString();
        *taken = errno == EEXIST;
        return systemReason(errno);
    }
#endif
    return systemReason(failure);
#endif
}
