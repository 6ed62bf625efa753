#include "workspace/pictures/DecoderProcess.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/landlock.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif

namespace {

using Result = MedicalImageReader::Result;
using Error = MedicalImageReader::Error;

Result refusal(Error error, const QString &message)
{
    Result result;
    result.error = error;
    result.message = message;
    return result;
}

#ifdef Q_OS_LINUX

// The shared memory holds the picture's pixels from offset 0 and the levels from levelsAt; it is
// sized for the largest picture read (32-bit pixels, 16-bit levels, rows padded), and only what
// is written takes memory.
constexpr quint64 levelsAt
        = (quint64(MedicalImageReader::maxPixels) * 4 + (quint64(64) << 20)) & ~quint64(0xfffff);
constexpr quint64 sharedBound = levelsAt + quint64(MedicalImageReader::maxPixels) * 2 + (quint64(64) << 20);

#ifndef TARNWICK_ASAN
// Address space in use now, from the kernel's own count.
quint64 addressSpaceNow()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long pages = 0;
    const int got = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    return got == 1 ? quint64(pages) * quint64(sysconf(_SC_PAGESIZE)) : 0;
}

#endif

void limitAddressSpace(quint64 bytes)
{
#ifndef TARNWICK_ASAN
    // The sanitizers reserve terabytes of shadow memory up front; under them no limit can hold.
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    const rlim_t wanted = rlim_t(addressSpaceNow() + bytes);
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_AS, &limit);
#else
    Q_UNUSED(bytes);
#endif
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Takes from this process, for good, every right to change the file system (write, truncate,
// create, remove, rename), through Landlock where the kernel has it; reading stays allowed.
// Without Landlock the rlimit on file size still keeps every file from growing.
void forbidFileChanges()
{
#if defined(SYS_landlock_create_ruleset) && defined(SYS_landlock_restrict_self)
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        return;
    landlock_ruleset_attr attributes {};
    attributes.handled_access_fs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR
            | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR
            | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO
            | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
        attributes.handled_access_fs |= 1ULL << 13; // LANDLOCK_ACCESS_FS_REFER
    if (abi >= 3)
        attributes.handled_access_fs |= 1ULL << 14; // LANDLOCK_ACCESS_FS_TRUNCATE
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        return;
    // No rule is added: what the ruleset handles is denied everywhere.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        syscall(SYS_landlock_restrict_self, ruleset, 0);
    ::close(ruleset);
#endif
}

void closeAllBut(int keepA, int keepB)
{
    const unsigned low = unsigned(std::min(keepA, keepB));
    const unsigned high = unsigned(std::max(keepA, keepB));
#ifdef SYS_close_range
    // Three ranges around the two kept; an empty one is skipped (the kernel refuses it).
    auto closeRange = [](unsigned first, unsigned last) {
        return first > last || syscall(SYS_close_range, first, last, 0u) == 0;
    };
    if (closeRange(3, low - 1) && closeRange(low + 1, high - 1) && closeRange(high + 1, ~0u))
        return;
#endif
    const long open = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < open; ++fd) {
        if (fd != keepA && fd != keepB)
            ::close(fd);
    }
}

// The child's side: confine itself, run the work, put the pixels into shared memory and the rest
// into the pipe. Never returns.
[[noreturn]] void childMain(const DecoderProcess::Work &work, const DecoderProcess::Limits &limits, int out,
                            int shared, pid_t parent, const QByteArray &folder)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(3);
    // The parent's crash handlers (a test framework's, a sanitizer's) are not the child's: a
    // fault ends the child at once, and the parent reads its end from the exit status.
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP)
            signal(s, SIG_DFL);
    }
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    closeAllBut(out, shared);
    if (chdir(folder.constData()) != 0)
        _exit(3);
    forbidFileChanges();
    const rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
    const rlim_t seconds = rlim_t(limits.milliseconds / 1000 + 2);
    const rlimit cpu {seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    limitAddressSpace(quint64(limits.headerBytes));

    // Where the work's pixels go: straight into the shared memory, one mapping a slot.
    uchar *slotMemory[2] = {nullptr, nullptr};
    DecoderProcess::Context context;
    context.headerRead = [&limits](quint64 pixels) {
        limitAddressSpace(quint64(limits.headerBytes) + pixels * quint64(limits.bytesPerPixel));
    };
    context.buffer = [shared, &slotMemory](int slot, size_t bytes) -> uchar * {
        const quint64 at = slot == 0 ? 0 : levelsAt;
        if (slot < 0 || slot > 1 || slotMemory[slot] || at + bytes > (slot == 0 ? levelsAt : sharedBound))
            return nullptr;
        void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, shared, off_t(at));
        if (map == MAP_FAILED)
            return nullptr;
        slotMemory[slot] = static_cast<uchar *>(map);
        return slotMemory[slot];
    };
    Result result;
    try {
        result = work(context);
    } catch (const std::bad_alloc &) {
        _exit(4);
    }

    // Pixels the work made elsewhere are copied over.
    auto place = [&](const QImage &image, int slot) {
        if (image.isNull() || image.constBits() == slotMemory[slot])
            return true;
        const size_t bytes = size_t(image.sizeInBytes());
        uchar *to = context.buffer(slot, bytes);
        if (!to)
            return false;
        std::memcpy(to, image.constBits(), bytes);
        return true;
    };
    const QImage &image = result.image;
    const QImage &levels = result.details.levels;
    if (!place(image, 0) || !place(levels, 1))
        _exit(4);

    QByteArray record;
    {
        QDataStream stream(&record, QIODevice::WriteOnly);
        const PictureDetails &d = result.details;
        stream << quint32(0); // the record's length, set below
        stream << int(result.error) << result.message << result.decoderMessages;
        stream << image.width() << image.height() << int(image.format()) << image.bytesPerLine();
        stream << levels.width() << levels.height() << levels.bytesPerLine();
        stream << d.dicom << d.levelFirst << d.levelStep << d.levelCount << d.monochrome1 << d.original.centre
               << d.original.width << d.original.invert << d.pixelSpacing << d.spacingSource << d.spacingTag
               << d.frameCount << d.windowNote;
    }
    const quint32 length = qToBigEndian(quint32(record.size()));
    std::memcpy(record.data(), &length, 4);
    // The parent takes the record as soon as it is whole, without waiting for this process's
    // memory to be torn down.
    _exit(writeAll(out, record.constData(), record.size()) ? 0 : 6);
}

struct Mapping
{
    void *address;
    size_t length;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

// A picture over the shared memory at offset, kept by the image and unmapped when it goes.
QImage mapped(int shared, quint64 offset, int width, int height, int bytesPerLine, QImage::Format format)
{
    if (width <= 0 || height <= 0 || bytesPerLine <= 0 || format == QImage::Format_Invalid)
        return QImage();
    const size_t length = size_t(bytesPerLine) * size_t(height);
    if (offset + length > sharedBound)
        return QImage();
    void *address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, shared, off_t(offset));
    if (address == MAP_FAILED)
        return QImage();
    auto *mapping = new Mapping {address, length};
    QImage image(static_cast<uchar *>(address), width, height, bytesPerLine, format, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

// The record starts with its own length.
bool recordWhole(const QByteArray &record)
{
    quint32 length = 0;
    if (record.size() < 4)
        return false;
    std::memcpy(&length, record.constData(), 4);
    length = qFromBigEndian(length);
    return quint32(record.size()) >= length;
}

// Children whose record is taken while their teardown goes on. They are reaped at the next
// decode rather than by a thread each: a thread ending (and handing memory back) while another
// child is forked can leave that child holding an allocator lock it never gets back.
struct EndingChildren
{
    std::mutex mutex;
    std::vector<pid_t> pids;

    static EndingChildren &instance()
    {
        static EndingChildren e;
        return e;
    }
};

void reapBeside(pid_t child)
{
    EndingChildren &e = EndingChildren::instance();
    const std::lock_guard<std::mutex> lock(e.mutex);
    e.pids.push_back(child);
}

void reapEnded()
{
    EndingChildren &e = EndingChildren::instance();
    const std::lock_guard<std::mutex> lock(e.mutex);
    e.pids.erase(std::remove_if(e.pids.begin(), e.pids.end(),
                                [](pid_t pid) {
                                    int status = 0;
                                    const pid_t r = waitpid(pid, &status, WNOHANG);
                                    return r == pid || (r < 0 && errno != EINTR);
                                }),
                 e.pids.end());
}

// Turns the child's record and its pixels into the result.
bool readRecord(const QByteArray &record, int shared, Result *result)
{
    QDataStream stream(record);
    quint32 length = 0;
    int error = 0;
    int width = 0;
    int height = 0;
    int format = 0;
    int bytesPerLine = 0;
    int levelsWidth = 0;
    int levelsHeight = 0;
    int levelsBytesPerLine = 0;
    PictureDetails &d = result->details;
    stream >> length >> error >> result->message >> result->decoderMessages;
    stream >> width >> height >> format >> bytesPerLine;
    stream >> levelsWidth >> levelsHeight >> levelsBytesPerLine;
    stream >> d.dicom >> d.levelFirst >> d.levelStep >> d.levelCount >> d.monochrome1 >> d.original.centre
            >> d.original.width >> d.original.invert >> d.pixelSpacing >> d.spacingSource >> d.spacingTag
            >> d.frameCount >> d.windowNote;
    if (stream.status() != QDataStream::Ok || length != quint32(record.size()) || error < int(Error::None)
        || error > int(Error::Cancelled))
        return false;
    result->error = Error(error);
    if (result->error != Error::None)
        return true;
    if (format <= int(QImage::Format_Invalid) || format >= int(QImage::NImageFormats))
        return false;
    result->image = mapped(shared, 0, width, height, bytesPerLine, QImage::Format(format));
    if (result->image.isNull())
        return false;
    if (levelsWidth > 0) {
        d.levels = mapped(shared, levelsAt, levelsWidth, levelsHeight, levelsBytesPerLine,
                          QImage::Format_Grayscale16);
        if (d.levels.isNull())
            return false;
    }
    return true;
}

#endif

} // namespace

namespace {
DecoderProcess::ForkHold &forkHold()
{
    static thread_local DecoderProcess::ForkHold hold;
    return hold;
}
} // namespace

void DecoderProcess::setForkHold(ForkHold hold)
{
    forkHold() = std::move(hold);
}

bool DecoderProcess::isolates()
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

MedicalImageReader::Result DecoderProcess::run(const QString &name, const Work &work, const Limits &limits,
                                               const std::atomic<bool> *cancel)
{
#ifdef Q_OS_LINUX
    reapEnded();
    const QString notDecoded = tr("医学影像“%1”无法解码：解码过程意外终止，文件可能已损坏！").arg(name);
    const int shared = int(syscall(SYS_memfd_create, "tarnwick-pixels", 1u /* MFD_CLOEXEC */));
    if (shared < 0)
        return refusal(Error::Crashed, tr("医学影像“%1”无法解码：无法启动解码进程！").arg(name));
    int pipeEnds[2] = {-1, -1};
    if (ftruncate(shared, off_t(sharedBound)) != 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ::close(shared);
        return refusal(Error::Crashed, tr("医学影像“%1”无法解码：无法启动解码进程！").arg(name));
    }
    // The child's working folder, empty and removed after it.
    const QTemporaryDir folder;
    const QByteArray folderPath = QFile::encodeName(folder.isValid() ? folder.path() : QStringLiteral("/"));
    const pid_t parent = getpid();
    pid_t child = -1;
    const auto forkNow = [&]() {
        child = fork();
        if (child == 0)
            childMain(work, limits, pipeEnds[1], shared, parent, folderPath);
    };
    if (forkHold())
        forkHold()(forkNow);
    else
        forkNow();
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(shared);
        return refusal(Error::Crashed, tr("医学影像“%1”无法解码：无法启动解码进程！").arg(name));
    }

    QByteArray record;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    bool cancelled = false;
    for (;;) {
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        const qint64 left = limits.milliseconds - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd readable {pipeEnds[0], POLLIN, 0};
        // Short waits, so that a cancel is heard soon.
        const int ready = poll(&readable, 1, int(std::min<qint64>(left, 25)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child closed the pipe: it has ended
        record.append(buffer, int(n));
        if (recordWhole(record))
            break;
    }
    ::close(pipeEnds[0]);
    Result result;
    if (!timedOut && !cancelled && recordWhole(record) && readRecord(record, shared, &result)) {
        // The child is ending on its own; it is reaped beside, so that tearing down its memory
        // costs the picture nothing.
        reapBeside(child);
        ::close(shared);
        return result;
    }
    if (timedOut || cancelled)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }

    result = Result();
    if (cancelled) {
        result = refusal(Error::Cancelled, tr("已取消打开医学影像“%1”。").arg(name));
    } else if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        result = refusal(Error::TimedOut,
                         tr("医学影像“%1”解码超时（超过%2秒），已停止解码，文件可能已损坏！")
                                 .arg(name)
                                 .arg(limits.milliseconds / 1000.0));
    } else {
        result = refusal(Error::Crashed, notDecoded);
    }
    ::close(shared);
    return result;
#else
    Q_UNUSED(cancel);
    Q_UNUSED(limits);
    Q_UNUSED(name);
    return work({});
#endif
}
