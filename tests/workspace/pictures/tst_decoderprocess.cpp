#include "tests/support/DicomTestFile.h"
#include "tests/support/TestSupport.h"
#include "workspace/pictures/DecoderProcess.h"
#include "workspace/pictures/DicomImageReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using Error = MedicalImageReader::Error;
using Result = MedicalImageReader::Result;
Q_DECLARE_METATYPE(DicomTestFile)
Q_DECLARE_METATYPE(MedicalImageReader::Error)

// The child process a DICOM decode runs in: what it gives back, and what becomes of a child that
// crashes, hangs, eats memory, is cancelled or tries to write a file.
class tst_DecoderProcess : public QObject
{
    Q_OBJECT

private slots:
    void picturesComeBackWhole_data();
    void picturesComeBackWhole();
    void endsBecomeRefusals_data();
    void endsBecomeRefusals();
    void cancelEndsTheChild();
    void childWritesNoFile();
    void childIsAFreshImage();
    void endedSpareIsReplaced();

private:
    QTemporaryDir m_dir;
};

void tst_DecoderProcess::picturesComeBackWhole_data()
{
    QTest::addColumn<DicomTestFile>("file");
    DicomTestFile grey(301, 203);
    grey.bitsStored = 12;
    grey.windowCentre = QStringLiteral("1500");
    grey.windowWidth = QStringLiteral("900");
    grey.pixelSpacing = QStringLiteral("0.1\\0.125");
    QTest::newRow("12-bit grey with window and spacing") << grey;
    DicomTestFile rgb(97, 45);
    rgb.photometric = QStringLiteral("RGB");
    rgb.samplesPerPixel = 3;
    rgb.bitsAllocated = rgb.bitsStored = 8;
    rgb.encoding = DicomTestFile::Encoding::Rle;
    QTest::newRow("RGB, RLE") << rgb;
    DicomTestFile frames(64, 48);
    frames.frames = 3;
    frames.encoding = DicomTestFile::Encoding::JpegLossless;
    QTest::newRow("three frames, JPEG lossless") << frames;
}

// The picture, its levels and every detail arrive from the child as the read in this process
// gives them.
void tst_DecoderProcess::picturesComeBackWhole()
{
    QFETCH(DicomTestFile, file);
    const QString path = m_dir.filePath(QStringLiteral("whole.dcm"));
    QVERIFY(file.write(path));
    const Result here = DicomImageReader::readHere(path);
    QVERIFY2(here.isOk(), qPrintable(here.message));
    const Result child = DicomImageReader::read(path);
    QVERIFY2(child.isOk(), qPrintable(child.message));
    QVERIFY(DecoderProcess::isolates());

    QCOMPARE(child.image.format(), here.image.format());
    QCOMPARE(child.image, here.image);
    QCOMPARE(child.details.levels, here.details.levels);
    QCOMPARE(child.details.levelFirst, here.details.levelFirst);
    QCOMPARE(child.details.levelStep, here.details.levelStep);
    QCOMPARE(child.details.levelCount, here.details.levelCount);
    QCOMPARE(child.details.original, here.details.original);
    QCOMPARE(child.details.monochrome1, here.details.monochrome1);
    QCOMPARE(child.details.pixelSpacing, here.details.pixelSpacing);
    QCOMPARE(child.details.spacingSource, here.details.spacingSource);
    QCOMPARE(child.details.frameCount, file.frames);
    QVERIFY(child.details.dicom);
    // The picture can be changed like any other: the shared memory is its own.
    QImage changed = child.image;
    changed.fill(Qt::white);
    QVERIFY(changed != here.image);
}

namespace {

// What a hostile file can make a decoder do.
enum class Misdeed { Crash, Abort, Hang, Spin, EatMemory, ExitQuietly };

// A decoding job, as the child runs it: argument names the misdeed.
Result misbehave(const QString &argument, const DecoderProcess::Context &)
{
    switch (Misdeed(argument.toInt())) {
    case Misdeed::Crash:
        std::raise(SIGSEGV);
        break;
    case Misdeed::Abort:
        std::abort();
    case Misdeed::Hang:
        for (;;)
            pause();
    case Misdeed::Spin: {
        volatile unsigned long n = 0;
        for (;;)
            n = n + 1;
    }
    case Misdeed::EatMemory: {
        std::vector<std::vector<char>> kept;
        for (;;)
            kept.emplace_back(size_t(64) << 20, '\1');
    }
    case Misdeed::ExitQuietly:
        _exit(0);
    }
    return Result();
}

} // namespace

void tst_DecoderProcess::endsBecomeRefusals_data()
{
    QTest::addColumn<int>("misdeed");
    QTest::addColumn<Error>("error");
    QTest::addColumn<QString>("says");
    QTest::newRow("segmentation fault")
            << int(Misdeed::Crash) << Error::Crashed << QStringLiteral("无法解码");
    QTest::newRow("abort") << int(Misdeed::Abort) << Error::Crashed << QStringLiteral("无法解码");
    QTest::newRow("asleep for ever") << int(Misdeed::Hang) << Error::TimedOut << QStringLiteral("解码超时");
    QTest::newRow("endless loop") << int(Misdeed::Spin) << Error::TimedOut << QStringLiteral("解码超时");
    QTest::newRow("ends without a word")
            << int(Misdeed::ExitQuietly) << Error::Crashed << QStringLiteral("无法解码");
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer no address-space limit can hold (it reserves terabytes).
    QTest::newRow("eats memory") << int(Misdeed::EatMemory) << Error::Crashed << QStringLiteral("无法解码");
#endif
}

// A child that crashes, hangs or overruns its memory is a refusal naming the file, within the
// time limit, and this process goes on.
void tst_DecoderProcess::endsBecomeRefusals()
{
    QFETCH(int, misdeed);
    QFETCH(Error, error);
    QFETCH(QString, says);
    DecoderProcess::Limits limits;
    limits.milliseconds = 1500;
    limits.headerBytes = 256LL << 20;
    QElapsedTimer clock;
    clock.start();
    const Result result
            = DecoderProcess::run(QStringLiteral("膝关节.dcm"), &misbehave, QString::number(misdeed), limits);
    QVERIFY2(result.error == error,
             qPrintable(QStringLiteral("%1 after %2 ms").arg(result.message).arg(clock.elapsed())));
    QVERIFY(result.image.isNull());
    QVERIFY2(result.message.contains(QStringLiteral("膝关节.dcm")) && result.message.contains(says),
             qPrintable(result.message));
    QVERIFY(clock.elapsed() < 10000);
}

// A cancel is heard within moments and ends the child; a read after it works.
void tst_DecoderProcess::cancelEndsTheChild()
{
    std::atomic<bool> cancel(false);
    QElapsedTimer clock;
    clock.start();
    std::thread canceller([&cancel]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const Result result
            = DecoderProcess::run(QStringLiteral("slow.dcm"), &misbehave, QString::number(int(Misdeed::Hang)),
                                  DecoderProcess::Limits(), &cancel);
    canceller.join();
    QCOMPARE(result.error, Error::Cancelled);
    QVERIFY(result.message.contains(QStringLiteral("slow.dcm")));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    const QString path = m_dir.filePath(QStringLiteral("after.dcm"));
    QVERIFY(DicomTestFile(20, 10).write(path));
    QVERIFY(DicomImageReader::read(path).isOk());
}

// The child changes no file: it cannot write, grow, truncate or create one, here or in its
// working folder, which is not this process's.
namespace {

// Tries to change files in folder (given as the argument), and in its own working folder.
Result tryToWrite(const QString &folder, const DecoderProcess::Context &)
{
    const QDir dir(folder);
    QFile out(dir.filePath(QStringLiteral("written-by-child.txt")));
    QFile appended(dir.filePath(QStringLiteral("kept.txt")));
    QFile relative(QStringLiteral("relative-by-child.txt"));
    const bool wrote = out.open(QIODevice::WriteOnly) && out.write("pixels?") > 0 && out.flush();
    const bool grew = appended.open(QIODevice::Append) && appended.write("more") > 0 && appended.flush();
    const bool relativeWrote
            = relative.open(QIODevice::WriteOnly) && relative.write("x") > 0 && relative.flush();
    QFile truncated(dir.filePath(QStringLiteral("kept.txt")));
    truncated.open(QIODevice::WriteOnly | QIODevice::Truncate);
    Result r;
    r.error = Error::Unreadable;
    r.message = QStringLiteral("%1 %2 %3").arg(wrote).arg(grew).arg(relativeWrote);
    return r;
}

} // namespace

// The child changes no file: it cannot write, grow, truncate or create one, here or in its
// working folder, which is not this process's.
void tst_DecoderProcess::childWritesNoFile()
{
    const QString keptPath = m_dir.filePath(QStringLiteral("kept.txt"));
    QFile existing(keptPath);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    const Result result = DecoderProcess::run(QStringLiteral("x.dcm"), &tryToWrite, m_dir.path(),
                                              DecoderProcess::Limits());
    QCOMPARE(result.error, Error::Unreadable);
    QCOMPARE(result.message, QStringLiteral("0 0 0"));
    QVERIFY(!QFile::exists(QStringLiteral("relative-by-child.txt")));
    const QString created = m_dir.filePath(QStringLiteral("written-by-child.txt"));
    QVERIFY(!QFile::exists(created) || QFileInfo(created).size() == 0);
    QFile kept(keptPath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
}

namespace {

// Set in this process before a child starts; a child made by fork would see the values set.
int markSetByParent = 0;
std::mutex lockHeldByAnotherThread;

// What the child finds of itself: its executable, its threads, its descriptors and where they
// lead, its working folder, and whether this process's mark and held lock reached it.
Result describeSelf(const QString &, const DecoderProcess::Context &)
{
    QStringList seen;
    seen << QStringLiteral("exe=") + QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Threads:"))
                    seen << QStringLiteral("threads=") + QString::fromLatin1(line.mid(8).trimmed());
            }
        }
    }
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const QString listing = QStringLiteral("/proc/%1/fd").arg(getpid());
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[512] = {};
        const ssize_t n = ::readlink(QFile::encodeName(descriptors.filePath(fd)).constData(), target,
                                     sizeof target - 1);
        const QString to = QString::fromLocal8Bit(target, int(std::max<ssize_t>(n, 0)));
        // The listing's own descriptor, open while it was listed and closed since.
        if (n > 0 && to != listing)
            seen << QStringLiteral("fd%1=%2").arg(fd, to);
    }
    seen << QStringLiteral("cwdEntries=%1")
                    .arg(QDir::current()
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                 .size());
    seen << QStringLiteral("cwd=") + QDir::currentPath();
    seen << QStringLiteral("mark=%1").arg(markSetByParent);
    seen << QStringLiteral("environment=") + qEnvironmentVariable("TARNWICK_TEST_FOR_THE_CHILD");
    const bool gotLock = lockHeldByAnotherThread.try_lock();
    seen << QStringLiteral("lockFree=%1").arg(gotLock);
    Result r;
    r.error = Error::Unreadable;
    r.message = seen.join(QLatin1Char(' '));
    return r;
}

} // namespace

// The decoder is this program's executable started afresh, not a copy of this process: one
// thread, the mark and the lock another thread holds here in their first state, no descriptor
// of this process's (even one without close-on-exec) but its socket and its shared memory, and
// an empty folder of its own. This process's environment (a sanitizer's options with it) is its.
void tst_DecoderProcess::childIsAFreshImage()
{
    markSetByParent = 42;
    qputenv("TARNWICK_TEST_FOR_THE_CHILD", "handed on");
    const int leaked = ::open("/proc/self/exe", O_RDONLY); // no O_CLOEXEC
    QVERIFY(leaked >= 0);
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&]() {
        const std::lock_guard<std::mutex> lock(lockHeldByAnotherThread);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    // The first run takes the child that waited from before; the second the one started at the
    // first's hand-over, with the mark set and the lock held.
    DecoderProcess::run(QStringLiteral("x.dcm"), &describeSelf, QString(), DecoderProcess::Limits());
    const Result result = DecoderProcess::run(QStringLiteral("x.dcm"), &describeSelf, QString(),
                                              DecoderProcess::Limits());
    release.set_value();
    holder.join();
    ::close(leaked);
    markSetByParent = 0;
    qunsetenv("TARNWICK_TEST_FOR_THE_CHILD");

    QCOMPARE(result.error, Error::Unreadable);
    const QStringList seen = result.message.split(QLatin1Char(' '));
    QVERIFY2(seen.contains(QStringLiteral("exe=")
                           + QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()),
             qPrintable(result.message));
    QVERIFY2(seen.contains(QStringLiteral("threads=1")), qPrintable(result.message));
    QVERIFY2(seen.contains(QStringLiteral("mark=0")), qPrintable(result.message));
    QVERIFY2(seen.contains(QStringLiteral("lockFree=1")), qPrintable(result.message));
    QVERIFY2(seen.contains(QStringLiteral("cwdEntries=0")), qPrintable(result.message));
    QVERIFY2(result.message.contains(QStringLiteral("environment=handed on")), qPrintable(result.message));
    QVERIFY2(!seen.contains(QStringLiteral("cwd=") + QDir::currentPath()), qPrintable(result.message));
    QStringList beyondStandard;
    for (const QString &entry : seen) {
        if (entry.startsWith(QLatin1String("fd")) && !entry.startsWith(QLatin1String("fd0="))
            && !entry.startsWith(QLatin1String("fd1=")) && !entry.startsWith(QLatin1String("fd2=")))
            beyondStandard << entry;
    }
    QVERIFY2(beyondStandard.size() == 2, qPrintable(result.message));
    QVERIFY2(beyondStandard.at(0).startsWith(QLatin1String("fd3=socket:")), qPrintable(result.message));
    QVERIFY2(beyondStandard.at(1).startsWith(QLatin1String("fd4=/memfd:tarnwick-pixels")),
             qPrintable(result.message));
}

// A waiting child that has ended before its file (killed from outside) is not the file's fault:
// the read takes a fresh child and succeeds.
void tst_DecoderProcess::endedSpareIsReplaced()
{
    DecoderProcess::startSpare(&DicomImageReader::prepareToolkit);
    QVERIFY(DecoderProcess::spareReady(20000));
    // This process's children, from every thread's list.
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + QStringLiteral("/children")));
        if (list.open(QIODevice::ReadOnly))
            children << QString::fromLatin1(list.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    if (children.isEmpty())
        QSKIP("the kernel lists no children in /proc/self/task/*/children");
    int killed = 0;
    for (const QString &pid : children) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("decoding-child")) {
            QCOMPARE(::kill(pid.toInt(), SIGKILL), 0);
            ++killed;
        }
    }
    QVERIFY(killed >= 1);
    QTRY_VERIFY(!DecoderProcess::spareReady(0));

    const QString path = m_dir.filePath(QStringLiteral("after-kill.dcm"));
    QVERIFY(DicomTestFile(20, 10).write(path));
    const Result result = DicomImageReader::read(path);
    QVERIFY2(result.isOk(), qPrintable(result.message));
}

TARNWICK_TEST_MAIN(tst_DecoderProcess)
#include "tst_decoderprocess.moc"
