#include "workspace/pictures/DecoderProcess.h"

#include "workspace/pictures/DecoderProcessPrivate.h"

#include "workspace/basics/ProgramCatalogue.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>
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

using namespace DecoderProcessPrivate;

// The job record, as the parent writes it.
QByteArray jobRecord(DecoderProcess::Work work, const QString &argument, const DecoderProcess::Limits &limits)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    stream << quint32(0) << offsetOf(reinterpret_cast<const void *>(work)) << argument << limits.milliseconds
           << limits.headerBytes << limits.bytesPerPixel;
    return lengthPrefixed(record);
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
            >> d.frameCount >> d.windowNote >> result->payload;
    if (stream.status() != QDataStream::Ok || length != quint32(record.size()) || error < int(Error::None)
        || error > int(Error::Cancelled))
        return false;
    result->error = Error(error);
    if (result->error != Error::None)
        return true;
    if (width == 0 && height == 0 && !result->payload.isEmpty())
        return true; // a work that reads no picture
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
    // The language its texts are made in, given as it started.
    QByteArray language;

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
    child->language = ProgramCatalogue::installedCode().toLatin1();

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
    char *const arguments[] = {program_invocation_name,
                               const_cast<char *>(childArgument),
                               const_cast<char *>(folder.constData()),
                               const_cast<char *>(prepareOffset.constData()),
                               const_cast<char *>(child->language.constData()),
                               nullptr};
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

    // The waiting child, if it is still alive and speaks the program's language now; null if
    // there is none.
    std::unique_ptr<Child> take()
    {
        std::unique_ptr<Child> child;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            child = std::move(waiting);
        }
        if (child && child->language != ProgramCatalogue::installedCode().toLatin1()) {
            kill(child->pid, SIGKILL);
            reapBeside(child->pid);
            child.reset();
        }
        if (child && !child->stillThere(0)) {
            reapBeside(child->pid);
            child.reset();
        }
        return child;
    }
};

// The last preparation asked for: a run that asks none (a header's read) keeps the next spare
// prepared for the pictures that come after it.
DecoderProcess::Prepare preparation(DecoderProcess::Prepare asked)
{
    static std::atomic<DecoderProcess::Prepare> last {nullptr};
    if (asked)
        last.store(asked);
    return asked ? asked : last.load();
}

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
    prepare = preparation(prepare);
    Spare &spare = Spare::instance();
    {
        const std::lock_guard<std::mutex> lock(spare.mutex);
        if (spare.waiting && spare.waiting->language == ProgramCatalogue::installedCode().toLatin1())
            return;
    }
    std::unique_ptr<Child> started = spawnChild(prepare);
    if (!started)
        return;
    const std::lock_guard<std::mutex> lock(spare.mutex);
    if (spare.waiting && spare.waiting->language == started->language) {
        reapBeside(started->pid); // another thread's came first; this one ends as its socket closes
    } else {
        if (spare.waiting) // one of the language before: it ends as its socket closes
            reapBeside(spare.waiting->pid);
        spare.waiting = std::move(started);
    }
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
    prepare = preparation(prepare);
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
