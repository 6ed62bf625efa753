#include "workspace/pictures/DecoderProcessPrivate.h"

// The decoding child's side: it runs from the executable's start, confines itself, waits for its
// one file, decodes it and hands the result back. Linux only.

#include "workspace/basics/ProgramCatalogue.h"
#include "workspace/pictures/PageFaulter.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <linux/landlock.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif

#ifdef Q_OS_LINUX

namespace {

void offsetOrigin() { }

} // namespace

namespace DecoderProcessPrivate {

quintptr origin()
{
    return reinterpret_cast<quintptr>(&offsetOrigin);
}

qint64 offsetOf(const void *function)
{
    return qint64(reinterpret_cast<quintptr>(function)) - qint64(origin());
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that has gone is an error here, not a SIGPIPE.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

QByteArray lengthPrefixed(QByteArray record)
{
    const quint32 length = qToBigEndian(quint32(record.size()));
    std::memcpy(record.data(), &length, 4);
    return record;
}

bool recordWhole(const QByteArray &record)
{
    quint32 length = 0;
    if (record.size() < 4)
        return false;
    std::memcpy(&length, record.constData(), 4);
    length = qFromBigEndian(length);
    return quint32(record.size()) >= length;
}

} // namespace DecoderProcessPrivate

namespace {

using namespace DecoderProcessPrivate;
using Result = MedicalImageReader::Result;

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

void closeFrom(int first)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, unsigned(first), ~0u, 0u) == 0)
        return;
#endif
    const long open = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = first; fd < open; ++fd)
        ::close(fd);
}

// Reads one whole record from fd, blocking. False when the peer has gone first.
bool readRecordFrom(int fd, QByteArray *record)
{
    char buffer[4096];
    while (!recordWhole(*record)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        record->append(buffer, int(n));
    }
    return true;
}

// The record the child sends back: the result but for its pixels, which lie in shared memory.
QByteArray resultRecord(const Result &result)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    const PictureDetails &d = result.details;
    const QImage &image = result.image;
    const QImage &levels = d.levels;
    stream << quint32(0) << int(result.error) << result.message << result.decoderMessages;
    stream << image.width() << image.height() << int(image.format()) << image.bytesPerLine();
    stream << levels.width() << levels.height() << levels.bytesPerLine();
    stream << d.dicom << d.levelFirst << d.levelStep << d.levelCount << d.monochrome1 << d.original.centre
           << d.original.width << d.original.invert << d.pixelSpacing << d.spacingSource << d.spacingTag
           << d.frameCount << d.windowNote << result.payload;
    return lengthPrefixed(record);
}

// The child's side, from its first moment: confine itself, prepare, wait for its one file, run
// the work, put the pixels into shared memory and the rest into the socket. Never returns.
[[noreturn]] void serveAsChild(const char *folder, qint64 prepareOffset, const char *language)
{
    // A sanitizer's runtime installs crash handlers as it starts; the child's faults end it at
    // once, and the parent reads its end from the exit status.
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP)
            signal(s, SIG_DFL);
    }
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    closeFrom(sharedFd + 1);
    struct stat channel
    {
    };
    if (fstat(channelFd, &channel) != 0 || !S_ISSOCK(channel.st_mode) || chdir(folder) != 0)
        _exit(3);
    forbidFileChanges();
    // Large blocks from the heap, and the heap never handed back: the memory faulted in ahead of
    // the decoder stays where the decoder's allocations take it from.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    const rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
    // The refusals and notes the work forms are the user's to read, in the program's language;
    // nothing is loaded for Chinese, the texts' own.
    ProgramCatalogue::installAlone(QString::fromLatin1(language));
    if (prepareOffset != 0)
        functionAt<DecoderProcess::Prepare>(prepareOffset)();
    QByteArray job;
    if (!writeAll(channelFd, &readyByte, 1) || !readRecordFrom(channelFd, &job))
        _exit(0); // the parent has gone: there is nothing to read
    QDataStream jobStream(job);
    quint32 length = 0;
    qint64 workOffset = 0;
    QString argument;
    DecoderProcess::Limits limits;
    jobStream >> length >> workOffset >> argument >> limits.milliseconds >> limits.headerBytes
            >> limits.bytesPerPixel;
    if (jobStream.status() != QDataStream::Ok || workOffset == 0)
        _exit(3);

    // The time limit holds even if the parent has gone: the alarm's default action ends the
    // process, and processor time beyond it does too.
    alarm(unsigned(limits.milliseconds / 1000 + 5));
    rusage used {};
    getrusage(RUSAGE_SELF, &used);
    const rlim_t seconds
            = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1 + limits.milliseconds / 1000 + 2);
    const rlimit cpu {seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    limitAddressSpace(quint64(limits.headerBytes));

    // Where the work's pixels go: straight into the shared memory, one mapping a slot.
    uchar *slotMemory[2] = {nullptr, nullptr};
    // Each slot faults in on a thread of its own while the work decodes; the threads end with
    // the process.
    std::unique_ptr<PageFaulter> faulters[2];
    DecoderProcess::Context context;
    std::unique_ptr<PageFaulter> heapFaulter;
    context.headerRead = [&limits, &heapFaulter](quint64 pixels) {
        limitAddressSpace(quint64(limits.headerBytes) + pixels * quint64(limits.bytesPerPixel));
        // The decoder's working memory (the pixel data as read, the modality values), fresh in
        // a new process where a long-lived one would reuse its own: taken from the heap ahead of
        // the decoder, given back to the heap at once, and faulted in on a thread beside it.
        const size_t bytes = size_t(pixels) * workingBytesPerPixel;
        void *ahead = std::malloc(bytes);
        if (ahead) {
            heapFaulter = std::make_unique<PageFaulter>(ahead, bytes);
            std::free(ahead);
        }
    };
    context.buffer = [&slotMemory, &faulters](int slot, size_t bytes) -> uchar * {
        const quint64 at = slot == 0 ? 0 : levelsAt;
        if (slot < 0 || slot > 1 || slotMemory[slot] || at + bytes > (slot == 0 ? levelsAt : sharedBound))
            return nullptr;
        void *map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, sharedFd, off_t(at));
        if (map == MAP_FAILED)
            return nullptr;
        slotMemory[slot] = static_cast<uchar *>(map);
        faulters[slot] = std::make_unique<PageFaulter>(map, bytes);
        return slotMemory[slot];
    };
    Result result;
    try {
        result = functionAt<DecoderProcess::Work>(workOffset)(argument, context);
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
    if (!place(result.image, 0) || !place(result.details.levels, 1))
        _exit(4);
    const QByteArray record = resultRecord(result);
    // The parent takes the record as soon as it is whole, without waiting for this process's
    // memory to be torn down.
    _exit(writeAll(channelFd, record.constData(), record.size()) ? 0 : 6);
}

// The decoding child's entry: runs as the executable starts, before any of its static objects is
// made, so that no part of the program but the child's own code ever runs in it; an ordinary
// start passes through untouched. glibc hands the arguments to constructors.
__attribute__((constructor(101))) void enterAsDecodingChild(int argc, char **argv, char **)
{
    if (argc == 5 && std::strcmp(argv[1], childArgument) == 0)
        serveAsChild(argv[2], std::strtoll(argv[3], nullptr, 10), argv[4]);
}

} // namespace

#endif
