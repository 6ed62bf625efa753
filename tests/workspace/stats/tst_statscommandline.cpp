// --stats through the built program, with no display: a table of two readers' repeat readings,
// saved with the program's own writer, gives in --json the figures this test computes again by
// plainer formulas; the text tables show them; too little data says what is missing.

#include "tests/support/TestSupport.h"
#include "tests/workspace/stats/StatsTestSupport.h"
#include "workspace/stats/AgreementStatistics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>

using namespace StatsTest;
using AS = AgreementStatistics;

namespace {

using Run = TestSupport::ProgramRun;

// The result carries the exit code and the two output streams apart, so a test can check that an
// error leaves standard output empty.
Run run(const QStringList &arguments)
{
    return TestSupport::runProgram(arguments);
}

// Compared as sets, the order in which the keys are written does not matter, but a missing or an
// added key fails the test.
QSet<QString> keysOf(const QJsonObject &o)
{
    const QStringList keys = o.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

QSet<QString> setOf(std::initializer_list<const char *> names)
{
    QSet<QString> s;
    for (const char *n : names)
        s.insert(QString::fromLatin1(n));
    return s;
}

bool near(const QJsonValue &v, double expected)
{
    return v.isDouble() && std::abs(v.toDouble() - expected) <= 1e-9 * std::max(1.0, std::abs(expected));
}

// For an interval written as an array of low and high. A null gives an empty array from toArray,
// so the size check also keeps at(0) and at(1) from being compared on a missing interval.
bool nearPair(const QJsonValue &v, double low, double high)
{
    const QJsonArray a = v.toArray();
    return v.isArray() && a.size() == 2 && near(a.at(0), low) && near(a.at(1), high);
}

// Sum of squared deviations from the mean, by the raw-sums formula.
double squaresAboutMean(const std::vector<double> &x)
{
    // For {30, 32} the sum is 62 and the squares 1924, so the result is 1924 - 62 * 62 / 2 = 2. An
    // empty list would divide 0 by 0; the callers here pass two values or more.
    double sum = 0;
    double squares = 0;
    for (double v : x) {
        sum += v;
        squares += v * v;
    }
    return squares - sum * sum / double(x.size());
}

// An empty list gives 0 / 0, which is NaN. near then fails, as no comparison with NaN holds, so a
// reader without a case shows up as a failure and not as a mean of 0.
double meanOf(const std::vector<double> &x)
{
    double sum = 0;
    for (double v : x)
        sum += v;
    return sum / double(x.size());
}

} // namespace

// The tests share one temporary directory but use different file names in it, so they do not
// depend on the order in which they run.
class tst_StatsCommandLine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void twoReadersRecomputed();
    void tooLittleSaysWhatIsMissing();
    void unreadableTable();
};

// The plan of who reads which case when becomes records, the records a CSV file, and the program's
// figures for that file are compared with figures worked out from the same records in memory. The
// order is the report's: row counts, each reader, the pair, the correlations, the thresholds, then
// the text form.
void tst_StatsCommandLine::twoReadersRecomputed()
{
    // Each run draws new data, so every check below has to hold for any seed. The seed is printed
    // so that the data of a failed run can be made again.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);

    // Eight cases spread over the thresholds; alice reads each twice and case 1 a third time,
    // bob reads cases 1 to 6 twice and 7, 8 once; case 9 only alice, once.
    const double truth[] = {0, 22, 28, 33, 38, 42, 45, 49, 54, 36};
    // One reading still to be made. The minute counts from a common start and decides the order of
    // the readings, independently of the place of the row in the file.
    struct Planned
    {
        QString reader;
        int caseNumber;
        int minute;
    };
    std::vector<Planned> plan;
    // Random minutes mean that the readings of a case are not taken one after another. Altogether
    // alice gets 3 + 7 * 2 + 1 = 18 readings and bob 6 * 2 + 2 = 14, so 32 rows count as used.
    auto readingsOf = [&](const QString &reader, int caseNumber, int times) {
        for (int i = 0; i < times; ++i)
            plan.push_back({reader, caseNumber, int(random.bounded(100000))});
    };
    for (int c = 1; c <= 8; ++c) {
        readingsOf(QStringLiteral("alice"), c, c == 1 ? 3 : 2);
        readingsOf(QStringLiteral("bob"), c, c <= 6 ? 2 : 1);
    }
    readingsOf(QStringLiteral("alice"), 9, 1);
    // Rows in another order than they were taken: by time is what counts.
    std::shuffle(plan.begin(), plan.end(), random);

    // A fixed offset from UTC keeps the times independent of the time zone and daylight saving of
    // the machine.
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0), Qt::OffsetFromUTC, 8 * 3600);
    QList<MeasurementRecord> records;
    // records[i] is made from plan[i], and the grouping by case further down relies on the two
    // lists keeping the same indexes.
    for (const Planned &p : plan) {
        const double bias = p.reader == QLatin1String("bob") ? 1.5 : 0;
        // The scatter is up to 3 points either way. With bob's bias the values lie between 19 and
        // 58.5 points, ratios of 0.19 to 0.585, which is inside the 0.1 to 0.9 that reading()
        // takes.
        const double points = truth[p.caseNumber] + bias + 6 * (random.generateDouble() - 0.5);
        records << reading(p.reader, p.caseNumber, points / 100, start.addSecs(60 * p.minute));
    }
    // One row edited after the save (left out and counted) and one saved before P2 (no reading).
    MeasurementRecord edited = reading(QStringLiteral("alice"), 2, 0.3, start);
    // The points still give about 0.3, so the changed ratio contradicts them and the row fails the
    // check.
    edited.ratio = 0.31;
    MeasurementRecord early = reading(QStringLiteral("bob"), 2, 0.3, start);
    // Everything that depends on P2 goes with it; a ratio or crossing left behind would make the
    // row inconsistent instead of merely early.
    early.p2.reset();
    early.p3.reset();
    early.ratio.reset();
    early.t.reset();
    early.crossingAngle.reset();

    const QString path = m_dir.filePath(QStringLiteral("two-readers.csv"));
    // append adds a row to what is there, so the table has to start from no file.
    QFile::remove(path);
    // The two extra rows go into a copy, because inserting them into records would shift its
    // indexes against plan.
    QList<MeasurementRecord> written = records;
    // Index 3 is row 5 of the file, as the header is row 1 and index 0 is row 2. The text output
    // is checked for that number at the end; the later insertion at index 7 does not move it.
    written.insert(3, edited);
    written.insert(7, early);
    for (const MeasurementRecord &r : written) {
        QString error;
        QVERIFY2(MeasurementCsv::append(r, &error, path), qPrintable(error));
    }

    const Run r = run({QStringLiteral("--stats"), path, QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(r.out, &parseError);
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    QVERIFY(document.isObject());
    const QJsonObject json = document.object();
    QCOMPARE(keysOf(json),
             setOf({"unit", "rows_used", "rows_left_out", "readers", "pairs", "icc", "thresholds"}));
    QCOMPARE(json.value(QStringLiteral("unit")).toString(), QStringLiteral("percentage points"));
    // The row saved before P2 is in neither count: 34 rows are written, 32 are used and 1 is left
    // out.
    QCOMPARE(json.value(QStringLiteral("rows_used")), QJsonValue(int(records.size())));
    QCOMPARE(json.value(QStringLiteral("rows_left_out")), QJsonValue(1));

    // What the table holds, by reader and case, in the order taken.
    std::vector<size_t> order(size_t(records.size()));
    // Indexes are sorted instead of the records, since the same index must also find the case
    // number in plan.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Two readings can fall on the same minute; a stable sort then leaves them in the order of
    // their rows.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return records[int(a)].time < records[int(b)].time; });
    std::map<QString, std::map<int, std::vector<double>>> byReader;
    std::map<QString, std::map<int, std::vector<double>>> pointingByReader;
    for (size_t i : order) {
        // The value is taken as rounded in the CSV file. The unrounded ratio can differ by up to
        // 0.00005 points, far more than near allows.
        byReader[records[int(i)].user][plan[i].caseNumber].push_back(recordedPoints(records[int(i)]));
        pointingByReader[records[int(i)].user][plan[i].caseNumber].push_back(
                numericPointing(records[int(i)]));
    }

    const QJsonArray readers = json.value(QStringLiteral("readers")).toArray();
    QCOMPARE(readers.size(), 2);
    // The rows were shuffled, so alice must come before bob whichever of them has the first row.
    QCOMPARE(readers.at(0).toObject().value(QStringLiteral("reader")).toString(), QStringLiteral("alice"));
    QCOMPARE(readers.at(1).toObject().value(QStringLiteral("reader")).toString(), QStringLiteral("bob"));
    for (const QJsonValue &value : readers) {
        const QJsonObject reader = value.toObject();
        QCOMPARE(keysOf(reader),
                 setOf({"reader", "cases", "readings", "repeated_cases", "sw", "sw_ci",
                        "repeatability_coefficient", "mean_abs_diff", "pointing_sd"}));
        const auto &cases = byReader[reader.value(QStringLiteral("reader")).toString()];
        int readings = 0;
        int repeated = 0;
        int df = 0;
        double squares = 0;
        double firstTwo = 0;
        std::vector<double> pointing; // of the rows of the repeated cases
        for (const auto &[number, values] : cases) {
            readings += int(values.size());
            // A case read once says nothing about a reader's own scatter. It counts in cases and
            // readings but not in the figures below.
            if (values.size() < 2)
                continue;
            const std::vector<double> &p
                    = pointingByReader[reader.value(QStringLiteral("reader")).toString()][number];
            pointing.insert(pointing.end(), p.begin(), p.end());
            ++repeated;
            // A case with m readings gives m - 1 degrees of freedom: alice has 2 + 7 = 9, bob has
            // 6.
            df += int(values.size()) - 1;
            squares += squaresAboutMean(values);
            // The first two readings by time count here, so the third reading of case 1 enters sw
            // but not the mean absolute difference.
            firstTwo += std::abs(values[1] - values[0]);
        }
        // The squares are pooled over the cases before dividing, so a case read three times weighs
        // more than one read twice.
        const double sw = std::sqrt(squares / df);
        QCOMPARE(reader.value(QStringLiteral("cases")), QJsonValue(int(cases.size())));
        QCOMPARE(reader.value(QStringLiteral("readings")), QJsonValue(readings));
        QCOMPARE(reader.value(QStringLiteral("repeated_cases")), QJsonValue(repeated));
        QVERIFY(near(reader.value(QStringLiteral("sw")), sw));
        // The quantiles are swapped on purpose: dividing by the larger one, at 0.975, gives the
        // lower end. They come from the program's own functions, so this checks how they are used,
        // not their values.
        QVERIFY(nearPair(reader.value(QStringLiteral("sw_ci")),
                         sw * std::sqrt(df / AS::chiSquaredQuantile(0.975, df)),
                         sw * std::sqrt(df / AS::chiSquaredQuantile(0.025, df))));
        QVERIFY(near(reader.value(QStringLiteral("repeatability_coefficient")), 1.96 * std::sqrt(2.0) * sw));
        QVERIFY(near(reader.value(QStringLiteral("mean_abs_diff")), firstTwo / repeated));
        // A missing or null figure becomes -1, which cannot come near the positive mean. The
        // tolerance is wider than in near because the expected value rests on numerical
        // derivatives.
        const double pointingSd = reader.value(QStringLiteral("pointing_sd")).toDouble(-1);
        QVERIFY2(std::abs(pointingSd / meanOf(pointing) - 1) < 1e-6, qPrintable(QString::number(pointingSd)));
    }

    // Alice against bob over cases 1 to 8, each reader's mean per case.
    std::vector<double> differences;
    std::vector<std::vector<double>> table;
    // Case 9 stays out because bob did not read it. For cases 7 and 8 bob's mean is his single
    // reading.
    for (int c = 1; c <= 8; ++c) {
        const double a = meanOf(byReader[QStringLiteral("alice")][c]);
        const double b = meanOf(byReader[QStringLiteral("bob")][c]);
        differences.push_back(a - b);
        table.push_back({a, b});
    }
    // A double, so that 3 / n and the shares of the cases below are not cut to whole numbers by
    // integer division.
    const double n = 8;
    const double bias = meanOf(differences);
    const double sd = std::sqrt(squaresAboutMean(differences) / (n - 1));
    // Eight differences leave 7 degrees of freedom.
    const double t7 = AS::tQuantile(0.975, 7);
    const QJsonArray pairs = json.value(QStringLiteral("pairs")).toArray();
    QCOMPARE(pairs.size(), 1);
    const QJsonObject pair = pairs.at(0).toObject();
    QCOMPARE(keysOf(pair),
             setOf({"reader_a", "reader_b", "cases", "bias", "bias_ci", "sd", "loa", "loa_low_ci",
                    "loa_high_ci"}));
    QCOMPARE(pair.value(QStringLiteral("reader_a")).toString(), QStringLiteral("alice"));
    QCOMPARE(pair.value(QStringLiteral("reader_b")).toString(), QStringLiteral("bob"));
    QCOMPARE(pair.value(QStringLiteral("cases")), QJsonValue(8));
    QVERIFY(near(pair.value(QStringLiteral("bias")), bias));
    QVERIFY(near(pair.value(QStringLiteral("sd")), sd));
    QVERIFY(nearPair(pair.value(QStringLiteral("bias_ci")), bias - t7 * sd / std::sqrt(n),
                     bias + t7 * sd / std::sqrt(n)));
    const double low = bias - 1.96 * sd;
    const double high = bias + 1.96 * sd;
    // Half the width of the interval around either limit, from a standard error of about sd *
    // sqrt(3 / n). It is wider than the interval of the bias by the factor sqrt(3).
    const double half = t7 * sd * std::sqrt(3 / n);
    QVERIFY(nearPair(pair.value(QStringLiteral("loa")), low, high));
    QVERIFY(nearPair(pair.value(QStringLiteral("loa_low_ci")), low - half, low + half));
    QVERIFY(nearPair(pair.value(QStringLiteral("loa_high_ci")), high - half, high + half));

    const PlainIcc plain = plainIcc(table);
    const QJsonObject icc = json.value(QStringLiteral("icc")).toObject();
    QCOMPARE(keysOf(icc), setOf({"cases", "readers", "a1", "a1_ci", "c1", "c1_ci"}));
    QCOMPARE(icc.value(QStringLiteral("cases")), QJsonValue(8));
    QCOMPARE(icc.value(QStringLiteral("readers")), QJsonValue(2));
    QVERIFY(near(icc.value(QStringLiteral("a1")), plain.a1));
    QVERIFY(near(icc.value(QStringLiteral("c1")), plain.c1));
    const double f = plain.msr / plain.mse;
    // With 8 cases and 2 readers both degrees of freedom are 7, as (8 - 1) * (2 - 1) = 7, so the
    // two ends use the same quantile. The k - 1 of the general formula is 1 below.
    const double fl = f / AS::fQuantile(0.975, 7, 7);
    const double fu = f * AS::fQuantile(0.975, 7, 7);
    QVERIFY(nearPair(icc.value(QStringLiteral("c1_ci")), (fl - 1) / (fl + 1), (fu - 1) / (fu + 1)));
    const QJsonArray a1Ci = icc.value(QStringLiteral("a1_ci")).toArray();
    QCOMPARE(a1Ci.size(), 2);
    // This interval is not computed again here; it is only required to enclose the estimate.
    QVERIFY(a1Ci.at(0).toDouble() < plain.a1 && plain.a1 < a1Ci.at(1).toDouble());

    // Cohen's kappa from the two-by-two counts of each threshold.
    const QJsonArray thresholds = json.value(QStringLiteral("thresholds")).toArray();
    QCOMPARE(thresholds.size(), 3);
    const double cuts[] = {30, 40, 46};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject t = thresholds.at(i).toObject();
        QCOMPARE(keysOf(t), setOf({"threshold", "cases", "agreement", "kappa", "kappa_kind"}));
        QCOMPARE(t.value(QStringLiteral("threshold")), QJsonValue(cuts[i]));
        QCOMPARE(t.value(QStringLiteral("cases")), QJsonValue(8));
        QCOMPARE(t.value(QStringLiteral("kappa_kind")).toString(), QStringLiteral("cohen"));
        int both = 0;
        int onlyA = 0;
        int onlyB = 0;
        for (const std::vector<double> &row : table) {
            // A mean exactly at the threshold counts as positive.
            const bool a = row[0] >= cuts[i];
            const bool b = row[1] >= cuts[i];
            both += a && b;
            onlyA += a && !b;
            onlyB += !a && b;
        }
        const int neither = 8 - both - onlyA - onlyB;
        const double observed = (both + neither) / n;
        // The chance that both say yes plus the chance that both say no. With both 4, only alice
        // 1, only bob 0 and neither 3, observed is 0.875, chance 5/8 * 4/8 + 3/8 * 4/8 = 0.5 and
        // kappa 0.75.
        const double chance = ((both + onlyA) / n) * ((both + onlyB) / n)
                + ((neither + onlyB) / n) * ((neither + onlyA) / n);
        QVERIFY(near(t.value(QStringLiteral("agreement")), observed));
        // The divisor cannot be 0: for both readers case 1 stays below 30 and case 8 above 46
        // whatever the scatter, so each has a yes and a no at every threshold.
        QVERIFY(near(t.value(QStringLiteral("kappa")), (observed - chance) / (1 - chance)));
    }

    // The text tables carry the same figures and name the models.
    const Run text = run({QStringLiteral("--stats"), path});
    QCOMPARE(text.exitCode, 0);
    const QString out = QString::fromUtf8(text.out);
    QVERIFY2(out.contains(QStringLiteral("ICC(A,1)"))
                     && out.contains(QStringLiteral("双向随机效应，绝对一致，单个阅片者"))
                     && out.contains(QStringLiteral("ICC(C,1)")),
             qPrintable(out));
    QVERIFY(out.contains(
            QString::number(readers.at(0).toObject().value(QStringLiteral("sw")).toDouble(), 'f', 2)));
    QVERIFY(out.contains(QString::number(bias, 'f', 2)));
    QVERIFY(out.contains(QStringLiteral("略去第5行")));
}

// One reading by one reader is a valid table, so the program succeeds with exit code 0. The
// figures it cannot give are null in the JSON, and the text gives the reason.
void tst_StatsCommandLine::tooLittleSaysWhatIsMissing()
{
    const QString path = m_dir.filePath(QStringLiteral("one.csv"));
    QFile::remove(path);
    QString error;
    QVERIFY(MeasurementCsv::append(reading(QStringLiteral("alice"), 1, 0.4, QDateTime::currentDateTime()),
                                   &error, path));

    const Run r = run({QStringLiteral("--stats"), path, QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(json.value(QStringLiteral("rows_used")), QJsonValue(1));
    const QJsonObject reader = json.value(QStringLiteral("readers")).toArray().at(0).toObject();
    QCOMPARE(reader.value(QStringLiteral("readings")), QJsonValue(1));
    // isNull is false for a key that is absent, so each key must be there with an explicit null.
    for (const char *figure : {"sw", "sw_ci", "repeatability_coefficient", "mean_abs_diff", "pointing_sd"})
        QVERIFY2(reader.value(QLatin1String(figure)).isNull(), figure);
    QCOMPARE(json.value(QStringLiteral("pairs")).toArray().size(), 0);
    const QJsonObject icc = json.value(QStringLiteral("icc")).toObject();
    // The number of readers is still reported although no correlation can be computed from one.
    QCOMPARE(icc.value(QStringLiteral("readers")), QJsonValue(1));
    for (const char *figure : {"a1", "a1_ci", "c1", "c1_ci"})
        QVERIFY2(icc.value(QLatin1String(figure)).isNull(), figure);
    for (const QJsonValue &t : json.value(QStringLiteral("thresholds")).toArray()) {
        QVERIFY(t.toObject().value(QStringLiteral("agreement")).isNull());
        QVERIFY(t.toObject().value(QStringLiteral("kappa")).isNull());
    }

    // The text says what is missing where the figures would stand.
    const Run text = run({QStringLiteral("--stats"), path});
    QCOMPARE(text.exitCode, 0);
    const QString out = QString::fromUtf8(text.out);
    QVERIFY2(out.contains(QStringLiteral("alice：没有读过两次或以上的病例")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("不足 2 位阅片者")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("至少要 2 位阅片者和 2 个每位阅片者都读过的病例")), qPrintable(out));
}

// No file of this name is created. The failure has its own exit code, and the message with the
// path goes to the error stream, so that a caller reading JSON from standard output gets nothing
// there.
void tst_StatsCommandLine::unreadableTable()
{
    const QString path = m_dir.filePath(QStringLiteral("no-such.csv"));
    const Run r = run({QStringLiteral("--stats"), path, QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(path) && r.err.contains(QStringLiteral("无法读取")), qPrintable(r.err));
}

TARNWICK_TEST_MAIN(tst_StatsCommandLine)
#include "tst_statscommandline.moc"
