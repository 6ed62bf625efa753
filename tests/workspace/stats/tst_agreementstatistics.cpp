// The formulas of reader agreement: the quantiles against printed tables, the worked examples of
// Shrout and Fleiss (1979) and Bland and Altman (1986) as published, random data against a second
// computation written out here, kappa against tables worked by hand, and the figures that too
// little data cannot give.

#include "tests/support/TestSupport.h"
#include "tests/workspace/stats/StatsTestSupport.h"
#include "workspace/stats/AgreementStatistics.h"

#include <QRandomGenerator>

#include <cmath>
#include <optional>

using AS = AgreementStatistics;
using Table = std::vector<std::vector<double>>;
using Judgements = std::vector<std::vector<bool>>;
Q_DECLARE_METATYPE(Judgements)
Q_DECLARE_METATYPE(AgreementStatistics::KappaKind)

namespace {

// Shrout and Fleiss (1979), Table 2: six targets (rows) rated by four judges (columns).
const Table shroutFleiss {{9, 2, 5, 8}, {6, 1, 3, 2},  {8, 4, 6, 8},
                          {7, 1, 2, 6}, {10, 5, 6, 9}, {6, 2, 4, 7}};

// Bland and Altman (1986), Table 1: peak expiratory flow (l/min) of 17 subjects, the first
// reading with the Wright meter and the first with the mini Wright meter.
const std::vector<double> wright {494, 395, 516, 434, 476, 557, 413, 442, 650,
                                  433, 417, 656, 267, 478, 178, 423, 427};
const std::vector<double> miniWright {512, 430, 520, 428, 500, 600, 364, 380, 658,
                                      445, 432, 626, 260, 477, 259, 350, 451};

bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

class tst_AgreementStatistics : public QObject
{
    Q_OBJECT

private slots:
    void quantiles_data();
    void quantiles();
    void shroutFleissExample();
    void blandAltmanExample();
    void randomDataAgainstPlainSums();
    void kappa_data();
    void kappa();
    void tooLittleData();
};

void tst_AgreementStatistics::quantiles_data()
{
    QTest::addColumn<QString>("distribution");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("df1");
    QTest::addColumn<double>("df2");
    QTest::addColumn<double>("printed");
    // Values as statistical tables print them (four or five significant digits).
    QTest::newRow("t 0.975, 1 df") << "t" << 0.975 << 1.0 << 0.0 << 12.706;
    QTest::newRow("t 0.975, 16 df") << "t" << 0.975 << 16.0 << 0.0 << 2.1199;
    QTest::newRow("t 0.975, 24 df") << "t" << 0.975 << 24.0 << 0.0 << 2.0639;
    QTest::newRow("chi-squared 0.975, 10 df") << "chi2" << 0.975 << 10.0 << 0.0 << 20.483;
    QTest::newRow("chi-squared 0.025, 10 df") << "chi2" << 0.025 << 10.0 << 0.0 << 3.2470;
    QTest::newRow("chi-squared 0.025, 1 df") << "chi2" << 0.025 << 1.0 << 0.0 << 0.00098207;
    QTest::newRow("F 0.975, 5 and 15 df") << "F" << 0.975 << 5.0 << 15.0 << 3.5764;
    QTest::newRow("F 0.975, 15 and 5 df") << "F" << 0.975 << 15.0 << 5.0 << 6.4277;
}

void tst_AgreementStatistics::quantiles()
{
    QFETCH(QString, distribution);
    QFETCH(double, p);
    QFETCH(double, df1);
    QFETCH(double, df2);
    QFETCH(double, printed);
    double q = 0;
    if (distribution == QLatin1String("t"))
        q = AS::tQuantile(p, df1);
    else if (distribution == QLatin1String("chi2"))
        q = AS::chiSquaredQuantile(p, df1);
    else
        q = AS::fQuantile(p, df1, df2);
    QVERIFY2(std::abs(q / printed - 1) < 2e-4, qPrintable(QString::number(q, 'g', 10)));
    // No degrees of freedom: no quantile, and nothing thrown.
    QVERIFY(std::isnan(AS::tQuantile(p, 0)));
    QVERIFY(std::isnan(AS::fQuantile(p, 3, 0)));
}

void tst_AgreementStatistics::shroutFleissExample()
{
    const AS::Icc icc = AS::icc(shroutFleiss);
    QCOMPARE(icc.cases, 6);
    QCOMPARE(icc.readers, 4);
    // The paper's analysis of variance: between-targets 11.24, between-judges 32.49, residual 1.02.
    QVERIFY(near(icc.msr, 11.24, 0.005));
    QVERIFY(near(icc.msc, 32.49, 0.005));
    QVERIFY(near(icc.mse, 1.02, 0.005));
    // ICC(2,1) = 0.29 and ICC(3,1) = 0.71 as published.
    QVERIFY(icc.a1 && icc.c1);
    QCOMPARE(QString::number(*icc.a1, 'f', 2), QStringLiteral("0.29"));
    QCOMPARE(QString::number(*icc.c1, 'f', 2), QStringLiteral("0.71"));
    // McGraw and Wong's intervals for this table, worked by hand from their Table 7 with tabled
    // F quantiles: ICC(C,1) 0.34 to 0.95, ICC(A,1) 0.019 to 0.76.
    QVERIFY(icc.a1Ci && icc.c1Ci);
    QVERIFY2(near(icc.c1Ci->low, 0.342, 0.005) && near(icc.c1Ci->high, 0.946, 0.005),
             qPrintable(QStringLiteral("%1 %2").arg(icc.c1Ci->low).arg(icc.c1Ci->high)));
    QVERIFY2(near(icc.a1Ci->low, 0.019, 0.005) && near(icc.a1Ci->high, 0.761, 0.005),
             qPrintable(QStringLiteral("%1 %2").arg(icc.a1Ci->low).arg(icc.a1Ci->high)));
    QVERIFY(icc.missing.isEmpty());
}

void tst_AgreementStatistics::blandAltmanExample()
{
    // The paper draws its limits at 2 SD from the bias and SD it prints, -2.1 and 38.8: -2.1 -+ 77.6
    // gives its -79.7 and 75.5. Unrounded, the limits are -79.65 and 75.41.
    const AS::BlandAltman paper = AS::blandAltman(wright, miniWright, 2);
    QCOMPARE(paper.cases, 17);
    QVERIFY(paper.bias && paper.sd && paper.limits);
    QCOMPARE(QString::number(*paper.bias, 'f', 1), QStringLiteral("-2.1"));
    QCOMPARE(QString::number(*paper.sd, 'f', 1), QStringLiteral("38.8"));
    const double printedBias = QString::number(*paper.bias, 'f', 1).toDouble();
    const double printedSd = QString::number(*paper.sd, 'f', 1).toDouble();
    QCOMPARE(QString::number(printedBias - 2 * printedSd, 'f', 1), QStringLiteral("-79.7"));
    QCOMPARE(QString::number(printedBias + 2 * printedSd, 'f', 1), QStringLiteral("75.5"));
    QVERIFY(near(paper.limits->low, -79.7, 0.1) && near(paper.limits->high, 75.5, 0.1));

    // The program's limits are at 1.96 SD; the intervals use t with 16 degrees of freedom.
    const AS::BlandAltman r = AS::blandAltman(wright, miniWright);
    const double bias = -36.0 / 17;
    double squares = 0;
    for (size_t i = 0; i < wright.size(); ++i)
        squares += std::pow(wright[i] - miniWright[i] - bias, 2);
    const double sd = std::sqrt(squares / 16);
    const double t16 = 2.1199053;
    QVERIFY(near(*r.bias, bias, 1e-12));
    QVERIFY(near(*r.sd, sd, 1e-12));
    QVERIFY(near(r.limits->low, bias - 1.96 * sd, 1e-9) && near(r.limits->high, bias + 1.96 * sd, 1e-9));
    QVERIFY(near(r.biasCi->low, bias - t16 * sd / std::sqrt(17.0), 1e-5));
    QVERIFY(near(r.biasCi->high, bias + t16 * sd / std::sqrt(17.0), 1e-5));
    const double limitHalf = t16 * std::sqrt(3 * sd * sd / 17);
    QVERIFY(near(r.lowLimitCi->low, bias - 1.96 * sd - limitHalf, 1e-5));
    QVERIFY(near(r.highLimitCi->high, bias + 1.96 * sd + limitHalf, 1e-5));
    QVERIFY(r.missing.isEmpty());
}

void tst_AgreementStatistics::randomDataAgainstPlainSums()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    auto uniform
            = [&random](double low, double high) { return low + (high - low) * random.generateDouble(); };

    for (int round = 0; round < 20; ++round) {
        const int n = 3 + int(random.bounded(30));
        const int k = 2 + int(random.bounded(4));
        Table table(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(k)));
        std::vector<double> bias(static_cast<size_t>(k));
        for (double &b : bias)
            b = uniform(-3, 3);
        for (auto &row : table) {
            const double truth = uniform(10, 60);
            for (int j = 0; j < k; ++j)
                row[size_t(j)] = truth + bias[size_t(j)] + uniform(-4, 4);
        }

        const StatsTest::PlainIcc plain = StatsTest::plainIcc(table);
        const double msr = plain.msr;
        const double mse = plain.mse;
        const double c1 = plain.c1;
        const double a1 = plain.a1;

        const AS::Icc icc = AS::icc(table);
        QVERIFY(icc.a1 && icc.c1 && icc.a1Ci && icc.c1Ci);
        QVERIFY2(near(*icc.c1, c1, 1e-9), qPrintable(QString::number(round)));
        QVERIFY2(near(*icc.a1, a1, 1e-9), qPrintable(QString::number(round)));
        // Consistency: Shrout and Fleiss's ICC(3,1) interval, which McGraw and Wong's ICC(C,1) is.
        const double f = msr / mse;
        const double fl = f / AS::fQuantile(0.975, n - 1, (n - 1) * (k - 1));
        const double fu = f * AS::fQuantile(0.975, (n - 1) * (k - 1), n - 1);
        QVERIFY(near(icc.c1Ci->low, (fl - 1) / (fl + k - 1), 1e-9));
        QVERIFY(near(icc.c1Ci->high, (fu - 1) / (fu + k - 1), 1e-9));
        // The estimate lies inside its own intervals.
        QVERIFY(icc.a1Ci->low <= *icc.a1 && *icc.a1 <= icc.a1Ci->high);
        QVERIFY(icc.c1Ci->low <= *icc.c1 && *icc.c1 <= icc.c1Ci->high);

        // Duplicate readings of one reader: s_w^2 is the sum of squared differences over 2m.
        std::vector<std::vector<double>> cases;
        double differences = 0;
        double absolute = 0;
        for (const auto &row : table) {
            cases.push_back({row[0], row[1]});
            differences += std::pow(row[0] - row[1], 2);
            absolute += std::abs(row[0] - row[1]);
        }
        cases.push_back({table[0][0]}); // read once: adds nothing
        const AS::WithinReader w = AS::withinReader(cases);
        const double sw = std::sqrt(differences / (2 * n));
        QCOMPARE(w.repeatedCases, n);
        QCOMPARE(w.degreesOfFreedom, n);
        QVERIFY(near(*w.sw, sw, 1e-9));
        QVERIFY(near(*w.repeatabilityCoefficient, 2.7718585822512662 * sw, 1e-9));
        QVERIFY(near(*w.meanAbsDiff, absolute / n, 1e-9));
        QVERIFY(near(w.swCi->low, sw * std::sqrt(n / AS::chiSquaredQuantile(0.975, n)), 1e-9));
        QVERIFY(near(w.swCi->high, sw * std::sqrt(n / AS::chiSquaredQuantile(0.025, n)), 1e-9));
    }
}

void tst_AgreementStatistics::kappa_data()
{
    QTest::addColumn<Judgements>("positive");
    QTest::addColumn<AS::KappaKind>("kind");
    QTest::addColumn<double>("share");
    QTest::addColumn<double>("kappa");
    // Two readers, ten cases: both positive 4, only the first 1, only the second 2, neither 3.
    // Observed 0.7; by chance 0.5 x 0.6 + 0.5 x 0.4 = 0.5; kappa (0.7 - 0.5) / 0.5 = 0.4.
    Judgements two;
    for (int i = 0; i < 4; ++i)
        two.push_back({true, true});
    two.push_back({true, false});
    for (int i = 0; i < 2; ++i)
        two.push_back({false, true});
    for (int i = 0; i < 3; ++i)
        two.push_back({false, false});
    QTest::newRow("Cohen, two readers") << two << AS::KappaKind::Cohen << 0.7 << 0.4;
    // Three readers, four cases with 3, 0, 2 and 1 positives: P_i 1, 1, 1/3, 1/3, mean 2/3; the
    // positive share 6/12 gives 0.5 by chance; kappa (2/3 - 1/2) / (1/2) = 1/3. Unanimous: 2 of 4.
    const Judgements three {
            {true, true, true}, {false, false, false}, {true, true, false}, {false, false, true}};
    QTest::newRow("Fleiss, three readers") << three << AS::KappaKind::Fleiss << 0.5 << 1.0 / 3;
    // Complete disagreement of two readers that each say yes half the time: kappa -1.
    const Judgements opposite {{true, false}, {false, true}};
    QTest::newRow("Cohen, opposite") << opposite << AS::KappaKind::Cohen << 0.0 << -1.0;
}

void tst_AgreementStatistics::kappa()
{
    QFETCH(Judgements, positive);
    QFETCH(AS::KappaKind, kind);
    QFETCH(double, share);
    QFETCH(double, kappa);
    const AS::Agreement a = AS::agreement(positive);
    QCOMPARE(a.kind, kind);
    QVERIFY(a.share && a.kappa);
    QVERIFY2(near(*a.share, share, 1e-12), qPrintable(QString::number(*a.share)));
    QVERIFY2(near(*a.kappa, kappa, 1e-12), qPrintable(QString::number(*a.kappa)));
}

void tst_AgreementStatistics::tooLittleData()
{
    // No case read twice: no s_w, and the reason.
    const AS::WithinReader once = AS::withinReader({{30}, {40}});
    QVERIFY(!once.sw && !once.swCi && !once.repeatabilityCoefficient && !once.meanAbsDiff);
    QVERIFY(once.missing.contains(QStringLiteral("两次")));

    const AS::BlandAltman none = AS::blandAltman({}, {});
    QVERIFY(!none.bias && !none.missing.isEmpty());
    // One common case gives a difference but no spread.
    const AS::BlandAltman one = AS::blandAltman({31}, {30});
    QCOMPARE(one.bias, std::optional<double>(1));
    QVERIFY(!one.sd && !one.biasCi && !one.limits && !one.lowLimitCi && !one.highLimitCi);
    QVERIFY(one.missing.contains(QStringLiteral("2")));

    for (const Table &t : {Table {{30, 31, 32}}, Table {{30}, {40}}, Table {}}) {
        const AS::Icc icc = AS::icc(t);
        QVERIFY(!icc.a1 && !icc.c1 && !icc.a1Ci && !icc.c1Ci);
        QVERIFY(icc.missing.contains(QStringLiteral("至少")));
    }
    const AS::Icc flat = AS::icc({{30, 30}, {30, 30}});
    QVERIFY(!flat.a1 && !flat.c1 && !flat.missing.isEmpty());

    // Everyone says no everywhere: they agree on every case, but kappa has no meaning.
    const AS::Agreement allNo = AS::agreement({{false, false}, {false, false}});
    QCOMPARE(allNo.share, std::optional<double>(1));
    QVERIFY(!allNo.kappa && !allNo.missing.isEmpty());
    const AS::Agreement alone = AS::agreement({{true}, {false}});
    QVERIFY(!alone.share && !alone.kappa && alone.kind == AS::KappaKind::None);
}

QTEST_GUILESS_MAIN(tst_AgreementStatistics)
#include "tst_agreementstatistics.moc"
