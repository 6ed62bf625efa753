#pragma once

// A full disk, for the tests of what a writer does when a write runs out of space: a small tmpfs
// mounted on a folder of the test's own, filled up on request and unmounted when the object goes.
// Mounting needs the right to mount (root in CI); where it is missing, reason() says why and the
// test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class TinyFilesystem
{
public:
    explicit TinyFilesystem(const QString &folder, int kibibytes = 64)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_reason = QStringLiteral("cannot mount a tmpfs on %1: %2")
                               .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~TinyFilesystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    TinyFilesystem(const TinyFilesystem &) = delete;
    TinyFilesystem &operator=(const TinyFilesystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

    // Takes every free block with a filler file; true once a write was refused for want of space.
    bool fill() const
    {
        const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd == -1)
            return false;
        const QByteArray block(512, 'x');
        bool full = false;
        for (int i = 0; i < 1 << 20; ++i) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n == block.size())
                continue;
            full = n >= 0 || errno == ENOSPC;
            break;
        }
        // The last partial page too: single bytes until none fits.
        while (full && ::write(fd, "x", 1) == 1) { }
        ::close(fd);
        return full;
    }

private:
    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};
