// tarnwick_bench: measures painting, loading, memory and start-up of the workspace with the
// program's own classes and prints Markdown tables of medians [min-max] with ratios against
// references measured side by side in the same run. See docs/performance.md.

#include "AllocCounter.h"
#include "BenchImages.h"
#include "BenchProcess.h"
#include "BenchTable.h"
#include "DarkStyle.h"
#include "LoadBench.h"
#include "MemoryBench.h"
#include "PaintBench.h"
#include "StartupBench.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace {

QString ratioText(double value, double reference)
{
    if (!(reference > 0))
        return QStringLiteral("n/a");
    return QString::number(value / reference, 'f', 2);
}

QString verdict(double ratio, double goal)
{
    return ratio <= goal ? QStringLiteral("met") : QStringLiteral("MISSED");
}

QString mib(double bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1);
}

QString allocText(const AllocCounter::Figures &f)
{
    if (!AllocCounter::isAvailable())
        return QStringLiteral("n/a");
    return QStringLiteral("%1 MiB, largest %2 MiB").arg(mib(double(f.bytes)), mib(double(f.largest)));
}

// Goal for the program/naive ratio of a paint row: for frames of a state, that state's goal;
// frames that follow an input step only must not be slower than the naive paint.
double paintGoal(const QString &state, const QString &frame)
{
    if (frame != QLatin1String("render") && frame != QLatin1String("hover move"))
        return 1.0;
    if (state == QLatin1String("as loaded"))
        return 0.4;
    if (state.contains(QLatin1String("rotated")))
        return 0.8;
    if (state.startsWith(QLatin1String("15 wheel")))
        return 0.15;
    return 1.0;
}

void printPaint(QTextStream &out, const QStringList &jpegs, const QString &pictures, int reps)
{
    const std::vector<PaintBench::Row> rows = PaintBench::run(jpegs, reps);
    BenchTable t(
            QStringLiteral("Paint: 1920 x 1080 viewport, three %1 pictures (ms per frame)").arg(pictures),
            {QStringLiteral("state"), QStringLiteral("frame"), QStringLiteral("program"),
             QStringLiteral("naive paint"), QStringLiteral("ratio"), QStringLiteral("goal"),
             QStringLiteral("program allocates per frame"), QStringLiteral("naive allocates per frame")});
    for (const PaintBench::Row &r : rows) {
        const QString &kind = r.frame;
        if (!r.problem.isEmpty()) {
            t.addRow({r.state, kind, QStringLiteral("failed: ") + r.problem});
            continue;
        }
        const double goal = paintGoal(r.state, r.frame);
        const double ratio = r.program.median() / r.naive.median();
        t.addRow({r.state, kind, r.program.summary(1), r.naive.summary(1),
                  ratioText(r.program.median(), r.naive.median()),
                  QStringLiteral("<= %1 %2").arg(goal, 0, 'f', 2).arg(verdict(ratio, goal)),
                  allocText(r.programAlloc), allocText(r.naiveAlloc)});
    }
    t.addNote(QStringLiteral(
            "render: viewport()->render() into a reused 1920 x 1080 image. hover move: a mouse move "
            "over a picture sent to the viewport until the repaint it causes has ended. wheel step: one "
            "wheel "
            "step on the first picture (up, up, down, down, ...), then a render. move drag step: the first "
            "picture, grown past the viewport, dragged 3 units and back, a render after each step."));
    t.addNote(QStringLiteral("%1 frames of each, program and naive alternating, after 2 warm-up frames; "
                             "allocations counted over one frame.")
                      .arg(reps));
    t.print(out);
}

void printLoad(QTextStream &out, const QList<QPair<QString, QString>> &files, int reps)
{
    BenchTable t(QStringLiteral("Load: one JPEG, open to shown (ms)"),
                 {QStringLiteral("picture"), QStringLiteral("djpeg"), QStringLiteral("open to shown"),
                  QStringLiteral("ratio"), QStringLiteral("goal"), QStringLiteral("reader alone"),
                  QStringLiteral("ratio"), QStringLiteral("QImage::load"), QStringLiteral("ratio"),
                  QStringLiteral("page faults open / djpeg")});
    for (const auto &file : files) {
        const LoadBench::Row r = LoadBench::run(file.second, file.first, reps);
        if (!r.problem.isEmpty()) {
            t.addRow({r.label, QStringLiteral("failed: ") + r.problem});
            continue;
        }
        const double dj = r.djpeg.median();
        const bool judged = file.first.startsWith(QLatin1String("24 MP"));
        t.addRow({r.label, r.djpeg.summary(1), r.openToShown.summary(1),
                  ratioText(r.openToShown.median(), dj),
                  judged ? QStringLiteral("<= 1.30 %1").arg(verdict(r.openToShown.median() / dj, 1.3))
                         : QString(),
                  r.reader.summary(1), ratioText(r.reader.median(), dj), r.qimageLoad.summary(1),
                  ratioText(r.qimageLoad.median(), dj),
                  QStringLiteral("%1 / %2")
                          .arg(r.openFaults.median(), 0, 'f', 0)
                          .arg(r.djpegFaults.median(), 0, 'f', 0)});
    }
    t.addNote(QStringLiteral(
            "djpeg: `djpeg -outfile /dev/null FILE`, process start to exit. open to shown: the "
            "open button's slot, from the file dialog's accept to the end of the first viewport "
            "paint showing the picture, in a fresh workspace. reader alone: "
            "MedicalImageReader::read. QImage::load: Qt's own load into a new image."));
    t.addNote(QStringLiteral("%1 runs of each, in rotating order, after one unmeasured round.").arg(reps));
    t.print(out);
}

void printMemory(QTextStream &out, const QString &benchProgram, const QStringList &jpegs,
                 const QString &pictures, int reps)
{
    const std::vector<MemoryBench::Row> rows = MemoryBench::run(benchProgram, jpegs, reps);
    double empty = 0;
    BenchTable t(
            QStringLiteral(
                    "Memory: peak resident (VmHWM) with three %1 pictures, MiB above the empty workspace")
                    .arg(pictures),
            {QStringLiteral("state"), QStringLiteral("decoded"), QStringLiteral("program"),
             QStringLiteral("x decoded"), QStringLiteral("goal"), QStringLiteral("naive paint"),
             QStringLiteral("x decoded")});
    for (const MemoryBench::Row &r : rows) {
        if (!r.problem.isEmpty() && r.programKiB.isEmpty()) {
            t.addRow({r.state, QString(), QStringLiteral("failed: ") + r.problem});
            continue;
        }
        if (r.state == QLatin1String("empty")) {
            empty = r.programKiB.median();
            t.addRow({r.state, QString(), QStringLiteral("%1 MiB peak in all").arg(empty / 1024, 0, 'f', 1)});
            continue;
        }
        const double decoded = double(r.decodedBytes);
        const double program = (r.programKiB.median() - empty) * 1024;
        const double naive = (r.naiveKiB.median() - empty) * 1024;
        t.addRow({r.state, mib(decoded), mib(program), ratioText(program, decoded),
                  QStringLiteral("<= 1.30 %1").arg(verdict(program / decoded, 1.3)), mib(naive),
                  ratioText(naive, decoded)});
    }
    t.addNote(
            QStringLiteral(
                    "Each figure is the median of %1 child processes, each loading the pictures through "
                    "the open button's slot, bringing them into the state, rendering 3 frames and 3 hover "
                    "moves. wheel+N: N wheel steps on each picture (negative: down); rotated30: each turned "
                    "by its grip; zoom2.77: 25 Ctrl + wheel notches; a,b: a, then b.")
                    .arg(reps));
    t.print(out);
}

void printStartup(QTextStream &out, const QString &binDir, int reps)
{
    BenchTable t(
            QStringLiteral("Start-up: process start to first painted frame of the maximised window (ms)"),
            {QStringLiteral("platform"), QStringLiteral("tarnwick (its main, DarkStyle, MainGuide)"),
             QStringLiteral("bare QApplication + QWidget::showMaximized()"), QStringLiteral("ratio"),
             QStringLiteral("goal")});
    QList<QPair<QString, QProcessEnvironment>> platforms;
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    platforms.append({QStringLiteral("offscreen"), offscreen});
    const QString display = offscreen.value(QStringLiteral("TARNWICK_BENCH_DISPLAY"));
    if (!display.isEmpty()) {
        QProcessEnvironment x = offscreen;
        x.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        x.insert(QStringLiteral("DISPLAY"), display);
        platforms.append({QStringLiteral("xcb, Xvfb 1920x1080"), x});
    }
    for (const auto &platform : platforms) {
        const StartupBench::Result r = StartupBench::run(binDir, reps, platform.second);
        const double ratio = r.program.median() / r.bare.median();
        t.addRow({platform.first, r.program.summary(1), r.bare.summary(1),
                  ratioText(r.program.median(), r.bare.median()),
                  QStringLiteral("<= 1.30 %1").arg(verdict(ratio, 1.3))});
        if (r.failures)
            t.addNote(QStringLiteral("%1: %2 starts failed; last: %3")
                              .arg(platform.first)
                              .arg(r.failures)
                              .arg(r.lastError));
    }
    t.addNote(
            QStringLiteral("%1 starts of each per platform, alternating, after one unmeasured start of each. "
                           "Both programs carry the same first-paint probe.")
                    .arg(reps));
    t.print(out);
}

// The offscreen platform says this for every dialog it shows; nothing of ours is wrong.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (msg.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
}

} // namespace

int main(int argc, char *argv[])
{
    // The in-process measurements paint offscreen with the raster engine unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    // The workspace is painted with the program's own style, palette and style sheet.
    QApplication::setStyle(new DarkStyle);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Benchmarks of the tarnwick workspace."));
    parser.addHelpOption();
    const QCommandLineOption onlyOpt(QStringLiteral("only"),
                                     QStringLiteral("Comma-separated parts: startup,memory,load,paint."),
                                     QStringLiteral("parts"), QStringLiteral("startup,memory,load,paint"));
    const QCommandLineOption repsOpt(QStringLiteral("reps"), QStringLiteral("Repetitions per figure."),
                                     QStringLiteral("n"), QStringLiteral("11"));
    const QCommandLineOption memRepsOpt(QStringLiteral("memory-reps"),
                                        QStringLiteral("Child processes per memory figure."),
                                        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption dataOpt(
            QStringLiteral("data"), QStringLiteral("Folder for the generated JPEGs."), QStringLiteral("dir"));
    const QCommandLineOption mpOpt(QStringLiteral("megapixels"),
                                   QStringLiteral("Picture size for paint and memory (megapixels)."),
                                   QStringLiteral("mp"), QStringLiteral("24"));
    const QCommandLineOption childMemoryOpt(QStringLiteral("child-memory"),
                                            QStringLiteral("(internal) one memory state in this process."),
                                            QStringLiteral("state"));
    const QCommandLineOption naiveOpt(QStringLiteral("naive"),
                                      QStringLiteral("(internal) with the naive paint."));
    parser.addOptions({onlyOpt, repsOpt, memRepsOpt, dataOpt, mpOpt, childMemoryOpt, naiveOpt});
    parser.addPositionalArgument(QStringLiteral("jpegs"), QStringLiteral("(internal) pictures for a child."));
    parser.process(app);

    if (parser.isSet(childMemoryOpt))
        return MemoryBench::runChild(parser.value(childMemoryOpt), parser.isSet(naiveOpt),
                                     parser.positionalArguments());

    const QStringList parts = parser.value(onlyOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int reps = qMax(1, parser.value(repsOpt).toInt());
    const QString binDir = QCoreApplication::applicationDirPath();

    const int memoryReps = qMax(1, parser.value(memRepsOpt).toInt());
    const QString dataDir = parser.isSet(dataOpt)
            ? parser.value(dataOpt)
            : QDir(binDir).absoluteFilePath(QStringLiteral("../bench-data"));
    const double megapixels = parser.value(mpOpt).toDouble();

    QTextStream out(stdout);
    QTextStream err(stderr);
    auto jpeg = [&](double mp, quint32 seed) {
        const QString path = BenchImages::ensureJpeg(dataDir, mp, seed);
        if (path.isEmpty()) {
            err << "Cannot write a test JPEG into " << dataDir << Qt::endl;
            std::exit(2);
        }
        return path;
    };
    auto label = [](double mp) {
        const QSize s = BenchImages::sizeForMegapixels(mp);
        return QStringLiteral("%1 MP (%2 x %3)").arg(mp).arg(s.width()).arg(s.height());
    };
    err << "Test pictures in " << dataDir << " (written on first use)" << Qt::endl;
    const QStringList three {jpeg(megapixels, 1), jpeg(megapixels, 2), jpeg(megapixels, 3)};

    // Child processes first, while this process is still small to fork.
    if (parts.contains(QStringLiteral("startup")))
        printStartup(out, binDir, reps);
    if (parts.contains(QStringLiteral("memory")))
        printMemory(out, QCoreApplication::applicationFilePath(), three, label(megapixels), memoryReps);
    if (parts.contains(QStringLiteral("load"))) {
        QList<QPair<QString, QString>> files;
        for (double mp : {2.0, 12.0, 24.0, 48.0})
            files.append({label(mp), jpeg(mp, 1)});
        printLoad(out, files, reps);
    }
    if (parts.contains(QStringLiteral("paint")))
        printPaint(out, three, label(megapixels), reps);
    return 0;
}
