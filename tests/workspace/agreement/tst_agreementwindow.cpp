// The statistics window and its exports: its tables hold the figures the statistics compute, its
// plots put each case where its mean and difference say and draw the bias and limits, the PDF
// has its pages with the figures as text in the manual's embedded font, the CSV its tables; the
// workspace menu opens it; too little data says what is missing in the tables and the plots.

#include "shell/DarkStyle.h"
#include "tests/items/PaintRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/workspace/stats/StatsTestSupport.h"
#include "workspace/OpertaionFrame.h"
#include "workspace/agreement/AgreementPlotView.h"
#include "workspace/agreement/AgreementWindow.h"
#include "workspace/stats/AgreementPdf.h"
#include "workspace/stats/AgreementPlot.h"
#include "workspace/stats/ReaderAgreement.h"
#include "workspace/stats/ReadingTable.h"

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <map>

using namespace StatsTest;

namespace {

// alice reads cases 1 to 4 twice, bob cases 1 to 4 once and cases 1, 2 again: ratios spread
// over the thresholds, bob a little higher.
QList<MeasurementRecord> twoReaders()
{
    // A fixed start at a fixed offset of eight hours keeps the rows' timestamps the same whatever
    // time zone the machine runs in.
    const QDateTime start(QDate(2026, 4, 1), QTime(9, 0), Qt::OffsetFromUTC, 8 * 3600);
    // Index 0 is filler, so the case number c, counted from 1, picks its ratio directly.
    const double truth[] = {0, 0.27, 0.35, 0.43, 0.51};
    QList<MeasurementRecord> rows;
    int minute = 0;
    for (int round = 0; round < 2; ++round) {
        for (int c = 1; c <= 4; ++c) {
            // The remainder runs from 0 to 6, so the wobble lies between -0.012 and 0.012 and
            // needs no random source. Case 2 gives 6 - 3 = 3 in the first round, 0.012, and 11 % 7
            // - 3 = 1 in the second, 0.004. A reader's repeats therefore differ by known small
            // amounts, and the within-reader figures have something to measure.
            const double wobble = 0.004 * ((c * 3 + round * 5) % 7 - 3);
            // The wobble is added for alice and subtracted for bob, so the two do not move
            // together and their difference varies from case to case. The shared minute counter
            // gives every row a timestamp of its own, in reading order.
            rows << reading(QStringLiteral("alice"), c, truth[c] + wobble, start.addSecs(60 * minute++));
            if (round == 0 || c <= 2)
                rows << reading(QStringLiteral("bob"), c, truth[c] + 0.015 - wobble,
                                start.addSecs(60 * minute++));
        }
    }
    // The first round gives eight rows, the second four for alice and two for bob: the 14 readings
    // that the summary line is checked against.
    return rows;
}

// Runs an external program to its end, waiting at most 30 seconds, and returns its standard output
// as UTF-8 text. A caller that passes no exitCode judges by the output alone.
QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    // After a crash exitCode() has no meaning, so a crash is reported as -1, which a comparison
    // with 0 rejects.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The markers a plot drew, in data coordinates.
QVector<QPointF> markersOf(const PaintRecorder &recorder, const AgreementPlot::Axes &axes)
{
    // This undoes the mapping of the axes. The ellipse's centre goes through the painter's
    // transform first, because the rectangle was recorded in the painter's own coordinates; then
    // its share of the area's width and height is scaled back to the data range. A centre halfway
    // across the area gives (x0 + x1) / 2. Heights are measured up from the bottom, as y grows
    // downwards on the device. Ellipses of a legend come back as well, so callers must count them
    // in.
    QVector<QPointF> out;
    for (const PaintOp &op : recorder.ops(PaintOp::Ellipse)) {
        const QPointF c = op.transform.map(op.rect.center());
        out << QPointF(axes.x0 + (c.x() - axes.area.left()) / axes.area.width() * (axes.x1 - axes.x0),
                       axes.y0 + (axes.area.bottom() - c.y()) / axes.area.height() * (axes.y1 - axes.y0));
    }
    return out;
}

// Going to device coordinates and back costs some rounding, so points are compared within 1e-6 in
// data units and not for equality.
bool near(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

} // namespace

// The slots share one table file, written before any of them runs, and each builds its own window
// on it. Expected figures mostly come from calling ReaderAgreement on that same file: these tests
// check where and how a figure is shown, while the arithmetic itself is outside them, apart from
// the plot positions, which are worked out here from the rows.
class tst_AgreementWindow : public QObject
{
    Q_OBJECT

private:
    // The folder is deleted with everything in it when the test object goes, so no test has to
    // clear up what it writes here.
    QTemporaryDir m_dir;
    // Path of the two-reader table, set in initTestCase. The tests read it or copy it but must not
    // change it, since later ones depend on the same contents.
    QString m_table;

    // The window's tables share one object name, so they are told apart by their place in this
    // list: 0 the readers, 1 the pair, 2 the ICCs, 3 the thresholds. A table added to the window
    // under this name shifts the indexes used throughout the tests.
    static QList<QTableWidget *> grids(const AgreementWindow &window)
    {
        return window.findChildren<QTableWidget *>(QStringLiteral("m_twSection_Agreement"));
    }

private slots:
    void initTestCase();
    void tablesHoldTheFigures();
    void plotsPutEachCaseInPlace();
    void exportWritesPdfAndCsv();
    void tooLittleSaysWhatIsMissing();
    void openedFromTheWorkspaceMenu();
    // Last: it puts the program's own style on the whole application.
    void picturesForTheManual();
};

// Qt Test runs this slot first and skips the remaining tests when it fails, so they can rely on
// the table being there.
void tst_AgreementWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_table = m_dir.filePath(QStringLiteral("two-readers.csv"));
    QVERIFY(writeTable(m_table, twoReaders()));
}

void tst_AgreementWindow::tablesHoldTheFigures()
{
    AgreementWindow window(nullptr, m_table);
    // The expected figures are computed from the file and not from twoReaders() directly, so both
    // sides have gone through the same writing and reading of the table.
    const ReaderAgreement::Result result = ReaderAgreement::compute(ReadingTable::read(m_table).readings);
    // The count is checked before any at(), so a missing table fails the test here instead of
    // stopping the program on a bad index.
    const QList<QTableWidget *> shown = grids(window);
    QCOMPARE(shown.size(), 4);
    // Per reader: name, cases, readings, repeated cases, s_w, its interval, repeatability, first two.
    QCOMPARE(shown.at(0)->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        // The optionals are dereferenced without a check further down. That holds because both
        // readers have repeated cases in this table; a reader without any would have no s_w, and
        // the cell would show a dash.
        const ReaderAgreement::Reader &reader = result.readers.at(size_t(r));
        QCOMPARE(shown.at(0)->item(r, 0)->text(), reader.name);
        QCOMPARE(shown.at(0)->item(r, 3)->text(), QString::number(reader.repeatedCases));
        QCOMPARE(shown.at(0)->item(r, 4)->text(), QString::number(*reader.within.sw, 'f', 2));
        QCOMPARE(shown.at(0)->item(r, 5)->text(),
                 QStringLiteral("[%1, %2]")
                         .arg(reader.within.swCi->low, 0, 'f', 2)
                         .arg(reader.within.swCi->high, 0, 'f', 2));
        QCOMPARE(shown.at(0)->item(r, 6)->text(),
                 QString::number(*reader.within.repeatabilityCoefficient, 'f', 2));
    }
    // A literal, independent of the computation: bob repeats cases 1 and 2 and reads cases 3 and 4
    // once. It also pins the order of the readers, alice at 0 and bob at 1, which the other tests
    // index by.
    QCOMPARE(result.readers.at(1).repeatedCases, 2);
    // The pair: bias and its limits.
    const AgreementStatistics::BlandAltman &b = result.pairs.at(0).blandAltman;
    QCOMPARE(shown.at(1)->rowCount(), 1);
    // Bias and limits are shown with two decimals like the within-reader figures, while the ICCs
    // below take three.
    QCOMPARE(shown.at(1)->item(0, 3)->text(), QString::number(*b.bias, 'f', 2));
    QCOMPARE(shown.at(1)->item(0, 6)->text(),
             QStringLiteral("[%1, %2]").arg(b.limits->low, 0, 'f', 2).arg(b.limits->high, 0, 'f', 2));
    // The two ICCs, named, and the three thresholds.
    QCOMPARE(shown.at(2)->item(0, 0)->text(), QStringLiteral("ICC(A,1)"));
    QCOMPARE(shown.at(2)->item(0, 2)->text(), QString::number(*result.icc.a1, 'f', 3));
    QCOMPARE(shown.at(2)->item(1, 2)->text(), QString::number(*result.icc.c1, 'f', 3));
    QCOMPARE(shown.at(3)->rowCount(), 3);
    QCOMPARE(shown.at(3)->item(2, 0)->text(), QStringLiteral("46 %"));
    auto *summary = window.findChild<QLabel *>(QStringLiteral("m_qlSummary_Agreement"));
    // The label must say that 14 readings were used, which is every row of the table, so none was
    // dropped on the way in.
    QVERIFY2(summary->text().contains(QStringLiteral("用到 14 行读数")), qPrintable(summary->text()));
}

void tst_AgreementWindow::plotsPutEachCaseInPlace()
{
    const ReaderAgreement::Result result = ReaderAgreement::compute(ReadingTable::read(m_table).readings);
    // Each reader's value per case, computed here from the rows.
    std::map<QString, std::map<int, std::vector<double>>> values;
    // The case number is taken back from the first picture's hash: its last eight hex digits, less
    // 1, divided by 3 without remainder. Endings 4, 5 and 6 give case 1, and 7, 8 and 9 give case
    // 2. This leans on how the test support numbers the pictures, so the two must change together.
    for (const MeasurementRecord &r : twoReaders())
        values[r.user][int(r.pictures[0]->sha256.right(8).toInt(nullptr, 16) - 1) / 3].push_back(
                recordedPoints(r));
    // First and last averaged is the true mean for one value or for two, which is the most a
    // reader has per case here. A third reading would need a real mean.
    auto mean = [](const std::vector<double> &x) { return (x.front() + x.back()) / 2; };

    const QRectF box(10, 20, 640, 400);
    const ReaderAgreement::Pair &pair = result.pairs.at(0);
    {
        PaintRecorder recorder;
        QPainter painter(&recorder);
        AgreementPlot::drawBlandAltman(&painter, box, pair);
        painter.end();
        // The axes must be asked for with the same pair and the same box as the drawing. Their
        // ranges depend on both, and other ones would turn the markers back into wrong values.
        const AgreementPlot::Axes axes = AgreementPlot::blandAltmanAxes(pair, box);
        const QVector<QPointF> drawn = markersOf(recorder, axes);
        // Both readers have read all four cases, so there is one marker per case and no legend
        // marker in this plot.
        QCOMPARE(drawn.size(), 4);
        for (int c = 1; c <= 4; ++c) {
            const std::vector<double> &a = values[QStringLiteral("alice")][c];
            const std::vector<double> &b = values[QStringLiteral("bob")][c];
            // Averaged over however many readings bob has, two for cases 1 and 2 and one for the
            // others, so a repeated case still counts as one point.
            double meanB = 0;
            for (double v : b)
                meanB += v / double(b.size());
            // Across is the mean of the two readers' means, up is alice minus bob. Case 1 as
            // ratios: alice 0.270 and 0.262 average 0.266, bob 0.285 and 0.293 average 0.289, so
            // the marker belongs at mean 0.2775 and difference -0.023, in whatever unit
            // recordedPoints returns. A swapped pair would turn the sign.
            const QPointF expected((mean(a) + meanB) / 2, mean(a) - meanB);
            // Taking the marker by index also demands that the plot draws the cases in ascending
            // order.
            QVERIFY2(near(drawn.at(c - 1), expected), qPrintable(QStringLiteral("case %1").arg(c)));
        }
        // The bias solid, the limits dashed, each across the whole area at its height.
        QVector<double> solid;
        QVector<double> dashed;
        for (const PaintOp &op : recorder.ops(PaintOp::Line)) {
            // Level lines that span the area, give or take half a pixel, are kept. Ticks and
            // upright lines drop out here, so they cannot pass for the bias or a limit.
            const QLineF l = op.transform.map(op.line);
            if (l.y1() != l.y2() || l.length() < axes.area.width() - 0.5)
                continue;
            (op.pen.style() == Qt::DashLine ? dashed : solid) << l.y1();
        }
        // The heights are compared exactly, which works because the plot and the test get them
        // from the same mapping. The solid lines are not counted, as other full-width ones may be
        // among them; the dashed ones must be exactly the two limits.
        QVERIFY(solid.contains(axes.map(0, *pair.blandAltman.bias).y()));
        QCOMPARE(dashed.size(), 2);
        QVERIFY(dashed.contains(axes.map(0, pair.blandAltman.limits->low).y()));
        QVERIFY(dashed.contains(axes.map(0, pair.blandAltman.limits->high).y()));
        // Every value lies inside the area.
        for (const QPointF &p : drawn)
            QVERIFY(axes.area.contains(axes.map(p.x(), p.y())));
    }
    {
        PaintRecorder recorder;
        QPainter painter(&recorder);
        AgreementPlot::drawRepeats(&painter, box, result.readers);
        painter.end();
        const AgreementPlot::Axes axes = AgreementPlot::repeatAxes(result.readers, box);
        // The repeats plot sets the mean of two readings against their absolute difference, so the
        // order of the readings does not matter.
        QVector<QPointF> expected;
        for (const char *reader : {"alice", "bob"}) {
            for (const auto &entry : values[QString::fromLatin1(reader)]) {
                if (entry.second.size() >= 2)
                    expected << QPointF(mean(entry.second), std::abs(entry.second[0] - entry.second[1]));
            }
        }
        // Alice's four repeated cases and bob's two. The count guards the test itself: if the
        // grouping by case went wrong, the search below could pass on too few points.
        QCOMPARE(expected.size(), 6);
        // The legend's two markers are drawn too, at fixed places: each case's must be among them.
        const QVector<QPointF> drawn = markersOf(recorder, axes);
        QCOMPARE(drawn.size(), 6 + 2);
        for (const QPointF &e : expected)
            QVERIFY2(std::any_of(drawn.begin(), drawn.end(), [&](const QPointF &d) { return near(d, e); }),
                     qPrintable(QStringLiteral("%1 %2").arg(e.x()).arg(e.y())));
    }
    // On the screen, in pixels: the marker's colour where the first case lies.
    AgreementPlotView view(AgreementPlotView::BlandAltman, nullptr);
    // A widget can be rendered without being shown, but it needs a size first, as the plot is laid
    // out in its rectangle.
    view.resize(660, 440);
    view.setPair(pair);
    QImage image(view.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is rendered onto it.
    image.fill(Qt::white);
    view.render(&image);
    const AgreementPlot::Axes axes
            = AgreementPlot::blandAltmanAxes(pair, QRectF(view.rect()).adjusted(8, 8, -8, -8));
    // The axes above use the view's rectangle less 8 pixels on each side, which must equal the
    // margin the view itself leaves, or the pixel sampled here misses the marker. The point is
    // rounded to the nearest pixel, close to the marker's centre, where the colour is full and not
    // blended at the edge.
    const QPoint at = axes.map(pair.points.at(0).mean, pair.points.at(0).difference).toPoint();
    QCOMPARE(image.pixelColor(at), AgreementPlot::readerColour(0));
}

void tst_AgreementWindow::exportWritesPdfAndCsv()
{
    AgreementWindow window(nullptr, m_table);
    // The Chinese file name takes the export, and the tools run on its result, through a path
    // outside ASCII.
    const QString pdf = m_dir.filePath(QStringLiteral("报告.pdf"));
    QString error;
    // One call with the PDF's path writes both files: the CSV is looked for below under the same
    // base name in the same folder.
    QVERIFY2(window.exportTo(pdf, &error), qPrintable(error));
    auto *status = window.findChild<QLabel *>(QStringLiteral("m_qlStatus_Agreement"));
    QVERIFY2(status->text().startsWith(QStringLiteral("已导出")), qPrintable(status->text()));
    const ReaderAgreement::Result result = ReaderAgreement::compute(ReadingTable::read(m_table).readings);

    // The CSV: every table, row by row, as the window shows them.
    QFile csv(m_dir.filePath(QStringLiteral("报告.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<MeasurementCsv::Row> rows = MeasurementCsv::decode(csv.readAll());
    // The tables follow one another in a single file, so a row is found by its first field and the
    // first match wins. Without a match the list is empty and value() gives an empty string, so
    // the comparison fails with a readable message.
    auto rowOf = [&rows](const QString &first) {
        for (const MeasurementCsv::Row &r : rows) {
            if (r.fields.value(0) == first)
                return r.fields;
        }
        return QStringList();
    };
    // Field 4 of a reader's row is s_w, the same column as in the window's first table, with the
    // same two decimals.
    QCOMPARE(rowOf(QStringLiteral("alice")).value(4),
             QString::number(*result.readers.at(0).within.sw, 'f', 2));
    QCOMPARE(rowOf(QStringLiteral("bob")).value(4), QString::number(*result.readers.at(1).within.sw, 'f', 2));
    QCOMPARE(rowOf(QStringLiteral("ICC(C,1)")).value(2), QString::number(*result.icc.c1, 'f', 3));

    // The PDF: a page of tables and one of the two plots, text that a reader extracts, the font
    // embedded.
    int code = -1;
    // The PDF is examined by separate command line tools, which must be installed where the tests
    // run. Starting the code at -1 keeps it from passing for success before the call sets it.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
    // The option -layout keeps the cells of a row on one line, and the dash sends the text to
    // standard output, where run() collects it.
    const QString text
            = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const QString &expected :
         {QStringLiteral("阅片者一致性报告"), QStringLiteral("ICC(A,1)"), QStringLiteral("Bland-Altman"),
          QString::number(*result.readers.at(0).within.sw, 'f', 2),
          QString::number(*result.pairs.at(0).blandAltman.bias, 'f', 2),
          QString::number(*result.icc.a1, 'f', 3),
          QStringLiteral("偏倚 %1").arg(*result.pairs.at(0).blandAltman.bias, 0, 'f', 2)})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" in:\n") + text));
    // Font names inside a PDF carry no spaces, so the family's spaces are removed before the
    // search. It is a search and not an equality, because an embedded subset has a prefix before
    // the name.
    const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
    QVERIFY2(fonts.contains(AgreementPdf::fontFamily().remove(QLatin1Char(' '))), qPrintable(fonts));
    // Every font embedded (pdffonts' column emb), so the page reads the same on any machine.
    const QStringList fontLines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // The first two lines are the list's headings. Without this check a PDF with no fonts would
    // pass, since the loop below would have nothing to look at.
    QVERIFY(!fontLines.isEmpty());
    for (const QString &line : fontLines)
        QVERIFY2(line.contains(QRegularExpression(QStringLiteral("Identity-H\\s+yes\\b"))), qPrintable(line));
    // The plots are shapes, not a picture of them.
    const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // An embedded picture would add a line to this list.
    QCOMPARE(images.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2); // the list's two heading lines

    // A folder that is not there: refused, said, and nothing claimed.
    QVERIFY(!window.exportTo(m_dir.filePath(QStringLiteral("none/report.pdf")), &error));
    // The second export reuses the string and the label of the first, so this also shows that the
    // success message does not survive a failure.
    QVERIFY(!error.isEmpty());
    QCOMPARE(status->text(), error);
}

void tst_AgreementWindow::tooLittleSaysWhatIsMissing()
{
    // One reader, each case once.
    const QDateTime at(QDate(2026, 4, 1), QTime(9, 0), Qt::OffsetFromUTC, 0);
    const QString path = m_dir.filePath(QStringLiteral("once.csv"));
    QVERIFY(writeTable(path,
                       {reading(QStringLiteral("alice"), 1, 0.3, at),
                        reading(QStringLiteral("alice"), 2, 0.4, at.addSecs(60))}));
    AgreementWindow window(nullptr, path);
    // The notes are spread over several labels with one object name, so their texts are joined and
    // searched as a whole.
    QStringList notes;
    for (QLabel *label : window.findChildren<QLabel *>(QStringLiteral("m_qlNotes_Agreement")))
        notes << label->text();
    const QString all = notes.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("alice：没有读过两次或以上的病例")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("不足 2 位阅片者")), qPrintable(all));
    // With no repeated case there is no s_w, and the cell shows a dash rather than a zero, which
    // would read as perfect repeatability.
    QCOMPARE(grids(window).at(0)->item(0, 4)->text(), QStringLiteral("—"));
    // The plots say it where the points would be.
    const ReaderAgreement::Result result = ReaderAgreement::compute(ReadingTable::read(path).readings);
    PaintRecorder recorder;
    QPainter painter(&recorder);
    // Both plots go to one recorder, so the texts and the ellipses below are those of the two
    // together. The default Pair has no points and stands for two readers without a common case.
    AgreementPlot::drawRepeats(&painter, QRectF(0, 0, 600, 400), result.readers);
    AgreementPlot::drawBlandAltman(&painter, QRectF(0, 0, 600, 400), ReaderAgreement::Pair());
    painter.end();
    QString drawnText;
    for (const PaintOp &op : recorder.ops(PaintOp::Text))
        drawnText += op.text;
    QVERIFY2(drawnText.contains(QStringLiteral("没有读过两次或以上的病例")), qPrintable(drawnText));
    QVERIFY2(drawnText.contains(QStringLiteral("两人没有共同读过的病例")), qPrintable(drawnText));
    QVERIFY(recorder.ops(PaintOp::Ellipse).size() == 1); // the legend's marker only

    // Not a table at all: said, and nothing to export.
    const QString other = m_dir.filePath(QStringLiteral("other.csv"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A well-formed CSV whose heading is not that of a measurement table: the refusal must come
    // from the contents, as the file opens and parses.
    file.write("a,b\r\n");
    file.close();
    AgreementWindow refused(nullptr, other);
    auto *status = refused.findChild<QLabel *>(QStringLiteral("m_qlStatus_Agreement"));
    QVERIFY(!status->text().isEmpty());
    QString error;
    // The window still exists after the refusal, so export has to refuse by itself and must leave
    // no file behind.
    QVERIFY(!refused.exportTo(m_dir.filePath(QStringLiteral("x.pdf")), &error));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.pdf"))));
}

void tst_AgreementWindow::openedFromTheWorkspaceMenu()
{
    // QFile::copy does not overwrite, so an existing table is removed first, and the folder is
    // made in case it is not there yet.
    QFile::remove(MeasurementCsv::defaultPath());
    QDir().mkpath(QFileInfo(MeasurementCsv::defaultPath()).absolutePath());
    QVERIFY(QFile::copy(m_table, MeasurementCsv::defaultPath()));
    OpertaionFrame frame;
    QAction *entry = frame.findChild<QAction *>(QStringLiteral("agreementAction"));
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("统计…"));
    QString shownTable;
    QString firstSw;
    // The answer is set up before the action is triggered, since it has to be waiting when the
    // window appears. It copies out what the checks need while the window is open and then accepts
    // it.
    TestSupport::WidgetAnswer<AgreementWindow> answer([&](AgreementWindow *window) {
        shownTable = window->tablePath();
        firstSw = grids(*window).at(0)->item(0, 4)->text();
        window->accept();
    });
    entry->trigger();
    // Without this check a window that did not open would show up only as two puzzling empty
    // strings.
    QVERIFY(answer.seen());
    QCOMPARE(shownTable, QFileInfo(MeasurementCsv::defaultPath()).absoluteFilePath());
    const ReaderAgreement::Result result = ReaderAgreement::compute(ReadingTable::read(m_table).readings);
    QCOMPARE(firstSw, QString::number(*result.readers.at(0).within.sw, 'f', 2));
    QDir(QFileInfo(MeasurementCsv::defaultPath()).absolutePath()).removeRecursively();
}

// The window's three pages and the report's plot page as the manual shows them, from two readers'
// repeat readings of twelve cases: written where TARNWICK_MANUAL_PICTURES names (scripts/
// agreement-pictures gives docs/pictures), else beside the test. Each must show the plots' markers.
void tst_AgreementWindow::picturesForTheManual()
{
    const QString out = qEnvironmentVariableIsSet("TARNWICK_MANUAL_PICTURES")
            ? qEnvironmentVariable("TARNWICK_MANUAL_PICTURES")
            : m_dir.path();
    // The table and the PDF go to a folder of their own, so the output folder receives nothing but
    // the pictures.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString table = home.filePath(QStringLiteral("measurements.csv"));
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), Qt::OffsetFromUTC, 8 * 3600);
    // The fixed seed makes every run draw the same readings, so the manual's pictures do not
    // change by chance.
    QRandomGenerator random(20260302);
    QList<MeasurementRecord> rows;
    for (int session = 0; session < 2; ++session) {
        for (int c = 1; c <= 12; ++c) {
            // The cases run evenly from 21.4 points for the first to 58.8 for the twelfth.
            const double truth = 18 + 3.4 * c;
            for (const char *reader : {"李医生", "王医生"}) {
                const double bias = QString::fromUtf8(reader) == QStringLiteral("王医生") ? 1.2 : 0;
                // The noise lies between -2 and 2 points, so the second reader's 1.2 points show
                // in the plot as a shift within the scatter.
                const double points = truth + bias + 4 * (random.generateDouble() - 0.5);
                // Two readers alternate, so rows.size() is even for the first and odd for the
                // second: case 1 is read at 9:02 and 9:03. The second session follows 15 days
                // later, and no two rows share a time.
                rows << reading(QString::fromUtf8(reader), c, points / 100,
                                start.addDays(15 * session).addSecs(60 * (2 * c + rows.size() % 2)));
            }
        }
    }
    QVERIFY(writeTable(table, rows));

    QApplication::setStyle(new DarkStyle);
    AgreementWindow window(nullptr, table);
    window.resize(1000, 680);
    window.show();
    // The pictures are taken of a window that is really on the screen, with its layout done at the
    // size set above.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("m_tabs_Agreement"));
    const char *names[]
            = {"agreement-1-tables.png", "agreement-2-bland-altman.png", "agreement-3-repeats.png"};
    // Counts exact matches, which suits a window grab: a marker's inside keeps its pure colour and
    // blended edge pixels are left out.
    auto markers = [](const QImage &image, const QColor &colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == colour;
        }
        return count;
    };
    for (int page = 0; page < 3; ++page) {
        tabs->setCurrentIndex(page);
        // The page just made current gets its pending layout and paint events before it is
        // grabbed.
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        QVERIFY(shot.save(QDir(out).filePath(QString::fromLatin1(names[page]))));
        // The plots' pages show each case's marker: many pixels of the first reader's colour.
        if (page > 0)
            QVERIFY2(markers(shot, AgreementPlot::readerColour(0)) > 12 * 20, names[page]);
    }
    QString error;
    const QString pdf = home.filePath(QStringLiteral("agreement.pdf"));
    QVERIFY2(window.exportTo(pdf, &error), qPrintable(error));
    int code = -1;
    // Page 2 is turned into a picture at 70 dots per inch. With -singlefile the name gets no page
    // number, so the file is page.png, as it is loaded below.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-f"), QStringLiteral("2"),
         QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
         pdf, home.filePath(QStringLiteral("page"))},
        &code);
    QCOMPARE(code, 0);
    const QImage page(home.filePath(QStringLiteral("page.png")));
    QVERIFY(!page.isNull());
    // The page's markers, antialiased by the rasteriser: pixels near the first reader's colour.
    int near = 0;
    const QColor colour = AgreementPlot::readerColour(0);
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The comparison binds before the addition, so each pixel adds 1 or 0. Channel
            // differences of 10, 10 and 9 sum to 29 and count; 10, 10 and 10 do not. The local
            // counter hides the function near() within this test.
            near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                            + std::abs(c.blue() - colour.blue())
                    < 30;
        }
    }
    // At least about ten pixels for each of the twelve cases, half of what the window's pages must
    // show, as the page is rasterised coarsely.
    QVERIFY2(near > 12 * 10, qPrintable(QString::number(near)));
    QVERIFY(page.save(QDir(out).filePath(QStringLiteral("agreement-4-report-page.png"))));
    // And the first page, the tables.
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
         pdf, home.filePath(QStringLiteral("tables"))},
        &code);
    QCOMPARE(code, 0);
    const QImage tables(home.filePath(QStringLiteral("tables.png")));
    // Pages of one format at one resolution have equal sizes. A picture that failed to load has
    // size 0 and fails here too.
    QCOMPARE(tables.size(), page.size());
    QVERIFY(tables.save(QDir(out).filePath(QStringLiteral("agreement-5-report-tables.png"))));
}

// The include after this line brings in the meta-object code for the Q_OBJECT class above. As the
// class is declared in a .cpp, no other source would supply it.
TARNWICK_TEST_MAIN(tst_AgreementWindow)
#include "tst_agreementwindow.moc"
