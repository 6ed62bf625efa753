#include "tests/support/DicomTestFile.h"
#include "tests/support/TestSupport.h"
#include "workspace/pictures/DecoderProcess.h"
#include "workspace/pictures/DicomImageReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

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

Result misbehave(Misdeed misdeed)
{
    switch (misdeed) {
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
    const Result result = DecoderProcess::run(
            QStringLiteral("膝关节.dcm"), [misdeed](const auto &) { return misbehave(Misdeed(misdeed)); },
            limits);
    QCOMPARE(result.error, error);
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
    const Result result = DecoderProcess::run(
            QStringLiteral("slow.dcm"), [](const auto &) { return misbehave(Misdeed::Hang); },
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
void tst_DecoderProcess::childWritesNoFile()
{
    const QString created = m_dir.filePath(QStringLiteral("written-by-child.txt"));
    const QString keptPath = m_dir.filePath(QStringLiteral("kept.txt"));
    QFile existing(keptPath);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    const QString relativeName = QStringLiteral("relative-by-child.txt");
    const Result result = DecoderProcess::run(
            QStringLiteral("x.dcm"),
            [created, keptPath, relativeName](const auto &) {
                QFile out(created);
                QFile appended(keptPath);
                QFile relative(relativeName);
                const bool wrote = out.open(QIODevice::WriteOnly) && out.write("pixels?") > 0 && out.flush();
                const bool grew
                        = appended.open(QIODevice::Append) && appended.write("more") > 0 && appended.flush();
                const bool relativeWrote
                        = relative.open(QIODevice::WriteOnly) && relative.write("x") > 0 && relative.flush();
                QFile truncated(keptPath);
                truncated.open(QIODevice::WriteOnly | QIODevice::Truncate);
                Result r;
                r.error = Error::Unreadable;
                r.message = QStringLiteral("%1 %2 %3").arg(wrote).arg(grew).arg(relativeWrote);
                return r;
            },
            DecoderProcess::Limits());
    QCOMPARE(result.error, Error::Unreadable);
    QCOMPARE(result.message, QStringLiteral("0 0 0"));
    QVERIFY(!QFile::exists(relativeName));
    QVERIFY(!QFile::exists(created) || QFileInfo(created).size() == 0);
    QFile kept(keptPath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));
}

TARNWICK_TEST_MAIN(tst_DecoderProcess)
#include "tst_decoderprocess.moc"
