#include "workspace/pictures/DecoderProcess.h"

#include "workspace/pictures/PageFaulter.h"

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
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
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

// The child's descriptors: its socket to the parent and the shared memory; nothing else is open
// there but the standard three.
constexpr int channelFd = 3;
constexpr int sharedFd = 4;
// The argument that makes this executable a decoding child; no user types it.
constexpr char childArgument[] = "--tarnwick-decoding-child";
// What a child sends once it has started and prepared itself, before it is handed a file.
constexpr char readyByte = 'R';
// The decoder's working memory a pixel, as DCMTK takes it for a 16-bit frame: the pixel data
// read from the file and the modality values computed from it.
constexpr size_t workingBytesPerPixel = 6;

// Work and Prepare cross to the child as their distance from this function: the child is this
// very executable file (/proc/self/exe), loaded at another address but laid out the same.
void offsetOrigin() { }

qint64 offsetOf(const void *function)
{
    return qint64(reinterpret_cast<quintptr>(function)) - qint64(reinterpret_cast<quintptr>(&offsetOrigin));
}

template<typename Function> Function functionAt(qint64 offset)
{
    return reinterpret_cast<Function>(reinterpret_cast<quintptr>(&offsetOrigin) + quintptr(offset));
}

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

// Records in both directions start with their own length, big-endian, counted in.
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

// The job record, as the parent writes it.
QByteArray jobRecord(DecoderProcess::Work work, const QString &argument, const DecoderProcess::Limits &limits)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    stream << quint32(0) << offsetOf(reinterpret_cast<const void *>(work)) << argument << limits.milliseconds
           << limits.headerBytes << limits.bytesPerPixel;
    return lengthPrefixed(record);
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
           << d.frameCount << d.windowNote;
    return lengthPrefixed(record);
}

// The child's side, from its first moment: confine itself, prepare, wait for its one file, run
// the work, put the pixels into shared memory and the rest into the socket. Never returns.
[[noreturn]] void serveAsChild(const char *folder, qint64 prepareOffset)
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
    if (argc == 4 && std::strcmp(argv[1], childArgument) == 0)
        serveAsChild(argv[2], std::strtoll(argv[3], nullptr, 10));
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

// Turns the child's record and its pixels into the result.
bool readResult(const QByteArray &record, int shared, Result *result)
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

// Children whose record is taken while their teardown goes on, and spares let go; reaped at the
// next decode rather than waited for.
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

// A started child, from this side: its process, its socket, its shared memory and its folder,
// which go with this object (the process is reaped by whoever ends it).
struct Child
{
    pid_t pid = -1;
    int channel = -1;
    int shared = -1;
    std::unique_ptr<QTemporaryDir> folder;
    bool ready = false;

    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child()
    {
        if (channel >= 0)
            ::close(channel);
        if (shared >= 0)
            ::close(shared);
    }

    // Takes the ready byte once it has come, waiting up to milliseconds for it; false once the
    // child has ended. A ready child sends nothing more until it is handed a file, so anything
    // to read from it then is its end.
    bool stillThere(int milliseconds)
    {
        pollfd readable {channel, POLLIN, 0};
        if (poll(&readable, 1, ready ? 0 : milliseconds) <= 0)
            return true;
        if (ready)
            return false;
        char byte = 0;
        ready = ::recv(channel, &byte, 1, MSG_DONTWAIT) == 1 && byte == readyByte;
        return ready;
    }
};

// Starts this executable afresh as a decoding child. Only posix_spawn runs between the clone and
// the exec, so nothing of this process's threads' state reaches the child.
std::unique_ptr<Child> spawnChild(DecoderProcess::Prepare prepare)
{
    auto child = std::make_unique<Child>();
    child->shared = memfd_create("tarnwick-pixels", MFD_CLOEXEC);
    if (child->shared < 0 || ftruncate(child->shared, off_t(sharedBound)) != 0)
        return nullptr;
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    child->channel = ends[0];
    // The child's ends are moved above the descriptors they become there, so that neither dup2
    // overwrites the other's source or leaves close-on-exec set by copying a descriptor onto itself.
    const int theirChannel = fcntl(ends[1], F_DUPFD_CLOEXEC, 16);
    const int theirShared = fcntl(child->shared, F_DUPFD_CLOEXEC, 16);
    ::close(ends[1]);
    child->folder = std::make_unique<QTemporaryDir>();
    const QByteArray folder
            = QFile::encodeName(child->folder->isValid() ? child->folder->path() : QStringLiteral("/"));
    const QByteArray prepareOffset
            = QByteArray::number(prepare ? offsetOf(reinterpret_cast<const void *>(prepare)) : 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error stays, for a sanitizer's report; the standard input and output the child
    // never uses, and a pipe of the program's caller is not kept open by it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirChannel, channelFd);
    posix_spawn_file_actions_adddup2(&actions, theirShared, sharedFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, sharedFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char *const arguments[] = {program_invocation_name, const_cast<char *>(childArgument),
                               const_cast<char *>(folder.constData()),
                               const_cast<char *>(prepareOffset.constData()), nullptr};
    const int failed = theirChannel < 0 || theirShared < 0
            ? EBADF
            : posix_spawn(&child->pid, "/proc/self/exe", &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (theirChannel >= 0)
        ::close(theirChannel);
    if (theirShared >= 0)
        ::close(theirShared);
    if (failed != 0)
        return nullptr;
    return child;
}

// The one child kept waiting for the next file.
struct Spare
{
    std::mutex mutex;
    std::unique_ptr<Child> waiting;

    static Spare &instance()
    {
        static Spare s;
        return s;
    }

    // The waiting child, if it is still alive; null if there is none.
    std::unique_ptr<Child> take()
    {
        std::unique_ptr<Child> child;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            child = std::move(waiting);
        }
        if (child && !child->stillThere(0)) {
            reapBeside(child->pid);
            child.reset();
        }
        return child;
    }
};

#endif

} // namespace

bool DecoderProcess::isolates()
{
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

void DecoderProcess::startSpare(Prepare prepare)
{
#ifdef Q_OS_LINUX
    Spare &spare = Spare::instance();
    {
        const std::lock_guard<std::mutex> lock(spare.mutex);
        if (spare.waiting)
            return;
    }
    std::unique_ptr<Child> started = spawnChild(prepare);
    if (!started)
        return;
    const std::lock_guard<std::mutex> lock(spare.mutex);
    if (spare.waiting)
        reapBeside(started->pid); // another thread's came first; this one ends as its socket closes
    else
        spare.waiting = std::move(started);
#else
    Q_UNUSED(prepare);
#endif
}

bool DecoderProcess::spareReady(int milliseconds)
{
#ifdef Q_OS_LINUX
    Spare &spare = Spare::instance();
    const std::lock_guard<std::mutex> lock(spare.mutex);
    return spare.waiting && spare.waiting->stillThere(milliseconds) && spare.waiting->ready;
#else
    Q_UNUSED(milliseconds);
    return false;
#endif
}

MedicalImageReader::Result DecoderProcess::run(const QString &name, Work work, const QString &argument,
                                               const Limits &limits, const std::atomic<bool> *cancel,
                                               Prepare prepare)
{
#ifdef Q_OS_LINUX
    reapEnded();
    const QString notStarted = tr("医学影像“%1”无法解码：无法启动解码进程！").arg(name);
    const QByteArray job = jobRecord(work, argument, limits);
    std::unique_ptr<Child> child = Spare::instance().take();
    bool handed = child && writeAll(child->channel, job.constData(), job.size());
    if (!handed) {
        // No child waited, or it ended before it took the file: a fresh one takes it.
        if (child) {
            kill(child->pid, SIGKILL);
            reapBeside(child->pid);
        }
        child = spawnChild(prepare);
        if (!child)
            return refusal(Error::Crashed, notStarted);
        handed = writeAll(child->channel, job.constData(), job.size());
    }
    // The next file's child starts while this one decodes.
    startSpare(prepare);

    QByteArray record;
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    bool cancelled = false;
    while (handed) {
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        const qint64 left = limits.milliseconds - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd readable {child->channel, POLLIN, 0};
        // Short waits, so that a cancel is heard soon.
        const int ready = poll(&readable, 1, int(std::min<qint64>(left, 25)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(child->channel, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child closed its socket: it has ended
        int from = 0;
        if (!child->ready && buffer[0] == readyByte) {
            child->ready = true;
            from = 1;
        }
        record.append(buffer + from, int(n) - from);
        if (recordWhole(record))
            break;
    }
    Result result;
    if (!timedOut && !cancelled && recordWhole(record) && readResult(record, child->shared, &result)) {
        // The child is ending on its own; it is reaped beside, so that tearing down its memory
        // costs the picture nothing.
        reapBeside(child->pid);
        return result;
    }
    if (timedOut || cancelled || !handed)
        kill(child->pid, SIGKILL);
    int status = 0;
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) { }

    const bool overran = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGALRM);
    if (cancelled)
        return refusal(Error::Cancelled, tr("已取消打开医学影像“%1”。").arg(name));
    if (timedOut || overran)
        return refusal(Error::TimedOut,
                       tr("医学影像“%1”解码超时（超过%2秒），已停止解码，文件可能已损坏！")
                               .arg(name)
                               .arg(limits.milliseconds / 1000.0));
    // A child that ended before it was ready never saw the file.
    if (!child->ready && record.isEmpty())
        return refusal(Error::Crashed, notStarted);
    return refusal(Error::Crashed, tr("医学影像“%1”无法解码：解码过程意外终止，文件可能已损坏！").arg(name));
#else
    Q_UNUSED(cancel);
    Q_UNUSED(limits);
    Q_UNUSED(name);
    Q_UNUSED(prepare);
    return work(argument, {});
#endif
}
