/*
 * Runs the built program on its own Xvfb display and checks that its main window appears and that
 * a click on its close button ends it normally with exit code 0. The server is started before the
 * tests, and its display number is passed on through DISPLAY to the program and to the xdotool
 * calls that find, measure and click the window. A separate test needs no window and checks that a
 * file with a Chinese path can be created, listed and found again.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

// Starts the real executable on a private X server, as a user starts it, and closes it with its
// own close button.
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsWindowAndExitsCleanly();
    void nonAsciiPathReachesFile();

private:
    QString run(const QString &program, const QStringList &args, int timeoutMs = 20000);
    QProcess m_xvfb;
    QString m_display;
};

void tst_Startup::initTestCase()
{
    // -displayfd picks a free display and prints its number, so parallel tests never collide.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1600x900x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QVERIFY2(m_xvfb.waitForStarted(), "Xvfb is not installed");
    // The number arrives through standard output once the server is up, so this wait also keeps
    // the tests from connecting too early.
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 10000);
    m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine()).trimmed();
}

void tst_Startup::cleanupTestCase()
{
    m_xvfb.terminate();
    m_xvfb.waitForFinished();
}

// Returns what the program printed, or an empty string when it cannot start or runs past the
// timeout. The exit code is not looked at, so callers must judge by the output.
QString tst_Startup::run(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs))
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

void tst_Startup::showsWindowAndExitsCleanly()
{
    const QString exe = qEnvironmentVariable("TARNWICK_BIN_DIR") + QStringLiteral("/tarnwick");
    QVERIFY2(QFileInfo(exe).isExecutable(), qPrintable(exe));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(exe, {QStringLiteral("-style"), QStringLiteral("windows")});
    QVERIFY(app.waitForStarted());

    // With --sync xdotool waits for a matching visible window, so the timeout in run() is what
    // bounds a start that never shows one. Several matches come one per line and the first is
    // used.
    const QString window
            = run(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QStringLiteral("^Velmaris$")})
                      .section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(!window.isEmpty(), "the main window did not appear");

    QMap<QString, int> geometry;
    const QString shell = run(QStringLiteral("xdotool"),
                              {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    // The --shell form prints KEY=value lines. A missing key later reads as 0, so failed output is
    // caught by the width check.
    for (const QString &line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        geometry[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1).toInt();
    QVERIFY(geometry.value(QStringLiteral("WIDTH")) > 100);

    // The close button is the last item of the 38-pixel title strip, flush with the right edge.
    const int x = geometry.value(QStringLiteral("X")) + geometry.value(QStringLiteral("WIDTH")) - 6;
    const int y = geometry.value(QStringLiteral("Y")) + 19;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
         QStringLiteral("1")});
    QVERIFY2(app.waitForFinished(20000), "the program did not end after its close button");
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

void tst_Startup::nonAsciiPathReachesFile()
{
    // File names go through the system's codec unchanged, so Chinese folders and files work.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("医学影像 资料"));
    QVERIFY(QDir().mkpath(folder));
    const QString name = QStringLiteral("用户使用说明书.pdf");
    QFile f(folder + QLatin1Char('/') + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write("%PDF-"), qint64(5));
    f.close();
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {name});
    // Encodes the name to bytes and decodes it again; the file is found only if both directions
    // agree on every character.
    QVERIFY(QFile::exists(QString::fromLocal8Bit(QFile::encodeName(f.fileName()))));
}

TARNWICK_TEST_MAIN(tst_Startup)
#include "tst_startup.moc"
