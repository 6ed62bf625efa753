#include "shell/LogWriter.h"
#include "tests/support/TestSupport.h"
#include "workspace/basics/DurableFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Points file descriptor 2 at a file while alive, so a test reads what the writer echoes.
class StderrCapture
{
public:
    explicit StderrCapture(const QString &path)
        : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QByteArray take()
    {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<capture unreadable>");
    }

private:
    void restore()
    {
        if (m_saved == -1)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_path;
    int m_saved = -1;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QDateTime kMoment(QDate(2024, 3, 5), QTime(14, 7, 9));

QString stepName(LogStep step)
{
    switch (step) {
    case LogStep::Write:
        return QStringLiteral("write");
    case LogStep::SyncFile:
        return QStringLiteral("sync-file");
    case LogStep::SyncDirectory:
        return QStringLiteral("sync-dir");
    }
    return QStringLiteral("?");
}

} // namespace

Q_DECLARE_METATYPE(LogStep)

class tst_LogWriter : public QObject
{
    Q_OBJECT

private:
    QString m_config; // the writer's folder: config/ beside this executable
    QTemporaryDir m_scratch;

    QString dayFile(const QString &day) const { return m_config + QLatin1Char('/') + day + "_log.txt"; }
    QStringList configEntries() const
    {
        return QDir(m_config).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
    }
    QString capturePath() const { return m_scratch.filePath(QStringLiteral("stderr.txt")); }
    void removeConfig()
    {
        QDir(m_config).removeRecursively();
        QFile::remove(m_config);
    }
    // Records the entry's system calls as "step place" (place: app, config or day) and fails the
    // first one that matches failStep at failPlace with errno failure.
    void traceSteps(QStringList *trace, LogStep failStep = LogStep::Write,
                    const QString &failPlace = QString(), int failure = 0)
    {
        const QString app = QCoreApplication::applicationDirPath();
        auto failed = std::make_shared<bool>(false);
        setLogFaultsForTesting([=](LogStep step, const QString &path, qint64 &) {
            const QString place = path == app       ? QStringLiteral("app")
                    : path == m_config              ? QStringLiteral("config")
                    : path == dayFile("2024-03-05") ? QStringLiteral("day")
                                                    : path;
            trace->append(stepName(step) + QLatin1Char(' ') + place);
            if (*failed || step != failStep || place != failPlace)
                return 0;
            *failed = true;
            return failure;
        });
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void levels_data();
    void levels();
    void notAnEntry_data();
    void notAnEntry();
    void fatalEndsProcess();
    void failures_data();
    void failures();
    void namesSyncedAfterFailure_data();
    void namesSyncedAfterFailure();
    void namesFromAnEarlierRunSynced();
    void appendStartsOnItsOwnLine_data();
    void appendStartsOnItsOwnLine();
    void shortWriteIsCutBack_data();
    void shortWriteIsCutBack();
    void diskFullOnATinyFilesystem();
    void killedWriterCostsOneLine();
    void fileIsGbk();
    void midnightStartsNewFile();
    void realClock();
    void threadsLeaveWholeLines();
    void processesLeaveWholeLines();
};

void tst_LogWriter::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    m_config = QCoreApplication::applicationDirPath() + "/config";
    // The child writes into the same folder only if it sits beside this test.
    QCOMPARE(QFileInfo(QStringLiteral(LOGWRITER_CHILD)).absolutePath(),
             QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
}

void tst_LogWriter::init()
{
    removeConfig();
    QVERIFY(!QFileInfo::exists(m_config));
    setLogClockForTesting([] { return kMoment; });
}

void tst_LogWriter::cleanup()
{
    setLogFaultsForTesting(nullptr);
    setLogClockForTesting(nullptr);
    removeConfig();
}

void tst_LogWriter::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("echo");

    QTest::newRow("information, empty extra: trailing blank")
            << 4 << "abc" << QByteArray() << QByteArray("[2024-03-05 14:07:09] abc ") << QByteArray("abc \n");
    QTest::newRow("information with extra")
            << 4 << "abc" << QByteArray("x") << QByteArray("[2024-03-05 14:07:09] abc x")
            << QByteArray("abc x\n");
    QTest::newRow("debug") << 0 << "abc" << QByteArray("x")
                           << QByteArray("[2024-03-05 14:07:09] Debug: abc x") << QByteArray("abc x\n");
    QTest::newRow("warning") << 1 << "abc" << QByteArray("x")
                             << QByteArray("[2024-03-05 14:07:09] Warning: abc x") << QByteArray("abc x\n");
    QTest::newRow("critical") << 2 << "abc" << QByteArray("")
                              << QByteArray("[2024-03-05 14:07:09] Critical: abc ") << QByteArray("abc \n");
    QTest::newRow("saved measurement data")
            << 4 << ";-762,-439,600,400,0,-10,-10;-82,-439,600,400,0" << QByteArray()
            << QByteArray("[2024-03-05 14:07:09] ;-762,-439,600,400,0,-10,-10;-82,-439,600,400,0 ")
            << QByteArray(";-762,-439,600,400,0,-10,-10;-82,-439,600,400,0 \n");
    QTest::newRow("placeholders inside message and extra stay as typed")
            << 0 << "50%1 of %2" << QByteArray("%3")
            << QByteArray("[2024-03-05 14:07:09] Debug: 50%1 of %2 %3") << QByteArray("50%1 of %2 %3\n");
    // 骨 is E9 AA A8 in UTF-8 and B9 C7 in GBK: read as UTF-8 for the line, echoed byte for byte.
    QTest::newRow("extra is UTF-8 for the line, unchanged in the echo")
            << 4 << "abc" << QByteArray("\xe9\xaa\xa8") << QByteArray("[2024-03-05 14:07:09] abc \xb9\xc7")
            << QByteArray("abc \xe9\xaa\xa8\n");
}

// Every row starts without config/, so each also shows the folder being made.
void tst_LogWriter::levels()
{
    QFETCH(int, level);
    QFETCH(QString, message);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, echo);

    QString error = QStringLiteral("stale");
    StderrCapture capture(capturePath());
    const bool ok = writeLog(message, extra.constData(), level, &error);
    const QByteArray echoed = capture.take();

    QVERIFY(ok);
    QCOMPARE(error, QString());
    QVERIFY(QFileInfo(m_config).isDir());
    QCOMPARE(configEntries(), QStringList {"2024-03-05_log.txt"});
    QCOMPARE(readFile(dayFile("2024-03-05")), line + '\n');
    QCOMPARE(echoed, echo);
}

void tst_LogWriter::notAnEntry_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("7") << 7;
    QTest::newRow("5, just past information") << 5;
    QTest::newRow("-1") << -1;
}

void tst_LogWriter::notAnEntry()
{
    QFETCH(int, level);
    QString error = QStringLiteral("stale");
    StderrCapture capture(capturePath());
    const bool ok = writeLog(QStringLiteral("abc"), "x", level, &error);
    const QByteArray echoed = capture.take();

    QVERIFY(!ok);
    QCOMPARE(error, QString());
    QCOMPARE(echoed, QByteArray());
    QVERIFY(!QFileInfo::exists(m_config));
}

void tst_LogWriter::fatalEndsProcess()
{
    QProcess child;
    child.start(QStringLiteral(LOGWRITER_CHILD), {QStringLiteral("fatal")});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QVERIFY(child.waitForFinished(60000));

    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), int(SIGABRT));
    // Echoed, then ended: the entry after it never ran, and the fatal line never reached the file.
    QCOMPARE(child.readAllStandardError(), QByteArray("before \nfatal-entry x\n"));
    QCOMPARE(readFile(dayFile("2024-03-05")), QByteArray("[2024-03-05 14:07:09] before \n"));
}

void tst_LogWriter::failures_data()
{
    QTest::addColumn<bool>("configIsFile");
    QTest::addColumn<QString>("errorStart");
    QTest::addColumn<QString>("blockedPath");

    // Both hold for root, who ignores permission bits: no one can make a folder over a file, nor
    // append to a directory.
    QTest::newRow("config is a regular file") << true << QStringLiteral("无法创建日志文件夹 ") << QString();
    QTest::newRow("day's file is a directory")
            << false << QStringLiteral("无法写入日志文件 ") << QStringLiteral("/2024-03-05_log.txt");
}

void tst_LogWriter::failures()
{
    QFETCH(bool, configIsFile);
    QFETCH(QString, errorStart);
    QFETCH(QString, blockedPath);
    const QString obstacle = m_config + blockedPath;
    if (configIsFile) {
        QFile file(m_config);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(obstacle));
    }

    QString error;
    StderrCapture capture(capturePath());
    const bool ok = writeLog(QStringLiteral("abc"), "", 4, &error);
    const QByteArray echoed = capture.take();

    QVERIFY(!ok);
    QVERIFY2(error.startsWith(errorStart + QDir::toNativeSeparators(obstacle) + QStringLiteral("：")),
             qPrintable(error));
    QVERIFY2(error.size() > errorStart.size() + obstacle.size() + 1, "the system's reason is missing");
    // The entry is still echoed, and the failure follows it on standard error.
    QVERIFY2(echoed.startsWith("abc \n") && echoed.contains(QFile::encodeName(obstacle)), echoed.constData());
    if (configIsFile) {
        QCOMPARE(readFile(m_config), QByteArray());
    } else {
        QVERIFY(QFileInfo(obstacle).isDir());
        QCOMPARE(QDir(obstacle).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(configEntries(), QStringList {"2024-03-05_log.txt"});
    }

    // Nothing stays broken: once the obstacle is gone, the next entry is written.
    removeConfig();
    StderrCapture again(capturePath());
    QVERIFY(writeLog(QStringLiteral("def"), "", 4, &error));
    QCOMPARE(again.take(), QByteArray("def \n"));
    QCOMPARE(error, QString());
    QCOMPARE(readFile(dayFile("2024-03-05")), QByteArray("[2024-03-05 14:07:09] def \n"));
}

void tst_LogWriter::namesSyncedAfterFailure_data()
{
    QTest::addColumn<LogStep>("failStep");
    QTest::addColumn<QString>("failPlace");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QStringList>("firstCall");
    QTest::addColumn<QStringList>("nextCall");

    const QStringList whole {"write day", "sync-file day", "sync-dir config"};
    QTest::newRow("disk full: the day's file made, nothing written")
            << LogStep::Write << "day" << int(ENOSPC) << QStringList {"sync-dir app", "write day"} << whole;
    QTest::newRow("the file's data sync failed")
            << LogStep::SyncFile << "day" << int(EIO)
            << QStringList {"sync-dir app", "write day", "sync-file day"} << whole;
    QTest::newRow("the new file's name not synced into config")
            << LogStep::SyncDirectory << "config" << int(EIO) << QStringList {"sync-dir app"} + whole
            << whole;
    QTest::newRow("config made, its name not synced into its parent")
            << LogStep::SyncDirectory << "app" << int(EIO) << QStringList {"sync-dir app"}
            << QStringList {"sync-dir app"} + whole;
}

// A call that fails part way leaves names that the next call finds and must still sync before it
// reports the entry saved. Every row starts without config/.
void tst_LogWriter::namesSyncedAfterFailure()
{
    QFETCH(LogStep, failStep);
    QFETCH(QString, failPlace);
    QFETCH(int, failure);
    QFETCH(QStringList, firstCall);
    QFETCH(QStringList, nextCall);

    QStringList trace;
    traceSteps(&trace, failStep, failPlace, failure);
    QString error;
    StderrCapture capture(capturePath());
    QVERIFY(!writeLog(QStringLiteral("first"), "", 4, &error));
    QCOMPARE(trace, firstCall);
    QVERIFY2(error.contains(systemReasonText(failure)), qPrintable(error));

    trace.clear();
    QVERIFY(writeLog(QStringLiteral("second"), "", 4, &error));
    QCOMPARE(trace, nextCall);
    // Once every name is known synced, an entry syncs only the file's data.
    trace.clear();
    QVERIFY(writeLog(QStringLiteral("third"), "", 4, &error));
    capture.take();
    QCOMPARE(trace, (QStringList {"write day", "sync-file day"}));
    QVERIFY(readFile(dayFile("2024-03-05"))
                    .endsWith("[2024-03-05 14:07:09] second \n[2024-03-05 14:07:09] third \n"));
}

// A folder and file left by an earlier run may never have been synced (it may have been killed
// just after making them): the first entry of this run syncs both names once.
void tst_LogWriter::namesFromAnEarlierRunSynced()
{
    QVERIFY(QDir().mkpath(m_config));
    QFile earlier(dayFile("2024-03-05"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    QCOMPARE(earlier.write("[2024-03-05 14:07:08] earlier \n"), qint64(31));
    earlier.close();

    QStringList trace;
    traceSteps(&trace);
    StderrCapture capture(capturePath());
    QVERIFY(writeLog(QStringLiteral("now"), "", 4));
    QCOMPARE(trace, (QStringList {"sync-dir app", "write day", "sync-file day", "sync-dir config"}));
    trace.clear();
    QVERIFY(writeLog(QStringLiteral("again"), "", 4));
    capture.take();
    QCOMPARE(trace, (QStringList {"write day", "sync-file day"}));
}

void tst_LogWriter::appendStartsOnItsOwnLine_data()
{
    QTest::addColumn<QByteArray>("before"); // the day's file before the entry; null: no file
    QTest::addColumn<QByteArray>("after");

    const QByteArray line("[2024-03-05 14:07:09] abc \n");
    QTest::newRow("no file") << QByteArray() << line;
    QTest::newRow("empty file") << QByteArray("") << line;
    QTest::newRow("ends with a line") << QByteArray("[x] earlier \n") << "[x] earlier \n" + line;
    QTest::newRow("fragment of a killed writer") << QByteArray("[x] earl") << "[x] earl\n" + line;
    // B1 begins a GBK character; a line feed can never be its second byte.
    QTest::newRow("fragment cut inside a GBK character") << QByteArray("[x] \xb1") << "[x] \xb1\n" + line;
    QTest::newRow("fragment that is a lone carriage return") << QByteArray("\r") << "\r\n" + line;
}

void tst_LogWriter::appendStartsOnItsOwnLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    if (!before.isNull()) {
        QVERIFY(QDir().mkpath(m_config));
        QFile file(dayFile("2024-03-05"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), qint64(before.size()));
    }
    StderrCapture capture(capturePath());
    QVERIFY(writeLog(QStringLiteral("abc"), "", 4));
    capture.take();
    QCOMPARE(readFile(dayFile("2024-03-05")), after);
}

void tst_LogWriter::shortWriteIsCutBack_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<qint64>("kept"); // bytes of the failing write that reach the file
    QTest::addColumn<QString>("reason");

    const QByteArray earlier("[2024-03-05 14:07:08] earlier \n");
    QTest::newRow("disk full part way")
            << earlier << qint64(10) << QStringLiteral("只写入了 10 字节，共 27 字节");
    QTest::newRow("disk full at the first byte") << earlier << qint64(0) << systemReasonText(ENOSPC);
    QTest::newRow("disk full after the fragment's line end")
            << QByteArray("[x] earl") << qint64(1) << QStringLiteral("只写入了 1 字节，共 28 字节");
}

// A disk that fills up during a write: the save fails and the file is as it was, so the next
// save, once there is room, is a whole line on a line of its own.
void tst_LogWriter::shortWriteIsCutBack()
{
    QFETCH(QByteArray, before);
    QFETCH(qint64, kept);
    QFETCH(QString, reason);
    QVERIFY(QDir().mkpath(m_config));
    QFile file(dayFile("2024-03-05"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(before), qint64(before.size()));
    file.close();

    bool full = true;
    setLogFaultsForTesting([&](LogStep step, const QString &, qint64 &bytes) {
        if (step != LogStep::Write || !full)
            return 0;
        bytes = kept;
        return ENOSPC;
    });
    QString error;
    StderrCapture capture(capturePath());
    QVERIFY(!writeLog(QStringLiteral("abc"), "", 4, &error));
    QVERIFY2(error.startsWith(QStringLiteral("无法写入日志文件 ")) && error.endsWith(reason),
             qPrintable(error));
    QCOMPARE(readFile(dayFile("2024-03-05")), before);

    full = false;
    QVERIFY(writeLog(QStringLiteral("def"), "", 4, &error));
    capture.take();
    const QByteArray lineEnd = before.endsWith('\n') ? QByteArray() : QByteArray("\n");
    QCOMPARE(readFile(dayFile("2024-03-05")), before + lineEnd + "[2024-03-05 14:07:09] def \n");
}

// The same on a real filesystem that fills up: a 16 KiB tmpfs mounted over the child's config/ in
// a mount namespace of its own, so the mount ends with the child.
void tst_LogWriter::diskFullOnATinyFilesystem()
{
    QProcess child;
    child.start(QStringLiteral(LOGWRITER_CHILD), {QStringLiteral("diskfull")});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    if (child.exitCode() == 77)
        QSKIP(out.trimmed().constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, out.constData());

    const QList<QByteArray> lines = out.split('\n');
    QCOMPARE(lines.value(0), QByteArray("first 1"));
    // The long line fills the rest of the file's page before the filesystem has no page left.
    QVERIFY2(lines.value(1).startsWith("long 0 ") && lines.value(1).contains("只写入了 "), out.constData());
    QCOMPARE(lines.value(2), QByteArray("last 1"));
    QCOMPARE(out.mid(out.indexOf("file\n") + 5),
             QByteArray("[2024-03-05 14:07:09] first \n[2024-03-05 14:07:09] last \n"));
}

// Writers killed at random moments while they append long lines: each kill costs at most the line
// being written, which keeps a line of its own, and the next entry is whole.
void tst_LogWriter::killedWriterCostsOneLine()
{
    const int kills = 25;
    const int padding = 20000; // several pages a line, so a kill can land between two of them
    for (int k = 0; k < kills; ++k) {
        const qint64 sizeBefore = QFileInfo(dayFile("2024-03-05")).size();
        QProcess child;
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QStringLiteral(LOGWRITER_CHILD),
                    {QStringLiteral("burst"), QStringLiteral("K%1").arg(k), QStringLiteral("1000000"),
                     QString::number(padding)});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Killed once it is appending, after a number of lines that varies from kill to kill.
        const qint64 grown = sizeBefore + 1 + (k % 5) * (padding + 40);
        // Watched without a pause, so that the kill comes while the next lines are being written.
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo(dayFile("2024-03-05")).size() <= grown)
            QVERIFY2(waited.elapsed() < 20000 && child.state() == QProcess::Running,
                     "the writer does not write");
        child.kill();
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }
    StderrCapture capture(capturePath());
    QVERIFY(writeLog(QStringLiteral("after the kills"), "", 4));
    capture.take();

    const QByteArray content = readFile(dayFile("2024-03-05"));
    QVERIFY(content.endsWith("\n[2024-03-05 14:07:09] after the kills \n"));
    const QList<QByteArray> lines = content.split('\n');
    const QRegularExpression whole(
            QStringLiteral("^\\[2024-03-05 14:07:09\\] K(\\d+)-\\d+ -{%1} $").arg(padding));
    int fragments = 0;
    for (int n = 0; n < lines.size() - 2; ++n) {
        const QString text = QString::fromLatin1(lines.at(n));
        if (whole.match(text).hasMatch())
            continue;
        // Anything else is the start of one such line, cut off by a kill, with nothing after it.
        const QString start = QStringLiteral("[2024-03-05 14:07:09] K");
        QVERIFY2(text.startsWith(start.left(text.size())) && text.indexOf(QLatin1Char('['), 1) == -1,
                 qPrintable(text.left(80) + QStringLiteral(" ... ") + text.right(80)));
        ++fragments;
    }
    QVERIFY2(fragments <= kills, qPrintable(QString::number(fragments)));
    qInfo("%d kills left %d cut lines among %d", kills, fragments, int(lines.size()) - 1);
}

// GBK whatever the locale's codec is (the program leaves the system's own on Linux).
void tst_LogWriter::fileIsGbk()
{
    StderrCapture capture(capturePath());
    QVERIFY(writeLog(QStringLiteral("保存数据：骨科"), "", 2));
    capture.take();
    QCOMPARE(readFile(dayFile("2024-03-05")),
             QByteArray("[2024-03-05 14:07:09] Critical: "
                        "\xb1\xa3\xb4\xe6\xca\xfd\xbe\xdd\xa3\xba\xb9\xc7\xbf\xc6 \n"));
}

void tst_LogWriter::midnightStartsNewFile()
{
    const QList<QDateTime> moments {QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)),
                                    QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0)),
                                    QDateTime(QDate(2024, 3, 6), QTime(0, 0, 5))};
    int next = 0;
    setLogClockForTesting([&] { return moments.at(next++); });

    StderrCapture capture(capturePath());
    QVERIFY(writeLog(QStringLiteral("late"), "", 4));
    QVERIFY(writeLog(QStringLiteral("early"), "", 4));
    QVERIFY(writeLog(QStringLiteral("again"), "", 4));
    capture.take();

    QCOMPARE(next, 3);
    QCOMPARE(configEntries(), (QStringList {"2024-03-05_log.txt", "2024-03-06_log.txt"}));
    QCOMPARE(readFile(dayFile("2024-03-05")), QByteArray("[2024-03-05 23:59:59] late \n"));
    QCOMPARE(readFile(dayFile("2024-03-06")),
             QByteArray("[2024-03-06 00:00:00] early \n[2024-03-06 00:00:05] again \n"));
}

// The program's own clock: local time, today's file.
void tst_LogWriter::realClock()
{
    setLogClockForTesting(nullptr);
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);
    StderrCapture capture(capturePath());
    QVERIFY(writeLog(QStringLiteral("now"), "", 4));
    capture.take();
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList files = configEntries();
    QCOMPARE(files.size(), 1);
    const QString day = files.first().left(10);
    QVERIFY2(day == before.date().toString(Qt::ISODate) || day == after.date().toString(Qt::ISODate),
             qPrintable(files.first()));
    const QByteArray content = readFile(dayFile(day));
    QVERIFY2(content.size() == 27 && content.endsWith("] now \n"), content.constData());
    const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(content.mid(1, 19)),
                                                  QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(stamp >= before && stamp <= after, content.constData());
    QVERIFY(content.startsWith("[" + QFile::encodeName(day) + " "));
}

void tst_LogWriter::threadsLeaveWholeLines()
{
    const int threadCount = 8;
    const int perThread = 1000;
    const QString padding(120, QLatin1Char('#'));
    std::atomic<int> failures {0};

    StderrCapture capture(capturePath());
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t, &padding, &failures] {
                for (int i = 0; i < perThread; ++i) {
                    const QString message = QStringLiteral("t%1-%2 ").arg(t).arg(i) + padding;
                    if (!writeLog(message, "x", 0))
                        ++failures;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    const QByteArray echoed = capture.take();
    QCOMPARE(failures.load(), 0);

    const QList<QByteArray> lines = readFile(dayFile("2024-03-05")).split('\n');
    QCOMPARE(lines.size(), threadCount * perThread + 1);
    QCOMPARE(lines.last(), QByteArray());
    const QRegularExpression whole(
            QStringLiteral("^\\[2024-03-05 14:07:09\\] Debug: t(\\d)-(\\d+) #{120} x$"));
    QSet<QString> seen;
    for (int n = 0; n < lines.size() - 1; ++n) {
        const QRegularExpressionMatch m = whole.match(QString::fromLatin1(lines.at(n)));
        QVERIFY2(m.hasMatch(), lines.at(n).constData());
        seen.insert(m.captured(1) + QLatin1Char('-') + m.captured(2));
    }
    QCOMPARE(seen.size(), threadCount * perThread);
    QCOMPARE(echoed.count('\n'), threadCount * perThread);
}

// Two processes on one day's file: each line arrives whole and none is overwritten.
void tst_LogWriter::processesLeaveWholeLines()
{
    const int perProcess = 1500;
    QProcess first;
    QProcess second;
    for (QProcess *child : {&first, &second}) {
        child->setStandardErrorFile(QProcess::nullDevice());
        child->start(QStringLiteral(LOGWRITER_CHILD),
                     {QStringLiteral("burst"), child == &first ? QStringLiteral("A") : QStringLiteral("B"),
                      QString::number(perProcess)});
    }
    for (QProcess *child : {&first, &second}) {
        QVERIFY2(child->waitForFinished(120000), qPrintable(child->errorString()));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
    }

    const QList<QByteArray> lines = readFile(dayFile("2024-03-05")).split('\n');
    QCOMPARE(lines.size(), 2 * perProcess + 1);
    const QRegularExpression whole(QStringLiteral("^\\[2024-03-05 14:07:09\\] ([AB]-\\d+) -{400} $"));
    QSet<QString> seen;
    for (int n = 0; n < lines.size() - 1; ++n) {
        const QRegularExpressionMatch m = whole.match(QString::fromLatin1(lines.at(n)));
        QVERIFY2(m.hasMatch(), lines.at(n).left(80).constData());
        seen.insert(m.captured(1));
    }
    QCOMPARE(seen.size(), 2 * perProcess);
}

TARNWICK_TEST_MAIN(tst_LogWriter)

#include "tst_logwriter.moc"
