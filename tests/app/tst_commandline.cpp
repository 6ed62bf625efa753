#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

// The program's command line, run in the built executable with no display at all: what needs no
// window answers without one, and a call it does not know is refused with the usage.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void verifyKeepsItsCall_data();
    void verifyKeepsItsCall();
};

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(qEnvironmentVariable("TARNWICK_BIN_DIR") + QStringLiteral("/tarnwick"), arguments);
    Run r;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return r;
    }
    if (program.exitStatus() == QProcess::NormalExit)
        r.exitCode = program.exitCode();
    r.out = QString::fromUtf8(program.readAllStandardOutput());
    r.err = QString::fromUtf8(program.readAllStandardError());
    return r;
}

} // namespace

void tst_CommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a text standard output holds
    QTest::addColumn<QString>("err"); // a text standard error holds ("" for nothing at all)
    // Without a display the program would fail to start a window, so exit codes 0 and 2 show
    // that none was tried.
    QTest::newRow("--help") << QStringList {"--help"} << 0 << "--verify <测量记录表.csv>"
                            << "";
    QTest::newRow("-h") << QStringList {"-h"} << 0 << "--version"
                        << "";
    QTest::newRow("--version") << QStringList {"--version"} << 0 << "tarnwick 0.0.0.0\n"
                               << "";
    QTest::newRow("help after a toolkit option")
            << QStringList {"-style", "windows", "--help"} << 0 << "--help"
            << "";
    QTest::newRow("unknown option") << QStringList {"--no-such-option"} << 2 << ""
                                    << "Unknown option 'no-such-option'.";
    QTest::newRow("unknown single-dash word") << QStringList {"-nosuch"} << 2 << ""
                                              << "Unknown option 'nosuch'.";
    QTest::newRow("unknown after a toolkit option") << QStringList {"-style", "windows", "--nope"} << 2 << ""
                                                    << "Unknown option 'nope'.";
    QTest::newRow("a stray argument") << QStringList {"picture.jpg"} << 2 << ""
                                      << "多余的参数：picture.jpg";
    QTest::newRow("--verify later without its file")
            << QStringList {"-style", "windows", "--verify"} << 2 << ""
            << "Missing value after '--verify'.";
    QTest::newRow("--json without --stats") << QStringList {"--json"} << 2 << ""
                                            << "--json 只能与 --stats 一起使用";
    QTest::newRow("--stats with --verify") << QStringList {"--stats", "a.csv", "--verify", "b.csv"} << 2 << ""
                                           << "--stats 与 --verify 不能同时使用";
    QTest::newRow("--stats without its file") << QStringList {"--json", "--stats"} << 2 << ""
                                              << "Missing value after '--stats'.";
}

void tst_CommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run(arguments);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
    if (err.isEmpty()) {
        QCOMPARE(r.err, QString());
    } else {
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        // A refusal shows the usage with every option.
        QVERIFY2(r.err.contains(QStringLiteral("--verify <测量记录表.csv>")), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
}

void tst_CommandLine::verifyKeepsItsCall_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("sameAs"); // the call whose answer it gives; empty: the usage
    const QString table = QStringLiteral("@TABLE@");
    QTest::newRow("first, no file") << QStringList {"--verify"} << QStringList();
    QTest::newRow("first, two files") << QStringList {"--verify", table, table} << QStringList();
    QTest::newRow("after a toolkit option")
            << QStringList {"-style", "windows", "--verify", table} << QStringList {"--verify", table};
    QTest::newRow("with its file after =")
            << QStringList {"--verify=" + table} << QStringList {"--verify", table};
}

void tst_CommandLine::verifyKeepsItsCall()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, sameAs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A table with one row the check cannot take: it answers with its own line and code.
    const QString table = dir.filePath(QStringLiteral("measurements.csv"));
    QFile f(table);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("saved_at\r\nnot a row\r\n");
    f.close();
    arguments.replaceInStrings(QStringLiteral("@TABLE@"), table);
    sameAs.replaceInStrings(QStringLiteral("@TABLE@"), table);
    const Run r = run(arguments);
    if (sameAs.isEmpty()) {
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QStringLiteral("用法：tarnwick --verify 测量记录表.csv\n"));
        return;
    }
    const Run expected = run(sameAs);
    QVERIFY2(expected.exitCode > 0, qPrintable(expected.out));
    QCOMPARE(r.exitCode, expected.exitCode);
    QCOMPARE(r.out, expected.out);
}

TARNWICK_TEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
