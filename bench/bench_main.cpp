// tarnwick_bench: measures painting, loading, memory and start-up of the workspace with the
// program's own classes and prints Markdown tables of medians [min-max] with ratios against
// references measured side by side in the same run. See docs/performance.md.

#include "bench/AllocCounter.h"
#include "bench/BenchImages.h"
#include "bench/BenchProcess.h"
#include "bench/BenchTable.h"
#include "bench/LoadBench.h"
#include "bench/MemoryBench.h"
#include "bench/PaintBench.h"
#include "bench/StartupBench.h"
#include "shell/DarkStyle.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Gives two decimals, so 3 against 2 reads 1.50, and n/a where there is no usable reference.
QString ratioText(double value, double reference)
{
    // The negated comparison also catches NaN, which a test for reference <= 0 would let through
    // to the division.
    if (!(reference > 0))
        return QStringLiteral("n/a");
    return QString::number(value / reference, 'f', 2);
}

// The goal itself still counts as met. Callers pass the unrounded ratio, so 1.304 against 1.3 is
// MISSED although the cell beside it shows 1.30. A NaN ratio fails the comparison and reads MISSED
// as well.
QString verdict(double ratio, double goal)
{
    return ratio <= goal ? QStringLiteral("met") : QStringLiteral("MISSED");
}

// Takes bytes: 1572864 gives 1.5. Figures held in KiB must be multiplied by 1024 first, as
// printMemory does.
QString mib(double bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1);
}

QString allocText(const AllocCounter::Figures &f)
{
    // Without the counter the figures would say nothing about the program, so the cell reads n/a
    // instead of showing them.
    if (!AllocCounter::isAvailable())
        return QStringLiteral("n/a");
    return QStringLiteral("%1 MiB, largest %2 MiB").arg(mib(double(f.bytes)), mib(double(f.largest)));
}

// One frame at 60 per second.
constexpr double frameBudgetMs = 1000.0 / 60.0;
// The aim for a frame against the floor measured beside it.
constexpr double floorAim = 1.5;

// Measures all states first and then only formats. Each frame is judged twice: against the fixed
// budget of 1000 / 60 ms, and against the floor measured beside it, which takes the speed of the
// machine out of the comparison.
void printPaint(QTextStream &out, const QStringList &jpegs, const QString &pictures, int reps,
                const QString &onlyState)
{
    const std::vector<PaintBench::Row> rows = PaintBench::run(jpegs, reps, onlyState);
    BenchTable t(
            QStringLiteral("Paint: 1920 x 1080 viewport, three %1 pictures (ms per frame)").arg(pictures),
            {QStringLiteral("state"), QStringLiteral("frame"), QStringLiteral("program"),
             QStringLiteral("<= 16.7 ms"), QStringLiteral("floor"), QStringLiteral("x floor"),
             QStringLiteral("<= 1.5x floor"), QStringLiteral("naive paint"), QStringLiteral("x naive"),
             QStringLiteral("program allocates per frame")});
    for (const PaintBench::Row &r : rows) {
        // A state that failed gets a short row with its reason, and the remaining states are still
        // shown.
        if (!r.problem.isEmpty()) {
            t.addRow({r.state, r.frame, QStringLiteral("failed: ") + r.problem});
            continue;
        }
        const double ms = r.program.median();
        // Kept as a number for verdict, while ratioText divides again for the cell. With a floor
        // of 0 the text reads n/a, and the division here gives infinity or NaN, which verdict
        // reports as MISSED.
        const double ratio = ms / r.floor.median();
        // A frame of 12 ms over a floor of 7.5 ms meets the 16.7 ms budget but has a ratio of
        // 1.60, so it misses the 1.5x aim. Rows without naive samples leave both naive cells
        // blank, and the median of an empty set is not asked for.
        t.addRow({r.state, r.frame, r.program.summary(1), verdict(ms, frameBudgetMs), r.floor.summary(1),
                  ratioText(ms, r.floor.median()), verdict(ratio, floorAim),
                  r.naive.isEmpty() ? QString() : r.naive.summary(1),
                  r.naive.isEmpty() ? QString() : ratioText(ms, r.naive.median()),
                  allocText(r.programAlloc)});
    }
    t.addNote(QStringLiteral(
            "render: viewport()->render() into a reused 1920 x 1080 image. hover move: a mouse move over a "
            "picture sent to the viewport, until the repaint it causes has ended. drag step: one move of a "
            "left-button drag that moves a picture as a whole (pressed inside what it draws, 3 pixels "
            "right, then back) sent to the viewport, until the repaint has ended; it keeps within the copy "
            "the picture keeps, so the copy is not rebuilt. wheel step: one wheel step on the first picture "
            "(up, up, down, down, ...), which rebuilds its copy, then a render. Where growing or turning "
            "the pictures grows the scene (and the view, at the scene's edge, goes with the edge), the "
            "view is scrolled back onto what it showed before, as a user would."));
    t.addNote(QStringLiteral(
            "floor: the painter's fastest path drawing what a frame must at least draw, measured alternately "
            "with the program's frames: the view's background colour, the grid background one to one and "
            "three 1920 x 1080 layers at 70 % opacity, all untransformed RGB32. naive: the picture item with "
            "its paint replaced by the plain per-paint rescale of the whole pixmap."));
    t.addNote(QStringLiteral(
                      "%1 frames of each, in rotating order, after 2 warm-up frames; allocations counted "
                      "over one frame.")
                      .arg(reps));
    t.print(out);
}

// The goal for what one capability adds to a frame.
constexpr double capabilityAim = 1.2;

// Has the same shape as printPaint, but the reference is the same frame without the capability
// instead of a floor. The dicom file is handed to the measurement beside the three JPEGs, for the
// row that compares a DICOM picture with a JPEG.
void printCapabilities(QTextStream &out, const QStringList &jpegs, const QString &dicom,
                       const QString &pictures, int reps)
{
    const std::vector<PaintBench::CapabilityRow> rows = PaintBench::runCapabilities(jpegs, dicom, reps);
    BenchTable t(
            QStringLiteral("Capabilities: a frame with each against the same frame without it, 1920 x 1080 "
                           "viewport, three %1 pictures (ms per frame)")
                    .arg(pictures),
            {QStringLiteral("capability"), QStringLiteral("frame"), QStringLiteral("without"),
             QStringLiteral("with"), QStringLiteral("x without"), QStringLiteral("<= 1.2x"),
             QStringLiteral("with: <= 16.7 ms"), QStringLiteral("with allocates per frame")});
    for (const PaintBench::CapabilityRow &r : rows) {
        if (!r.problem.isEmpty()) {
            t.addRow({r.capability, r.frame, QStringLiteral("failed: ") + r.problem});
            continue;
        }
        // The two verdicts in the row are independent. With 10 ms without and 11.5 ms with, the
        // ratio is 1.15 and meets 1.2, and 11.5 ms meets the frame budget; at 16 and 18 ms the
        // ratio of 1.13 still passes but the budget is missed.
        const double ratio = r.with.median() / r.without.median();
        t.addRow({r.capability, r.frame, r.without.summary(1), r.with.summary(1),
                  ratioText(r.with.median(), r.without.median()), verdict(ratio, capabilityAim),
                  verdict(r.with.median(), frameBudgetMs), allocText(r.withAlloc)});
    }
    t.addNote(QStringLiteral(
            "Two workspaces with the same pictures in the same state, one with the capability: loupe shown: "
            "the loupe switched on (without: off), after a hover move over a picture, which puts it beside "
            "the pointer; preview after P1: two landmarks, the reference line and P1 placed and one hover "
            "move made, so the dashed segment, the provisional P3 and the status text are shown and a hover "
            "move redraws them (without: the landmarks, the line and the same hover move; the loupe "
            "switched off in both); across, zoomed 2.77: the same with the view zoomed first and P1 near "
            "the viewport's lower right corner, so the segment crosses the viewport diagonally; a "
            "DICOM picture third: the third picture a 16-bit DICOM file of the same "
            "size (without: a JPEG); display adjusted on each: window 100 / 120 and inverted. Frames as "
            "in the paint table, except that the wheel step is on the last picture."));
    t.addNote(
            QStringLiteral("%1 frames of each, alternating which goes first, after 2 warm-up frames of each; "
                           "allocations counted over one frame with the capability.")
                    .arg(reps));
    t.print(out);
}

// Prints one row per set, where a set is its label and its picture files. The columns for the
// three opens and the djpeg figures are indexed 0 to 2, so a set has to hold three files in the
// order they are opened.
void printLoad(QTextStream &out, const QString &benchProgram, const QList<QPair<QString, QStringList>> &sets,
               int reps)
{
    BenchTable t(
            QStringLiteral(
                    "Load: three pictures opened one after the other in a fresh program, dialog accept to "
                    "first paint showing each (ms)"),
            {QStringLiteral("pictures"), QStringLiteral("djpeg"), QStringLiteral("1st open"),
             QStringLiteral("x djpeg"), QStringLiteral("2nd open"), QStringLiteral("x djpeg"),
             QStringLiteral("3rd open"), QStringLiteral("x djpeg"), QStringLiteral("goal <= 1.30"),
             QStringLiteral("repeated in one process"), QStringLiteral("x djpeg"),
             QStringLiteral("page faults 1st open / djpeg")});
    for (const auto &set : sets) {
        const LoadBench::Row r = LoadBench::run(benchProgram, set.second, set.first, reps);
        // Gives up on the row only when there is a problem and not one first open was measured. A
        // problem beside usable samples keeps the row, and its text becomes a note further down.
        if (!r.problem.isEmpty() && r.firstOpens[0].isEmpty()) {
            t.addRow({r.label, QStringLiteral("failed: ") + r.problem});
            continue;
        }
        QStringList cells {r.label,
                           QStringLiteral("%1 / %2 / %3")
                                   .arg(r.djpeg[0].median(), 0, 'f', 1)
                                   .arg(r.djpeg[1].median(), 0, 'f', 1)
                                   .arg(r.djpeg[2].median(), 0, 'f', 1)};
        double worst = 0;
        // Each open is divided by djpeg's time for the same file, and the largest of the three
        // ratios is kept. With djpeg at 100, 110 and 100 ms and opens of 120, 121 and 135 ms the
        // ratios are 1.20, 1.10 and 1.35, so worst is 1.35.
        for (size_t k = 0; k < 3; ++k) {
            const double dj = r.djpeg[k].median();
            cells << r.firstOpens[k].summary(1) << ratioText(r.firstOpens[k].median(), dj);
            worst = std::max(worst, r.firstOpens[k].median() / dj);
        }
        // The goal is applied to the worst open, so a single slow one is enough to miss it, even
        // when the other two are well inside.
        cells << QStringLiteral("%1 (worst %2)").arg(verdict(worst, 1.3)).arg(worst, 0, 'f', 2);
        // The repeated opens use the first file only, so index 0 is the matching djpeg reference.
        cells << r.repeated.summary(1) << ratioText(r.repeated.median(), r.djpeg[0].median());
        // Only the first open's page faults are shown, because that is the open that starts in a
        // process which has not yet loaded a picture.
        cells << QStringLiteral("%1 / %2")
                         .arg(r.openFaults[0].median(), 0, 'f', 0)
                         .arg(r.djpegFaults.median(), 0, 'f', 0);
        t.addRow(cells);
        if (!r.problem.isEmpty())
            t.addNote(QStringLiteral("%1: %2").arg(r.label, r.problem));
    }
    t.addNote(QStringLiteral(
            "djpeg: `djpeg -outfile /dev/null FILE` of each of the three files, process start to exit. "
            "1st/2nd/3rd open: a fresh child process shows the workspace, then opens the three files one "
            "after the other through the open button's slot, each from the file dialog's accept to the end "
            "of the first viewport paint showing it; each open is compared with djpeg of its own file. "
            "repeated in one process: the first file opened in a fresh workspace of this long-lived "
            "process, again and again, against djpeg of that file."));
    t.addNote(QStringLiteral("%1 rounds, djpeg and the fresh program alternating which goes first, djpeg's "
                             "three files in rotating order, after one unmeasured round.")
                      .arg(reps));
    t.print(out);
}

// Prints a single row. The sum of three first opens serves as the reference, so the ratio shows
// what finding the pictures, checking them and restoring the measurement cost on top of loading
// the same files.
void printReopen(QTextStream &out, const QString &benchProgram, const QStringList &jpegs,
                 const QString &folder, const QString &pictures, int reps)
{
    BenchTable t(
            QStringLiteral("Reopen: a saved measurement on three %1 pictures reopened in a fresh program, "
                           "against opening them in a fresh program (ms)")
                    .arg(pictures),
            {QStringLiteral("pictures"), QStringLiteral("three first opens"), QStringLiteral("reopen"),
             QStringLiteral("x opens"), QStringLiteral("goal <= 1.30")});
    const LoadBench::ReopenRow r = LoadBench::runReopen(benchProgram, jpegs, folder, pictures, reps);
    // Both sides are needed for a ratio, so the row is given up when either has no samples. A
    // problem text beside samples on both sides is not printed.
    if (r.opens.isEmpty() || r.reopen.isEmpty()) {
        t.addRow({r.label, QStringLiteral("failed: ") + r.problem});
    } else {
        // For example, opens of 900 ms in all and a reopen of 1080 ms give 1.20, which meets the
        // goal of 1.30.
        const double ratio = r.reopen.median() / r.opens.median();
        t.addRow({r.label, r.opens.summary(1), r.reopen.summary(1),
                  ratioText(r.reopen.median(), r.opens.median()), verdict(ratio, 1.3)});
    }
    t.addNote(QStringLiteral("three first opens: the 1st, 2nd and 3rd open of the load table's fresh child "
                             "added up (each from "
                             "the file dialog's accept to the first paint showing it). reopen: a fresh child "
                             "reopens the saved "
                             "row (tarnwick --reopen's call), from the call (the table read, the pictures "
                             "found and hashed, read "
                             "and placed, the measurement restored) to the first paint after it."));
    t.addNote(QStringLiteral("%1 rounds, the two children alternating which goes first, after one unmeasured "
                             "round of each.")
                      .arg(reps));
    t.print(out);
}

// Shows what the pictures add to the process, not the whole process: the peak of the state named
// empty is subtracted from the rows that follow. That state therefore has to come first in the
// list.
void printMemory(QTextStream &out, const QString &benchProgram, const QStringList &jpegs,
                 const QString &pictures, int reps)
{
    const std::vector<MemoryBench::Row> rows = MemoryBench::run(benchProgram, jpegs, reps);
    // In KiB, as the samples are. It is set when the loop reaches the empty row and read by the
    // rows after it.
    double empty = 0;
    BenchTable t(
            QStringLiteral(
                    "Memory: peak resident (VmHWM) with three %1 pictures, MiB above the empty workspace")
                    .arg(pictures),
            {QStringLiteral("state"), QStringLiteral("decoded"), QStringLiteral("program"),
             QStringLiteral("x decoded"), QStringLiteral("goal"), QStringLiteral("naive paint"),
             QStringLiteral("x decoded")});
    for (const MemoryBench::Row &r : rows) {
        // As in the load table, a problem fails the row only when the program has no samples at
        // all.
        if (!r.problem.isEmpty() && r.programKiB.isEmpty()) {
            t.addRow({r.state, QString(), QStringLiteral("failed: ") + r.problem});
            continue;
        }
        // This row is the baseline, so it shows its total peak in MiB, without a decoded size or a
        // verdict, and skips the subtraction below.
        if (r.state == QLatin1String("empty")) {
            empty = r.programKiB.median();
            t.addRow({r.state, QString(), QStringLiteral("%1 MiB peak in all").arg(empty / 1024, 0, 'f', 1)});
            continue;
        }
        const double decoded = double(r.decodedBytes);
        // Subtracts in KiB, then converts to bytes to match decodedBytes. With 61440 KiB empty and
        // 163840 KiB loaded, the difference is 102400 KiB, or 100.0 MiB; against 80 MiB of decoded
        // pixels that is 1.25 and meets 1.30.
        const double program = (r.programKiB.median() - empty) * 1024;
        // The naive paint is measured against the same empty workspace, so both columns share one
        // baseline and can be compared directly.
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

// Starts the program and a bare window in turn on each platform. The bare window pays for Qt and
// the platform as well, so the ratio isolates what the program adds to its own start.
void printStartup(QTextStream &out, const QString &binDir, int reps)
{
    BenchTable t(
            QStringLiteral("Start-up: process start to first painted frame of the maximised window (ms)"),
            {QStringLiteral("platform"), QStringLiteral("tarnwick (its main, DarkStyle, MainGuide)"),
             QStringLiteral("bare QApplication + QWidget::showMaximized()"), QStringLiteral("ratio"),
             QStringLiteral("goal")});
    QList<QPair<QString, QProcessEnvironment>> platforms;
    // A copy of the environment: the inserts below reach only the started programs and leave this
    // process as it is. Insert replaces an existing value, so a platform chosen by the user does
    // not leak into the offscreen row.
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    platforms.append({QStringLiteral("offscreen"), offscreen});
    // The copy still holds the inherited variables, so it can be asked here. When the variable is
    // unset or empty, the table has the offscreen row alone.
    const QString display = offscreen.value(QStringLiteral("TARNWICK_BENCH_DISPLAY"));
    if (!display.isEmpty()) {
        // Starts from the offscreen set and overrides the platform, then points DISPLAY at the
        // given X server instead of the one the user may be working on.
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
                  QStringLiteral("<= 1.50 %1").arg(verdict(ratio, 1.5))});
        // Failed starts do not remove the row. Their number and the last error go into a note, so
        // the figures above can be read with that in mind.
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
    // Drops just the messages containing this text. The others go to stderr in Qt's usual format,
    // which keeps stdout free for the Markdown tables.
    if (msg.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
}

} // namespace

// Serves both as the benchmark and as its own child process: the internal options turn a start
// into one measurement and return early. Everything up to the option parsing is shared, so a child
// paints with the same style as the parent. It returns 2 for an unknown state name or a test
// picture that cannot be written; missed goals and failed rows show only in the tables.
int main(int argc, char *argv[])
{
    // The in-process measurements paint offscreen with the raster engine unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application object exists, so messages from its start-up are filtered
    // too.
    qInstallMessageHandler(quietHandler);
    // Qt reads this attribute while the application object is being constructed, so setting it
    // after the next line would have no effect.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    // The workspace remembers the user's settings (the loupe switched on or off); what the
    // benchmark switches goes into a folder of its own.
    QTemporaryDir settingsDir;
    // Has to come before a workspace reads its settings. Child processes pass through here as
    // well, so each gets an empty folder of its own and no run inherits what another switched. The
    // folder is removed when main returns.
    if (settingsDir.isValid())
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The workspace is painted with the program's own style, palette and style sheet.
    QApplication::setStyle(new DarkStyle);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Benchmarks of the tarnwick workspace."));
    parser.addHelpOption();
    const QCommandLineOption onlyOpt(
            QStringLiteral("only"),
            QStringLiteral("Comma-separated parts: startup,memory,load,reopen,paint,capabilities."),
            QStringLiteral("parts"), QStringLiteral("startup,memory,load,reopen,paint,capabilities"));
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
    const QCommandLineOption childOpenOpt(QStringLiteral("child-open"),
                                          QStringLiteral("(internal) open the pictures in this process."));
    const QCommandLineOption childReopenOpt(
            QStringLiteral("child-reopen"),
            QStringLiteral("(internal) reopen row 2 of the table in this process."), QStringLiteral("table"));
    const QCommandLineOption naiveOpt(QStringLiteral("naive"),
                                      QStringLiteral("(internal) with the naive paint."));
    const QCommandLineOption stateOpt(
            QStringLiteral("state"),
            QStringLiteral("Paint table for this one state only, by its exact name in the table (quoted), "
                           "e.g. \"each rotated 30 degrees\"; for profiling one state. One of: %1.")
                    .arg(PaintBench::stateNames().join(QStringLiteral("; "))),
            QStringLiteral("name"));
    parser.addOptions({onlyOpt, repsOpt, memRepsOpt, dataOpt, mpOpt, stateOpt, childMemoryOpt, childOpenOpt,
                       childReopenOpt, naiveOpt});
    parser.addPositionalArgument(QStringLiteral("jpegs"), QStringLiteral("(internal) pictures for a child."));
    parser.process(app);

    // The child modes are handled before the parts are read or pictures made. A child that went on
    // past them would start measuring by itself and launch children of its own. The naive option
    // is looked at only in the memory mode.
    if (parser.isSet(childMemoryOpt))
        return MemoryBench::runChild(parser.value(childMemoryOpt), parser.isSet(naiveOpt),
                                     parser.positionalArguments());
    if (parser.isSet(childOpenOpt))
        return LoadBench::runChild(parser.positionalArguments());
    // Takes the saved table as the option's value, unlike the two modes above, which get their
    // pictures as positional arguments.
    if (parser.isSet(childReopenOpt))
        return LoadBench::runChildReopen(parser.value(childReopenOpt));

    // Empty pieces are skipped, so a doubled or trailing comma does no harm. Names are compared
    // exactly and spaces are not trimmed; a name that matches none of the parts below is ignored
    // without a message.
    const QStringList parts = parser.value(onlyOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString onlyState = parser.value(stateOpt);
    // Checked before the pictures are made, so a mistyped name ends the run at once and not after
    // the slow preparation.
    if (!onlyState.isEmpty() && !PaintBench::stateNames().contains(onlyState)) {
        QTextStream(stderr) << "No paint state named \"" << onlyState << "\"; see --help." << Qt::endl;
        return 2;
    }
    // toInt gives 0 for text that is not a number, and a zero or negative count would leave
    // nothing to take a median of, so at least one repetition is made.
    const int reps = qMax(1, parser.value(repsOpt).toInt());
    const QString binDir = QCoreApplication::applicationDirPath();

    const int memoryReps = qMax(1, parser.value(memRepsOpt).toInt());
    // The default lies next to the folder of the program: for build/bin it is build/bench-data. It
    // is not a temporary folder, so pictures written there stay for later runs.
    const QString dataDir = parser.isSet(dataOpt)
            ? parser.value(dataOpt)
            : QDir(binDir).absoluteFilePath(QStringLiteral("../bench-data"));
    const double megapixels = parser.value(mpOpt).toDouble();

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Ends the whole program when a picture cannot be written, so callers can use the returned
    // path without testing it.
    auto jpeg = [&](double mp, quint32 seed) {
        const QString path = BenchImages::ensureJpeg(dataDir, mp, seed);
        if (path.isEmpty()) {
            err << "Cannot write a test JPEG into " << dataDir << Qt::endl;
            std::exit(2);
        }
        return path;
    };
    // Shows the pixel size worked out for the megapixels beside the number asked for, since width
    // and height are whole numbers and their product need not match it exactly. 24.0 is printed as
    // 24.
    auto label = [](double mp) {
        const QSize s = BenchImages::sizeForMegapixels(mp);
        return QStringLiteral("%1 MP (%2 x %3)").arg(mp).arg(s.width()).arg(s.height());
    };
    // Progress and errors go to stderr, so stdout can be redirected into a file that holds nothing
    // but the tables.
    err << "Test pictures in " << dataDir << " (written on first use)" << Qt::endl;
    // Made whichever parts are chosen, and shared by the memory, reopen, paint and capabilities
    // tables. The three differ only in their seed.
    const QStringList three {jpeg(megapixels, 1), jpeg(megapixels, 2), jpeg(megapixels, 3)};

    // Child processes first, while this process is still small to fork.
    if (parts.contains(QStringLiteral("startup")))
        printStartup(out, binDir, reps);
    // Uses its own, smaller default count, because every sample here is a whole child process that
    // loads three pictures.
    if (parts.contains(QStringLiteral("memory")))
        printMemory(out, QCoreApplication::applicationFilePath(), three, label(megapixels), memoryReps);
    // The sizes are fixed at 24, 48 and 100 megapixels, so the --megapixels option does not change
    // this table. The larger pictures are requested only when this part is chosen.
    if (parts.contains(QStringLiteral("load"))) {
        QList<QPair<QString, QStringList>> sets;
        for (double mp : {24.0, 48.0, 100.0})
            sets.append({QStringLiteral("three ") + label(mp), {jpeg(mp, 1), jpeg(mp, 2), jpeg(mp, 3)}});
        printLoad(out, QCoreApplication::applicationFilePath(), sets, reps);
    }
    // The child is this same executable, started again in its reopen mode. The data folder is
    // passed along as the place to work in.
    if (parts.contains(QStringLiteral("reopen")))
        printReopen(out, QCoreApplication::applicationFilePath(), three, dataDir, label(megapixels), reps);
    if (parts.contains(QStringLiteral("paint")))
        printPaint(out, three, label(megapixels), reps, onlyState);
    if (parts.contains(QStringLiteral("capabilities"))) {
        // Requested with the size and seed of the third JPEG, since it stands in that picture's
        // place in the comparison.
        const QString dicom = BenchImages::ensureDicom(dataDir, megapixels, 3);
        // By now the tables of the earlier parts have been printed; only this last one is lost.
        if (dicom.isEmpty()) {
            err << "Cannot write a test DICOM file into " << dataDir << Qt::endl;
            return 2;
        }
        printCapabilities(out, three, dicom, label(megapixels), reps);
    }
    return 0;
}
