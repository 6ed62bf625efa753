// The PACS verbs of the command line, run as a fresh program against a real Orthanc on 127.0.0.1.
#include "tests/support/DicomTestFile.h"
#include "tests/support/OrthancServer.h"
#include "workspace/pacs/PacsClient.h"
#include "workspace/pacs/PacsOutbox.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One row is a study of one series with one image. The name and the description are UTF-8, because
// one name is Chinese; the other fields are plain Latin-1.
struct Study
{
    const char *study;
    const char *instance;
    const char *patientId;
    const char *patientName;
    const char *date;
    const char *description;
};

// The rows are chosen so that the searches in verbs_data() can tell them apart. Two names begin
// with DOE^J and one does not, one date lies in 2023 and two in 2024, and the descriptions hold a
// comma and quotation marks to exercise the quoting of the printed lines. Changing a row here
// means changing the expected lines there.
const Study kStudies[] = {
        {"1.2.826.0.1.3680043.10.9101.1", "1.2.826.0.1.3680043.10.9101.1.1.1", "Q100", "DOE^JOHN", "20240105",
         "Knee, left"},
        {"1.2.826.0.1.3680043.10.9101.2", "1.2.826.0.1.3680043.10.9101.2.1.1", "Q200", "DOE^JANE", "20240310",
         "Hip"},
        {"1.2.826.0.1.3680043.10.9101.3", "1.2.826.0.1.3680043.10.9101.3.1.1", "Q300", "张^伟", "20231120",
         "Spine \"AP\""},
};

// The series UID is made by adding ".1" to the study UID, so an instance UID in the table goes one
// level deeper: study 9101.1 gives series 9101.1.1 and image 9101.1.1.1. Names and descriptions
// are read as UTF-8, or the Chinese name would be garbled before it reached the server.
bool writeStudy(const Study &s, const QString &path)
{
    DicomTestFile file(32, 32);
    file.attributes = {{QStringLiteral("StudyInstanceUID"), QLatin1String(s.study)},
                       {QStringLiteral("SeriesInstanceUID"), QLatin1String(s.study) + QStringLiteral(".1")},
                       {QStringLiteral("SOPInstanceUID"), QLatin1String(s.instance)},
                       {QStringLiteral("PatientID"), QLatin1String(s.patientId)},
                       {QStringLiteral("PatientName"), QString::fromUtf8(s.patientName)},
                       {QStringLiteral("StudyDate"), QLatin1String(s.date)},
                       {QStringLiteral("StudyDescription"), QString::fromUtf8(s.description)}};
    QString why;
    if (!file.write(path, &why))
        qWarning("%s", qPrintable(why));
    return why.isEmpty();
}

struct Run
{
    // Stays -1 when the program did not end normally. The tests expect 0, 1 or 2, so a hang or a
    // crash cannot pass for an expected failure.
    int code = -1;
    QString out;
    QString err;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and the tests lean on it: the row without
// a PACS in verbs() needs that no settings have been saved yet, and noPatientInLogOrErrors() must
// come last to see what the others left behind.
class TestPacsCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verbs_data();
    void verbs();
    void settingsKeptForTheProgram();
    void getIntoFolder();
    void sendOutbox();
    void noPatientInLogOrErrors();

private:
    Run run(const QStringList &arguments);
    // Built afresh on each call, so sendOutbox() uses whatever port the server reports after its
    // restart.
    QString address() const { return QStringLiteral("ORTHANC@127.0.0.1:%1").arg(m_server.port()); }

    OrthancServer m_server;
    QTemporaryDir m_home; // the program's copy (with its config/ beside it) and its settings folder
    QString m_program;
    QString m_errors; // everything the program said on standard error
};

// Runs the program once and waits for its end. Both environment variables point into the temporary
// folder, so the settings of the person running the tests are neither read nor changed. The error
// text is also added to m_errors for the last test.
Run TestPacsCommandLine::run(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("settings")));
    env.insert(QStringLiteral("HOME"), m_home.path());
    program.setProcessEnvironment(env);
    program.start(m_program, arguments);
    Run r;
    // False also when the program could not be started. The exit status is asked as well, because
    // the exit code means nothing after a crash. A program still running after 60 seconds is
    // killed when the QProcess goes out of scope.
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = program.exitCode();
    r.out = QString::fromUtf8(program.readAllStandardOutput());
    r.err = QString::fromUtf8(program.readAllStandardError());
    m_errors += r.err;
    return r;
}

// Fills the server through PacsClient directly, so the searches have known contents that don't
// depend on the verbs under test. A failure here makes Qt Test skip the other tests.
void TestPacsCommandLine::initTestCase()
{
    QVERIFY(m_home.isValid());
    QString why;
    QVERIFY2(m_server.start(&why), qPrintable(why));
    QStringList paths;
    for (const Study &s : kStudies) {
        paths << m_home.filePath(QLatin1String(s.instance) + QStringLiteral(".dcm"));
        QVERIFY(writeStudy(s, paths.last()));
    }
    const PacsOutcome stored = PacsClient(m_server.settings()).store(paths);
    QVERIFY2(stored.ok(), qPrintable(stored.reason));
    // A copy of the program, so that the config/ beside it is this test's own.
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("bin")));
    m_program = m_home.filePath(QStringLiteral("bin/tarnwick"));
    // QFile::copy keeps the permissions, so the copy can be executed, and it refuses to overwrite,
    // which doesn't matter in a new folder.
    QVERIFY(QFile::copy(qEnvironmentVariable("TARNWICK_BIN_DIR") + QStringLiteral("/tarnwick"), m_program));
}

// The exit codes follow one scheme: 0 for a request that was carried out, even if it found
// nothing, 1 when the server turns it down, and 2 when the command line itself can't be used.
// Texts between @ signs are markers which verbs() replaces or treats specially.
void TestPacsCommandLine::verbs_data()
{
    QTest::addColumn<QStringList>("arguments"); // @PACS@ stands for the server's address
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out"); // the whole of standard output, when code is 0
    QTest::addColumn<QString>("err"); // a part of standard error

    // The comma inside the description forces quotation marks around that field; the other fields
    // go without.
    const QString john
            = QStringLiteral("1.2.826.0.1.3680043.10.9101.1,20240105,Q100,DOE^JOHN,\"Knee, left\",1\n");
    const QString jane = QStringLiteral("1.2.826.0.1.3680043.10.9101.2,20240310,Q200,DOE^JANE,Hip,1\n");
    // A quotation mark inside a field is doubled and the field is quoted as a whole, so Spine "AP"
    // becomes "Spine ""AP""".
    const QString wei
            = QStringLiteral("1.2.826.0.1.3680043.10.9101.3,20231120,Q300,张^伟,\"Spine \"\"AP\"\"\",1\n");

    QTest::newRow("echo") << QStringList {"--pacs-echo", "--pacs", "@PACS@"} << 0 << "@ECHO@"
                          << "";
    QTest::newRow("echo with an unknown own AE title")
            << QStringList {"--pacs-echo", "--pacs", "@PACS@", "--aet", "STRANGER"} << 1 << ""
            << "Calling AE Title Not Recognized";
    QTest::newRow("find by patient ID")
            << QStringList {"--pacs-find", "--pacs", "@PACS@", "--patient-id", "Q200"} << 0 << jane << "";
    // Two studies match and the server may give them in either order, hence the marker. The
    // expected lines must themselves be in sorted order: john's UID ends in .1, jane's in .2.
    QTest::newRow("find by name pattern")
            << QStringList {"--pacs-find", "--pacs", "@PACS@", "--name", "DOE^J*"} << 0
            << "@SORTED@" + john + jane << "";
    QTest::newRow("find by date range")
            << QStringList {"--pacs-find", "--pacs", "@PACS@", "--date", "20231101-20231231"} << 0 << wei
            << "";
    // The range has no end. Of the three dates, 20240310 alone is not before 20240301.
    QTest::newRow("find from a date on")
            << QStringList {"--pacs-find", "--pacs", "@PACS@", "--date", "20240301-"} << 0 << jane << "";
    QTest::newRow("find one day") << QStringList {"--pacs-find", "--pacs", "@PACS@", "--date", "20240105"}
                                  << 0 << john << "";
    QTest::newRow("find nothing") << QStringList {"--pacs-find", "--pacs", "@PACS@", "--patient-id", "NONE"}
                                  << 0 << ""
                                  << "";
    // The hyphen makes this look like a range, but neither 2024 nor 03 is a full date. The message
    // must name the expected form.
    QTest::newRow("a date that is none")
            << QStringList {"--pacs-find", "--pacs", "@PACS@", "--date", "2024-03"} << 2 << ""
            << "yyyyMMdd";
    // Works only while the settings folder holds no connection, so it has to run before
    // settingsKeptForTheProgram().
    QTest::newRow("no PACS set") << QStringList {"--pacs-echo"} << 2 << ""
                                 << "未设置PACS";
    QTest::newRow("a PACS address that is none")
            << QStringList {"--pacs-echo", "--pacs", "ORTHANC@127.0.0.1"} << 2 << ""
            << "AE名称@地址:端口";
    QTest::newRow("two verbs at once")
            << QStringList {"--pacs-echo", "--pacs-send", "--pacs", "@PACS@"} << 2 << ""
            << "一次只能用一个";
    QTest::newRow("get without a folder")
            << QStringList {"--pacs-get", "1.2.3", "--pacs", "@PACS@"} << 2 << ""
            << "文件夹";
    QTest::newRow("a stray argument") << QStringList {"--pacs-echo", "--pacs", "@PACS@", "extra"} << 2 << ""
                                      << "extra";
}

void TestPacsCommandLine::verbs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    arguments.replaceInStrings(QStringLiteral("@PACS@"), address());
    const Run r = run(arguments);
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("%1: %2").arg(r.code).arg(r.err)));
    // An empty text is contained in any string, so rows with an empty err don't check standard
    // error.
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // A failing row must say something on standard error; its standard output is not compared.
    if (code != 0) {
        QVERIFY(!r.err.trimmed().isEmpty());
        return;
    }
    if (out == QLatin1String("@ECHO@")) {
        QVERIFY2(r.out.contains(address()), qPrintable(r.out));
    } else if (out.startsWith(QLatin1String("@SORTED@"))) {
        // Dropping empty parts removes the one after the last line break, which would otherwise
        // sort to the front. The break is put back for the comparison, and mid(8) cuts the eight
        // characters of @SORTED@ off the expected text.
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.sort();
        QCOMPARE(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), out.mid(8));
    } else {
        QCOMPARE(r.out, out);
    }
}

void TestPacsCommandLine::settingsKeptForTheProgram()
{
    // The connection from the program's settings when the line names none.
    {
        // Lies under the folder that run() passes as XDG_CONFIG_HOME. The block around it ends the
        // life of the QSettings, which writes the file out before the program starts and reads it.
        QSettings settings(m_home.filePath(QStringLiteral("settings/Velmaris/tarnwick.ini")),
                           QSettings::IniFormat);
        PacsSettings s = m_server.settings();
        s.save(settings);
    }
    Run r = run({QStringLiteral("--pacs-echo")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(address()), qPrintable(r.out));
    // --aet for one run overrides it and is not kept.
    r = run({QStringLiteral("--pacs-echo"), QStringLiteral("--aet"), QStringLiteral("STRANGER")});
    QCOMPARE(r.code, 1);
    // Succeeds only if the refused AE title of the run before was not written into the settings.
    r = run({QStringLiteral("--pacs-echo")});
    QCOMPARE(r.code, 0);
    QFile::remove(m_home.filePath(QStringLiteral("settings/Velmaris/tarnwick.ini")));
}

void TestPacsCommandLine::getIntoFolder()
{
    const QString folder = m_home.filePath(QStringLiteral("got"));
    const Run r = run({QStringLiteral("--pacs-get"), QLatin1String(kStudies[0].study), folder,
                       QStringLiteral("--pacs"), address()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString file
            = folder + QLatin1Char('/') + QLatin1String(kStudies[0].instance) + QStringLiteral(".dcm");
    QCOMPARE(r.out, QDir::toNativeSeparators(file) + QLatin1Char('\n'));
    // Hidden files are listed too, so a leftover temporary file beside the image would fail the
    // test.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(file).fileName()});

    // A well-formed UID the server doesn't hold is a failure with code 1, unlike a search that
    // finds nothing, and the message has to name the server.
    const Run missing = run({QStringLiteral("--pacs-get"), QStringLiteral("1.2.3.404"), folder,
                             QStringLiteral("--pacs"), address()});
    QCOMPARE(missing.code, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("ORTHANC@127.0.0.1")), qPrintable(missing.err));
}

// Test and program share one outbox folder, the one beside the program's copy. The file must
// survive a failed sending and leave the outbox after a successful one.
void TestPacsCommandLine::sendOutbox()
{
    PacsOutbox outbox(m_home.filePath(QStringLiteral("bin/config/outbox")));
    const Study report {"1.2.826.0.1.3680043.10.9101.7",
                        "1.2.826.0.1.3680043.10.9101.7.1.1",
                        "Q700",
                        "SENT^LATER",
                        "20250102",
                        "Result"};
    const QString path = m_home.filePath(QStringLiteral("report.dcm"));
    QVERIFY(writeStudy(report, path));
    QVERIFY(!outbox.put(path, QStringLiteral("PACS未回答")).isEmpty());

    m_server.stop();
    Run r = run({QStringLiteral("--pacs-send"), QStringLiteral("--pacs"), address()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("1个留在发件箱")), qPrintable(r.err));
    // Counted from this process, after the other one has ended: the failed sending must not have
    // dropped the file.
    QCOMPARE(outbox.waiting().size(), 1);

    QString why;
    QVERIFY2(m_server.start(&why), qPrintable(why));
    r = run({QStringLiteral("--pacs-send"), QStringLiteral("--pacs"), address()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("已发送1个文件")), qPrintable(r.out));
    QVERIFY(outbox.waiting().isEmpty());
    // Asks the server itself, since an empty outbox alone would not prove that the study arrived.
    r = run({QStringLiteral("--pacs-find"), QStringLiteral("--pacs"), address(),
             QStringLiteral("--patient-id"), QStringLiteral("Q700")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(QLatin1String(report.study)), qPrintable(r.out));
}

// Without any error text the first check fails, because the search for names would then pass
// without having looked at anything.
void TestPacsCommandLine::noPatientInLogOrErrors()
{
    // Whatever went wrong above was said without a patient's name or ID, and no log line holds one.
    QVERIFY(!m_errors.isEmpty());
    QString logs;
    QDirIterator it(m_home.filePath(QStringLiteral("bin/config")), {QStringLiteral("*_log.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        logs += QString::fromLocal8Bit(f.readAll());
    }
    for (const Study &s : kStudies) {
        for (const QString &what :
             QStringList {QString::fromUtf8(s.patientName), QLatin1String(s.patientId)}) {
            QVERIFY2(!m_errors.contains(what), qPrintable(what));
            QVERIFY2(!logs.contains(what), qPrintable(what));
        }
    }
}

// Needs no display: the test itself has no windows, and the program runs as a separate process.
QTEST_GUILESS_MAIN(TestPacsCommandLine)
#include "tst_pacscommandline.moc"
