/*
 * Starts the built program once or twice per data row and compares its exit code, standard output
 * and standard error with what the row expects. The data functions hold the cases, and the test
 * functions pass the arguments through run(), which returns the outcome as a Run. Code 0 goes with
 * an answer, 2 with a call refused as written, and 1 with a well-formed reopen whose row cannot be
 * used. Tests that need files build them in a fresh temporary folder for each row, so expected
 * paths are written as placeholders and filled in once that folder exists.
 */
#include "tests/support/TestSupport.h"
#include "tests/workspace/record/MeasurementTestSupport.h"
#include "workspace/record/MeasurementCsv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// The program's command line, run in the built executable with no display at all: what needs no
// window answers without one, and a call it does not know is refused with the usage.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test slot with its table by name: answers_data() fills the rows, then
    // answers() runs once per row. Renaming one without the other leaves the test without its
    // data.
    void answers_data();
    void answers();
    void verifyKeepsItsCall_data();
    void verifyKeepsItsCall();
    void reopenRefusals_data();
    void reopenRefusals();
    void language_data();
    void language();
};

namespace {

struct Run
{
    // No row expects -1, so a Run that was never filled in cannot pass for a real answer.
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QStringList &arguments, const QStringList &environment = QStringList())
{
    // Standard output arrives as bytes and is decoded here as UTF-8, which the Chinese texts need;
    // standard error is taken over as it comes.
    const TestSupport::ProgramRun p = TestSupport::runProgram(arguments, 30000, environment);
    return Run {p.exitCode, QString::fromUtf8(p.out), p.err};
}

} // namespace

void tst_CommandLine::answers_data()
{
    // The names and types here must match the QFETCH lines in answers(). Plain string literals
    // streamed into a row are stored as QString, read as UTF-8, so they fit the two text columns.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a text standard output holds
    QTest::addColumn<QString>("err"); // a text standard error holds ("" for nothing at all)
    // Without a display the program would fail to start a window, so exit codes 0 and 2 show
    // that none was tried. Qt's own refusals come in the program's language, from Qt's catalogue.
    QTest::newRow("--help") << QStringList {"--help"} << 0 << "--verify <测量记录表.csv>"
                            << "";
    QTest::newRow("--help names --reader") << QStringList {"--help"} << 0 << "--reader <名字>"
                                           << "";
    QTest::newRow("-h") << QStringList {"-h"} << 0 << "--version"
                        << "";
    // The line break belongs to the expected text, so nothing may follow the version number on its
    // line.
    QTest::newRow("--version") << QStringList {"--version"} << 0 << "tarnwick 0.0.0.0\n"
                               << "";
    // The toolkit option takes "windows" as its value. If that word were left over, it would be
    // refused as a stray argument, as picture.jpg is below, and the help would not appear.
    QTest::newRow("help after a toolkit option")
            << QStringList {"-style", "windows", "--help"} << 0 << "--help"
            << "";
    QTest::newRow("unknown option") << QStringList {"--no-such-option"} << 2 << ""
                                    << "未知选项“no-such-option”。";
    // A single dash followed by several letters is read as one long name, not as a run of
    // one-letter options, so the message names the whole word.
    QTest::newRow("unknown single-dash word") << QStringList {"-nosuch"} << 2 << ""
                                              << "未知选项“nosuch”。";
    QTest::newRow("unknown after a toolkit option") << QStringList {"-style", "windows", "--nope"} << 2 << ""
                                                    << "未知选项“nope”。";
    QTest::newRow("a stray argument") << QStringList {"picture.jpg"} << 2 << ""
                                      << "多余的参数：picture.jpg";
    // The place of --verify matters. As the first argument without a file it gets its own short
    // usage on standard output, as verifyKeepsItsCall() checks; after another option it is refused
    // like the rest, on standard error.
    QTest::newRow("--verify later without its file")
            << QStringList {"-style", "windows", "--verify"} << 2 << ""
            << "Missing value after '--verify'.";
    QTest::newRow("--json without --stats") << QStringList {"--json"} << 2 << ""
                                            << "--json 只能与 --stats 一起使用";
    QTest::newRow("--stats with --verify") << QStringList {"--stats", "a.csv", "--verify", "b.csv"} << 2 << ""
                                           << "--stats 与 --verify 不能同时使用";
    QTest::newRow("--stats without its file") << QStringList {"--json", "--stats"} << 2 << ""
                                              << "Missing value after '--stats'.";
    QTest::newRow("--reopen without --row") << QStringList {"--reopen", "t.csv"} << 2 << ""
                                            << "--reopen 需要 --row 指明要重新打开的行";
    QTest::newRow("--row without --reopen") << QStringList {"--row", "2"} << 2 << ""
                                            << "--row 只能与 --reopen 一起使用";
    QTest::newRow("--blind alone") << QStringList {"--blind"} << 2 << ""
                                   << "--blind 只能与 --reopen 一起使用";
    // The value is one space, not an empty string: blank text has to count as empty too.
    QTest::newRow("--row empty") << QStringList {"--reopen", "t.csv", "--row", " "} << 2 << ""
                                 << "--row 不能为空";
    // A repeated --row is refused; neither the first nor the last value wins silently.
    QTest::newRow("two rows") << QStringList {"--reopen", "t.csv", "--row", "2", "--row", "3"} << 2 << ""
                              << "--row 只能给一次";
    QTest::newRow("--reader empty") << QStringList {"--reader", " "} << 2 << ""
                                    << "--reader 不能为空";
    QTest::newRow("--reader without its name") << QStringList {"--reader"} << 2 << ""
                                               << "Missing value after '--reader'.";
    // All the options here are complete on their own, so the only thing left to refuse is the
    // combination.
    QTest::newRow("--reopen with --verify")
            << QStringList {"-style", "windows", "--reopen", "t.csv", "--row", "2", "--verify", "t.csv"} << 2
            << ""
            << "--reopen 与 --verify 不能同时使用";
    QTest::newRow("--lang neither zh nor en") << QStringList {"--lang", "fr"} << 2 << ""
                                              << "--lang 只能是 zh 或 en：“fr”";
    QTest::newRow("--reopen with --stats")
            << QStringList {"--reopen", "t.csv", "--row", "2", "--stats", "t.csv"} << 2 << ""
            << "--reopen 与 --stats 不能同时使用";
}

// The help speaks the language the window would: --lang, else the system's messages locale.
void tst_CommandLine::language_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("english");

    const QStringList help {QStringLiteral("--help")};
    // An empty variable counts as unset, and LC_ALL and LC_MESSAGES outrank LANG. Clearing them
    // lets LANG decide, whatever the machine running the test has set.
    const QStringList enGB {"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=en_GB.UTF-8"};
    // LC_ALL outranks LC_MESSAGES and LANG, so those need no clearing here. LANGUAGE is a separate
    // list of preferred languages and is emptied so that it cannot interfere.
    const QStringList enUS {"LC_ALL=en_US.UTF-8", "LANGUAGE="};
    QTest::newRow("--lang en") << QStringList {"--lang", "en", "--help"} << QStringList() << true;
    QTest::newRow("British English locale") << help << enGB << true;
    QTest::newRow("American English locale") << help << enUS << true;
    // The environment asks for English and the option for Chinese, so this row passes only if the
    // option wins.
    QTest::newRow("--lang zh over an English locale")
            << QStringList {"--lang", "zh", "--help"} << enUS << false;
    QTest::newRow("POSIX locale: Chinese")
            << help << QStringList {"LC_ALL=POSIX", "LANGUAGE=", "LANG="} << false;
    QTest::newRow("no locale at all: Chinese")
            << help << QStringList {"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG="} << false;
    QTest::newRow("Chinese locale") << help << QStringList {"LC_ALL=zh_CN.UTF-8", "LANGUAGE="} << false;
}

void tst_CommandLine::language()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, english);
    const Run r = run(arguments, environment);
    QCOMPARE(r.exitCode, 0);
    // Covers CJK punctuation, kana and ideographs in the first range and full-width forms in the
    // second. One full-width colon left in the English help is therefore enough to fail it.
    static const QRegularExpression han(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    if (english) {
        QVERIFY2(r.out.contains(QStringLiteral("Show these options")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("--verify <measurements.csv>")), qPrintable(r.out));
        QVERIFY2(!r.out.contains(han), qPrintable(r.out));
    } else {
        // Only the presence of Chinese is checked here, since the Chinese help also holds Latin
        // letters in its option names.
        QVERIFY2(r.out.contains(QStringLiteral("显示这些选项")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("--verify <测量记录表.csv>")), qPrintable(r.out));
    }
}

void tst_CommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // No environment is given, yet the refusals are expected in Chinese, so these rows rely on the
    // program coming up in Chinese in the test's own surroundings.
    const Run r = run(arguments);
    QCOMPARE(r.exitCode, exitCode);
    // Every string contains the empty one, so this line tests nothing for a refusal; the exact
    // comparison at the end of the else branch covers that case.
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
    // Stands for the table's path, which is not known until the test function has made its folder.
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
    // The second line has no valid fields, so the check must report a problem and its answer
    // differs from that for a good table.
    f.write("saved_at\r\nnot a row\r\n");
    f.close();
    // Replaces within each string, so the form with the file after = is filled in as well as the
    // argument that is the placeholder alone.
    arguments.replaceInStrings(QStringLiteral("@TABLE@"), table);
    sameAs.replaceInStrings(QStringLiteral("@TABLE@"), table);
    const Run r = run(arguments);
    if (sameAs.isEmpty()) {
        QCOMPARE(r.exitCode, 2);
        // This usage goes to standard output and is compared whole, unlike the refusals in
        // answers(), which leave standard output empty.
        QCOMPARE(r.out, QStringLiteral("用法：tarnwick --verify 测量记录表.csv\n"));
        return;
    }
    const Run expected = run(sameAs);
    // Makes sure the reference call really reports the bad row; otherwise two runs that both
    // accepted the table would compare equal and prove nothing.
    QVERIFY2(expected.exitCode > 0, qPrintable(expected.out));
    QCOMPARE(r.exitCode, expected.exitCode);
    QCOMPARE(r.out, expected.out);
}

// A row that cannot be reopened is refused with its reason and code 1, before any window (there is
// no display to open one on).
void tst_CommandLine::reopenRefusals_data()
{
    QTest::addColumn<QString>("table"); // under the test folder
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such table") << "none.csv"
                                   << "2"
                                   << "找不到测量记录表 @DIR@/none.csv";
    QTest::newRow("not a measurement table") << "other.csv"
                                             << "2"
                                             << "@DIR@/other.csv 不是测量记录表：第1行不是测量记录表的表头";
    QTest::newRow("unknown row_id")
            << "measurements.csv"
            << "0b7c2f4e-5d1a-4c3b-9e8f-7a6b5c4d3e2f"
            << "测量记录表 @DIR@/measurements.csv 中没有“0b7c2f4e-5d1a-4c3b-9e8f-7a6b5c4d3e2f”这一行";
    // Rows are counted from the header, which is 1, so the first measurement is row 2 and 1 names
    // no measurement.
    QTest::newRow("the header's number") << "measurements.csv"
                                         << "1"
                                         << "中没有“1”这一行";
    QTest::newRow("a torn row") << "measurements.csv"
                                << "5"
                                << "第5行无法重新打开：该行已损坏（行末没有换行";
    QTest::newRow("a picture missing and not found") << "measurements.csv"
                                                     << "3"
                                                     << "第3行无法重新打开：找不到第2张影像 @DIR@/gone.jpg";
    QTest::newRow("a picture changed") << "measurements.csv"
                                       << "4"
                                       << "第4行无法重新打开：第1张影像 @DIR@/片子 1.jpg 已被改动";
}

void tst_CommandLine::reopenRefusals()
{
    QFETCH(QString, table);
    QFETCH(QString, row);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList pictures;
    for (int n = 1; n <= 3; ++n) {
        pictures << dir.filePath(QStringLiteral("片子 %1.jpg").arg(n));
        QVERIFY(TestSupport::writeJpeg(pictures.last(), 120, 80, 85, quint32(n)));
    }
    MeasurementRecord good = MeasurementTest::consistentRecord();
    for (int n = 0; n < 3; ++n) {
        good.pictures[n]->file = pictures.at(n);
        // The digest comes from the file just written, so the good record matches its pictures and
        // any refusal is due to the changes made below.
        good.pictures[n]->sha256 = MeasurementTest::sha256Of(pictures.at(n));
    }
    MeasurementRecord missing = good;
    // Index 1 is the second picture, which is why the expected message speaks of picture 2.
    missing.pictures[1]->file = dir.filePath(QStringLiteral("gone.jpg"));
    // A digest none of the three pictures has, so neither the name nor the content leads to a
    // file.
    missing.pictures[1]->sha256 = QString(64, QLatin1Char('e'));
    const QString measurements = dir.filePath(QStringLiteral("measurements.csv"));
    QString error;
    // Row 2 reopens; row 3 names a picture that is nowhere; row 4 one that changed after row 2;
    // row 5 is torn.
    QVERIFY2(MeasurementCsv::append(good, &error, measurements), qPrintable(error));
    QVERIFY2(MeasurementCsv::append(missing, &error, measurements), qPrintable(error));
    MeasurementRecord changed = good;
    // The file stays as it is and the recorded digest is altered instead; to the program this
    // looks the same as a picture edited after saving.
    changed.pictures[0]->sha256 = QString(64, QLatin1Char('c'));
    QVERIFY2(MeasurementCsv::append(changed, &error, measurements), qPrintable(error));
    // The same record as row 2, so nothing but the cut below can be the reason row 5 is refused.
    QVERIFY2(MeasurementCsv::append(good, &error, measurements), qPrintable(error));
    QFile file(measurements);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Cuts into the end of the last row and takes its line break away, which is the damage the
    // expected message names. The earlier rows stay whole.
    QVERIFY(file.resize(file.size() - 4));
    file.close();
    QFile other(dir.filePath(QStringLiteral("other.csv")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("name,age\r\nA,3\r\n");
    other.close();

    // Read after the cut, so the comparison at the end shows that a refused reopen leaves even a
    // damaged table byte for byte as it was.
    const QByteArray before = MeasurementTest::readAll(measurements);
    const Run r = run({QStringLiteral("--reopen"), dir.filePath(table), QStringLiteral("--row"), row});
    // Code 1, not 2: the call itself is well formed and it is the row that cannot be used.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString());
    reason.replace(QStringLiteral("@DIR@"), QDir::toNativeSeparators(dir.path()));
    QVERIFY2(r.err.startsWith(QStringLiteral("无法重新打开测量：")), qPrintable(r.err));
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QCOMPARE(MeasurementTest::readAll(measurements), before);
}

// The test class is declared in this source file, so its moc output has to be included here, after
// the class, for the slots to be found.
TARNWICK_TEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
