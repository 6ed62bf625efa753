// tarnwick_stats_bench: the cost of `tarnwick --stats` on a generated table, each run a fresh
// program as the user starts it, with --verify on the same table beside it (the rows' check is
// the same, so the ratio shows what the statistics add). Prints a Markdown table of medians.
//   tarnwick_stats_bench [--rows N] [--cases N] [--pictures WxH] [--runs R] [--keep FOLDER]
// With --pictures the rows name JPEG files of that size that exist, so the check hashes each once.

#include "bench/BenchProcess.h"
#include "bench/BenchTable.h"
#include "bench/Samples.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/stats/StatsTestSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

// Works in three stages: it writes the table and its pictures once, times the three command lines
// as child processes, and prints the medians. The readings come from a fixed seed and a fixed
// start time, so two runs with the same options measure the same values. It returns 1 as soon as a
// file cannot be written or a call fails, and then prints no table. A missed limit does not change
// the exit code.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rows"), QStringLiteral("Rows of the table."), QStringLiteral("n"),
                      QStringLiteral("10000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Fresh runs of each call."), QStringLiteral("n"),
                      QStringLiteral("7")});
    parser.addOption({QStringLiteral("cases"), QStringLiteral("Cases (three pictures each)."),
                      QStringLiteral("n"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("pictures"), QStringLiteral("Write each case's pictures, of this size."),
                      QStringLiteral("WxH")});
    parser.addOption({QStringLiteral("keep"), QStringLiteral("Write the table into this folder and keep it."),
                      QStringLiteral("folder")});
    parser.process(app);
    const int rows = parser.value(QStringLiteral("rows")).toInt();
    const int runs = parser.value(QStringLiteral("runs")).toInt();

    // Removes its folder when main returns, so the table and pictures vanish with it unless --keep
    // names another place for them.
    QTemporaryDir temporary;
    const QString folder
            = parser.isSet(QStringLiteral("keep")) ? parser.value(QStringLiteral("keep")) : temporary.path();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("stats-bench.csv"));

    // 4 readers, 100 cases, every reader reading every case again and again, round after round.
    const int readers = 4;
    const int cases = parser.value(QStringLiteral("cases")).toInt();
    // Each case's three pictures, when they are to exist: file and hash.
    QVector<QPair<QString, QString>> pictures;
    qint64 pictureBytes = 0;
    if (parser.isSet(QStringLiteral("pictures"))) {
        const QStringList size = parser.value(QStringLiteral("pictures")).split(QLatin1Char('x'));
        // i counts pictures, not cases: with 100 cases the files are case0.jpg to case299.jpg, and
        // case c owns the numbers 3c to 3c + 2.
        for (int i = 0; i < cases * 3; ++i) {
            const QString file = QDir(folder).filePath(QStringLiteral("case%1.jpg").arg(i));
            // A size that does not split into exactly two parts at the x ends here too, before
            // anything is written, and gets the same message as a failed write.
            if (size.size() != 2
                || !TestSupport::writeJpeg(file, size.at(0).toInt(), size.at(1).toInt(), 90,
                                           quint32(i + 1))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            // Hashed from the file as written, so the hash put into the rows matches what the
            // timed check finds on disk.
            pictures << qMakePair(file, MeasurementTest::sha256Of(file));
            pictureBytes += QFileInfo(file).size();
        }
    }
    QRandomGenerator random(26);
    // A fixed offset of one hour from UTC keeps the time stamps independent of the machine's time
    // zone.
    const QDateTime start(QDate(2024, 1, 8), QTime(8, 0), Qt::OffsetFromUTC, 3600);
    QList<MeasurementRecord> records;
    for (int i = 0; i < rows; ++i) {
        // The case changes fastest, then the reader. With 100 cases, row 99 is reader 0 on case
        // 99, row 100 is reader 1 on case 0, and row 400 is back at reader 0 on case 0.
        const int caseNumber = i % cases;
        const int reader = (i / cases) % readers;
        // Spreads the cases evenly from 20 to just under 55: case 50 of 100 gets 20 + 35 * 0.5 =
        // 37.5.
        const double truth = 20 + 35 * double(caseNumber) / cases;
        // Each reader is off by a constant 0 to 3 points, and the noise adds -3 to just under 3.
        // Reader 2 on case 50 lands between 36.5 and 42.5, passed on below as 0.365 to 0.425.
        const double points = truth + reader + 6 * (random.generateDouble() - 0.5);
        MeasurementRecord r = StatsTest::reading(QStringLiteral("reader%1").arg(reader + 1), caseNumber,
                                                 points / 100, start.addSecs(60 * i));
        // Rows of one case share its three files: case 7 takes entries 21, 22 and 23. Without
        // --pictures the list is empty and the loop does not run.
        for (int n = 0; n < 3 && !pictures.isEmpty(); ++n) {
            r.pictures[size_t(n)]->file = pictures.at(caseNumber * 3 + n).first;
            r.pictures[size_t(n)]->sha256 = pictures.at(caseNumber * 3 + n).second;
        }
        records << r;
    }
    if (!StatsTest::writeTable(path, records)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    // The order is relied on below: index 2 must stay --verify, because the exit code test and the
    // ratio column both pick it by position.
    const struct
    {
        const char *name;
        QStringList args;
    } calls[] = {
            {"--stats --json", {QStringLiteral("--stats"), path, QStringLiteral("--json")}},
            {"--stats", {QStringLiteral("--stats"), path}},
            {"--verify", {QStringLiteral("--verify"), path}},
    };
    std::vector<Samples> times(3);
    // Interleaved, so that the machine's load falls on every call alike.
    for (int run = 0; run < runs; ++run) {
        for (size_t c = 0; c < 3; ++c) {
            const BenchProcess::ChildResult r = BenchProcess::run(program, calls[c].args, env);
            // --verify may end with a non-zero code and still count as a timing; it only has to
            // finish. The two --stats calls must also return 0.
            if (!r.finished || (c < 2 && r.exitCode != 0)) {
                std::fprintf(stderr, "%s failed: %s\n", calls[c].name, r.err.constData());
                return 1;
            }
            times[c].add(r.wallMs);
        }
    }

    QTextStream out(stdout);
    BenchTable t(QStringLiteral(
                         "--stats on %1 rows (%2 readers, %3 cases; %4 MiB; %5), fresh program per run (ms)")
                         .arg(rows)
                         .arg(readers)
                         .arg(cases)
                         .arg(QFileInfo(path).size() / (1024.0 * 1024.0), 0, 'f', 1)
                         .arg(pictures.isEmpty() ? QStringLiteral("no picture files")
                                                 : QStringLiteral("%1 picture files of %2, %3 MiB")
                                                           .arg(pictures.size())
                                                           .arg(parser.value(QStringLiteral("pictures")))
                                                           .arg(pictureBytes / (1024.0 * 1024.0), 0, 'f', 0)),
                 {QStringLiteral("call"), QStringLiteral("median [min-max]"), QStringLiteral("<= 1000 ms"),
                  QStringLiteral("x --verify")});
    for (size_t c = 0; c < 3; ++c) {
        // The limit is judged on the median, not the slowest run. The last column divides by the
        // --verify median, so that call's own row reads 1.00.
        t.addRow({QString::fromLatin1(calls[c].name), times[c].summary(0),
                  times[c].median() <= 1000 ? QStringLiteral("met") : QStringLiteral("MISSED"),
                  QString::number(times[c].median() / times[2].median(), 'f', 2)});
    }
    t.addNote(QStringLiteral("%1 runs of each call, interleaved.").arg(runs));
    t.print(out);
    return 0;
}
