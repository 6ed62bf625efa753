// tarnwick_pacs_bench: retrieving one 24-megapixel DICOM picture from a real Orthanc on 127.0.0.1,
// as the user's command does it (a fresh `tarnwick --pacs-get`) against DCMTK's own getscu for the
// same picture from the same server, taken in turns in one run; medians [min-max] and their ratio.

#include "bench/BenchProcess.h"
#include "tests/support/DicomTestFile.h"
#include "tests/support/OrthancServer.h"
#include "workspace/pacs/PacsClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char kStudy[] = "1.2.826.0.1.3680043.10.9201.1";
// Built on the study's UID: main adds ".1" for the series, and this one adds another ".1" to that.
const char kInstance[] = "1.2.826.0.1.3680043.10.9201.1.1.1";

struct Figures
{
    std::vector<double> ms;
    // Sorts a copy, so ms keeps the order of the runs. An even count averages the two middle
    // values, {10, 20, 30, 40} giving 25, and an empty list gives 0.
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    QString text() const
    {
        // On an empty list both iterators are the end and must not be read, hence the tests below.
        // Times of 790, 812 and 1043 ms print as "812 [790-1043]".
        const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
        return QStringLiteral("%1 [%2-%3]")
                .arg(median(), 0, 'f', 0)
                .arg(ms.empty() ? 0 : *lo, 0, 'f', 0)
                .arg(ms.empty() ? 0 : *hi, 0, 'f', 0);
    }
};

// Adds up the files directly in the folder, hidden ones included, without going into subfolders.
qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += f.size();
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("reps"), QStringLiteral("Retrievals of each kind (default 9)."),
                      QStringLiteral("n"), QStringLiteral("9")});
    parser.process(app);
    // Text that is no number reads as 0 and is raised to 1, so each median has at least one time
    // behind it.
    const int reps = qMax(1, parser.value(QStringLiteral("reps")).toInt());
    QTextStream out(stdout);

    OrthancServer server;
    QString why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    // Holds the source picture, the received files and the children's settings, and is deleted
    // with its contents when main returns.
    QTemporaryDir work;
    DicomTestFile picture(6000, 4000);
    picture.attributes = {{QStringLiteral("StudyInstanceUID"), QLatin1String(kStudy)},
                          {QStringLiteral("SeriesInstanceUID"), QLatin1String(kStudy) + QStringLiteral(".1")},
                          {QStringLiteral("SOPInstanceUID"), QLatin1String(kInstance)},
                          {QStringLiteral("PatientID"), QStringLiteral("BENCH")}};
    const QString source = work.filePath(QStringLiteral("big.dcm"));
    if (!picture.write(source, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const PacsSettings settings = server.settings();
    PacsClient client(settings);
    // The picture has to be on the server before the first round, since each retrieval below asks
    // for its study.
    const PacsOutcome stored = client.store({source});
    if (!stored.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(stored.reason));
        return 1;
    }
    const qint64 size = QFileInfo(source).size();
    const QString address
            = QStringLiteral("%1@%2:%3").arg(settings.peerAeTitle, settings.host).arg(settings.port);
    // The program is taken from the benchmark's own folder, so both should come from the same
    // build.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick");

    Figures ours;
    Figures getscu;
    Figures getscuBitPreserving;
    Figures inProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Programs that follow the XDG convention now look for their settings in the work folder, so
    // what the user has configured does not enter the figures. Both programs get the same
    // environment.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("settings")));
    for (int i = 0; i < reps; ++i) {
        for (int turn = 0; turn < 3; ++turn) {
            // 0 this program, 1 getscu as it comes, 2 getscu received straight to disk (+B), as
            // this program receives; the order turns with each round.
            const int kind = (turn + i) % 3;
            // A folder of its own for each run, so the bytes counted afterwards can only come from
            // this retrieval.
            const QString folder = work.filePath(QStringLiteral("got-%1-%2").arg(i).arg(kind));
            QDir().mkpath(folder);
            BenchProcess::ChildResult r;
            if (kind == 0) {
                r = BenchProcess::run(program,
                                      {QStringLiteral("--pacs-get"), QLatin1String(kStudy), folder,
                                       QStringLiteral("--pacs"), address, QStringLiteral("--aet"),
                                       settings.ownAeTitle},
                                      env);
            } else {
                // Both getscu kinds share these arguments and so ask for the same study; the
                // second differs by the one option added below.
                QStringList args {QStringLiteral("-S"),
                                  QStringLiteral("-aet"),
                                  settings.ownAeTitle,
                                  QStringLiteral("-aec"),
                                  settings.peerAeTitle,
                                  settings.host,
                                  QString::number(settings.port),
                                  QStringLiteral("-k"),
                                  QStringLiteral("QueryRetrieveLevel=STUDY"),
                                  QStringLiteral("-k"),
                                  QStringLiteral("StudyInstanceUID=%1").arg(QLatin1String(kStudy)),
                                  QStringLiteral("-od"),
                                  folder};
                if (kind == 2)
                    args << QStringLiteral("+B");
                r = BenchProcess::run(QStringLiteral("getscu"), args, env);
            }
            const qint64 got = folderBytes(folder);
            // An exit code of 0 does not prove that a picture arrived, so the bytes on disk are
            // checked too. Half the source size is enough, which leaves room for a file that is
            // not stored byte for byte like the source.
            if (!r.finished || r.exitCode != 0 || got < size / 2) {
                std::fprintf(stderr, "%s failed (exit %d, %lld bytes): %s\n",
                             kind == 0 ? "tarnwick" : "getscu", r.exitCode, got, r.err.constData());
                return 1;
            }
            (kind == 0 ? ours : kind == 1 ? getscu : getscuBitPreserving).ms.push_back(r.wallMs);
            // Removed at once, so the received pictures do not pile up on disk over the rounds.
            QDir(folder).removeRecursively();
        }
        const QString folder = work.filePath(QStringLiteral("in-process-%1").arg(i));
        QElapsedTimer clock;
        clock.start();
        // Uses the client that stored the picture, in the process that is already running, so no
        // program start is in this time. It comes after the three children in each round.
        const PacsOutcome got = client.retrieve({{QLatin1String(kStudy), {}, {}}}, folder, nullptr);
        // The clock is read before the outcome is looked at; a failed retrieval ends the program,
        // so its time never reaches the table.
        inProcess.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!got.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(got.reason));
            return 1;
        }
        QDir(folder).removeRecursively();
    }

    // Compared with plain getscu, not with the +B variant. 1200 ms against 1000 ms gives 1.20, and
    // a median of 0 gives 0 instead of a division by zero.
    const double ratio = getscu.median() > 0 ? ours.median() / getscu.median() : 0;
    out << "Retrieving one 6000x4000 16-bit DICOM picture ("
        << QString::number(double(size) / 1048576.0, 'f', 1) << " MiB) by C-GET from Orthanc on 127.0.0.1, "
        << reps << " of each, in turns; ms, median [min-max]\n\n";
    out << "| Retrieval | ms |\n|---|---|\n";
    out << "| `tarnwick --pacs-get` (a fresh program) | " << ours.text() << " |\n";
    out << "| DCMTK's `getscu` (a fresh program) | " << getscu.text() << " |\n";
    out << "| DCMTK's `getscu +B`, straight to disk (a fresh program) | " << getscuBitPreserving.text()
        << " |\n";
    out << "| `PacsClient::retrieve` in a running program | " << inProcess.text() << " |\n\n";
    // The aim is tested on the unrounded ratio, so 1.304 is printed as 1.30 and still counts as
    // missed.
    out << "Ratio tarnwick / getscu: " << QString::number(ratio, 'f', 2)
        << " (aim at most 1.30: " << (ratio <= 1.3 ? "met" : "MISSED") << ")\n";
    // A missed aim is reported in the text only; exit code 1 is kept for a server, file, store or
    // retrieval that failed.
    return 0;
}
