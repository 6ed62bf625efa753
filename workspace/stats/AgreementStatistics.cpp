/*
 * Computes the agreement figures from plain numbers: repeat spread within a reader, Bland-Altman
 * for two readers, intraclass correlations and kappa. The methods share no state; each fills a
 * result step by step and returns early with a reason in missing once the data no longer suffice,
 * keeping what it has found so far. Confidence intervals come from the quantile methods, whose NaN
 * runs through the arithmetic until finiteInterval turns it into an empty interval.
 */
#include "workspace/stats/AgreementStatistics.h"

#include <QCoreApplication>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AgreementStatistics", text);
}

namespace policies = boost::math::policies;
// A quantile that cannot be had is NaN, which the callers turn into an empty figure; nothing throws.
using Quiet = policies::policy<
        policies::domain_error<policies::ignore_error>, policies::overflow_error<policies::ignore_error>,
        policies::evaluation_error<policies::ignore_error>, policies::pole_error<policies::ignore_error>>;

constexpr double noQuantile = std::numeric_limits<double>::quiet_NaN();

// The ends 0 and 1 are excluded because a quantile there can be infinite. NaN fails the
// comparisons, so it is refused as well.
bool usable(double p, double df)
{
    return p > 0 && p < 1 && df > 0 && std::isfinite(df);
}

std::optional<AgreementStatistics::Interval> finiteInterval(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return std::nullopt;
    return AgreementStatistics::Interval {low, high};
}

// The list must not be empty, or this is 0 / 0; both callers check the size first.
double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / double(v.size());
}

} // namespace

double AgreementStatistics::tQuantile(double p, double df)
{
    if (!usable(p, df))
        return noQuantile;
    return boost::math::quantile(boost::math::students_t_distribution<double, Quiet>(df), p);
}

double AgreementStatistics::chiSquaredQuantile(double p, double df)
{
    if (!usable(p, df))
        return noQuantile;
    return boost::math::quantile(boost::math::chi_squared_distribution<double, Quiet>(df), p);
}

double AgreementStatistics::fQuantile(double p, double df1, double df2)
{
    if (!usable(p, df1) || !usable(p, df2))
        return noQuantile;
    return boost::math::quantile(boost::math::fisher_f_distribution<double, Quiet>(df1, df2), p);
}

// Pools the squared deviations from each case's own mean, so differences between cases do not
// count. Cases {10, 12} and {20, 20, 23} give squares 2 + 6 and degrees of freedom 1 + 2, so sw is
// the root of 8 / 3, about 1.63. The mean absolute difference is (2 + 0) / 2 = 1, as only the
// first two readings enter it.
AgreementStatistics::WithinReader
AgreementStatistics::withinReader(const std::vector<std::vector<double>> &cases)
{
    WithinReader w;
    double squares = 0;
    double absDiffs = 0;
    for (const std::vector<double> &readings : cases) {
        // A single reading says nothing about spread, and readings[1] below needs a second one.
        if (readings.size() < 2)
            continue;
        const double m = mean(readings);
        for (double x : readings)
            squares += (x - m) * (x - m);
        w.degreesOfFreedom += int(readings.size()) - 1;
        absDiffs += std::abs(readings[0] - readings[1]);
        ++w.repeatedCases;
    }
    if (w.repeatedCases == 0) {
        w.missing = tr("没有读过两次或以上的病例");
        return w;
    }
    const double df = w.degreesOfFreedom;
    w.sw = std::sqrt(squares / df);
    // The larger quantile is the divisor of the lower bound, so the two look swapped but are not.
    w.swCi = finiteInterval(std::sqrt(squares / chiSquaredQuantile(0.975, df)),
                            std::sqrt(squares / chiSquaredQuantile(0.025, df)));
    // The difference of two readings has twice the variance of one, hence the root of 2.
    w.repeatabilityCoefficient = 1.96 * std::sqrt(2.0) * *w.sw;
    w.meanAbsDiff = absDiffs / w.repeatedCases;
    return w;
}

// Values are paired by position, so a[i] and b[i] must belong to the same case; extra values in
// the longer list are ignored. Differences 1, 2 and 3 give bias 2 and SD 1, and with a multiplier
// of 1.96 the limits 0.04 and 3.96.
AgreementStatistics::BlandAltman AgreementStatistics::blandAltman(const std::vector<double> &a,
                                                                  const std::vector<double> &b,
                                                                  double multiplier)
{
    BlandAltman r;
    r.cases = int(std::min(a.size(), b.size()));
    if (r.cases == 0) {
        r.missing = tr("没有两位阅片者都读过的病例");
        return r;
    }
    std::vector<double> d;
    d.reserve(size_t(r.cases));
    for (int i = 0; i < r.cases; ++i)
        d.push_back(a[size_t(i)] - b[size_t(i)]);
    const double bias = mean(d);
    r.bias = bias;
    // One case keeps its bias, but the SD would divide by n - 1 = 0.
    if (r.cases < 2) {
        r.missing = tr("两位阅片者都读过的病例只有 1 个，差值的 SD 与置信区间至少要 2 个");
        return r;
    }
    double squares = 0;
    for (double x : d)
        squares += (x - bias) * (x - bias);
    const double n = r.cases;
    const double sd = std::sqrt(squares / (n - 1));
    r.sd = sd;
    const double t = tQuantile(0.975, n - 1);
    const double biasHalf = t * sd / std::sqrt(n);
    r.biasCi = finiteInterval(bias - biasHalf, bias + biasHalf);
    const double low = bias - multiplier * sd;
    const double high = bias + multiplier * sd;
    r.limits = Interval {low, high};
    const double limitHalf = t * std::sqrt(3 * sd * sd / n);
    r.lowLimitCi = finiteInterval(low - limitHalf, low + limitHalf);
    r.highLimitCi = finiteInterval(high - limitHalf, high + limitHalf);
    return r;
}

// Rows are cases and columns readers, and each row must be as long as the first. Splits the
// variance into cases (msr), readers (msc) and the rest (mse). For {10, 12} and {20, 22} these are
// 100, 4 and 0: c1 is 1, as a constant offset does not count against consistency, while a1 is 100
// / 104, about 0.96.
AgreementStatistics::Icc AgreementStatistics::icc(const std::vector<std::vector<double>> &table)
{
    Icc r;
    r.cases = int(table.size());
    r.readers = table.empty() ? 0 : int(table.front().size());
    if (r.readers < 2 || r.cases < 2) {
        r.missing = tr("至少要 2 位阅片者和 2 个每位阅片者都读过的病例");
        return r;
    }
    const int n = r.cases;
    const int k = r.readers;
    std::vector<double> rowMeans(size_t(n), 0);
    std::vector<double> columnMeans(size_t(k), 0);
    double grand = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) {
            const double x = table[size_t(i)][size_t(j)];
            rowMeans[size_t(i)] += x / k;
            columnMeans[size_t(j)] += x / n;
            grand += x / (double(n) * k);
        }
    }
    double ssr = 0;
    double ssc = 0;
    double sse = 0;
    for (int i = 0; i < n; ++i)
        ssr += k * (rowMeans[size_t(i)] - grand) * (rowMeans[size_t(i)] - grand);
    for (int j = 0; j < k; ++j)
        ssc += n * (columnMeans[size_t(j)] - grand) * (columnMeans[size_t(j)] - grand);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) {
            const double e
                    = table[size_t(i)][size_t(j)] - rowMeans[size_t(i)] - columnMeans[size_t(j)] + grand;
            sse += e * e;
        }
    }
    const double dfr = n - 1;
    const double dfc = k - 1;
    const double dfe = dfr * dfc;
    r.msr = ssr / dfr;
    r.msc = ssc / dfc;
    r.mse = sse / dfe;
    const double msr = r.msr;
    const double msc = r.msc;
    const double mse = r.mse;

    const double consistencyDenominator = msr + (k - 1) * mse;
    const double agreementDenominator = consistencyDenominator + k * (msc - mse) / n;
    // Written as a negated test so that NaN stops here too.
    if (!(consistencyDenominator > 0) || !(agreementDenominator > 0)) {
        r.missing = tr("所有读数都相同，没有可分的方差");
        return r;
    }
    r.c1 = (msr - mse) / consistencyDenominator;
    r.a1 = (msr - mse) / agreementDenominator;
    // F below divides by mse; the two coefficients are already set and stay in the result.
    if (!(mse > 0)) {
        r.missing = tr("误差均方为 0（各阅片者之差处处相同），置信区间无从计算");
        return r;
    }

    // McGraw and Wong (1996), Table 7: ICC(C,1) from F = MSR / MSE.
    const double f = msr / mse;
    const double fLow = f / fQuantile(0.975, dfr, dfe);
    // The degrees of freedom are swapped on purpose: multiplying by this quantile equals dividing
    // by the 0.025 quantile of the first order.
    const double fHigh = f * fQuantile(0.975, dfe, dfr);
    r.c1Ci = finiteInterval((fLow - 1) / (fLow + k - 1), (fHigh - 1) / (fHigh + k - 1));

    // ICC(A,1) with Satterthwaite's degrees of freedom v for the denominator.
    const double rho = *r.a1;
    if (rho < 1) {
        const double a = k * rho / (n * (1 - rho));
        const double b = 1 + k * rho * (n - 1) / (n * (1 - rho));
        const double am = a * msc;
        const double bm = b * mse;
        // Usually not a whole number, which is why the quantile methods take degrees of freedom as
        // double.
        const double v = (am + bm) * (am + bm) / (am * am / dfc + bm * bm / dfe);
        const double fStar = fQuantile(0.975, dfr, v);
        const double fStarUp = fQuantile(0.975, v, dfr);
        const double rest = k * msc + (double(k) * n - k - n) * mse;
        r.a1Ci = finiteInterval(n * (msr - fStar * mse) / (fStar * rest + n * msr),
                                n * (fStarUp * msr - mse) / (rest + n * fStarUp * msr));
    }
    if (!r.a1Ci || !r.c1Ci)
        r.missing = tr("F 分布的分位数无法求得，缺少置信区间");
    return r;
}

// Rows are cases and columns readers, with rows of equal length.
AgreementStatistics::Agreement AgreementStatistics::agreement(const std::vector<std::vector<bool>> &positive)
{
    Agreement r;
    r.cases = int(positive.size());
    r.readers = positive.empty() ? 0 : int(positive.front().size());
    if (r.readers < 2 || r.cases < 1) {
        r.missing = tr("至少要 2 位阅片者和 1 个每位阅片者都读过的病例");
        return r;
    }
    const int n = r.cases;
    const int k = r.readers;
    int unanimous = 0;
    int positives = 0;
    double pairShare = 0; // Fleiss' P_i summed
    std::vector<int> positivesOf(size_t(k), 0);
    for (const std::vector<bool> &row : positive) {
        int c = 0;
        for (int j = 0; j < k; ++j) {
            if (row[size_t(j)]) {
                ++c;
                ++positivesOf[size_t(j)];
            }
        }
        positives += c;
        if (c == 0 || c == k)
            ++unanimous;
        // The share of reader pairs that agree on this case. With 3 readers and 2 positives it is
        // (2 + 0) / 6, a third.
        pairShare += double(c * (c - 1) + (k - c) * (k - c - 1)) / (double(k) * (k - 1));
    }
    r.share = double(unanimous) / n;

    double observed = 0;
    double chance = 0;
    // Two readers each keep their own positive rate, while more readers share a pooled one. Two
    // readers with rates 0.5 and 0.6 have chance 0.3 + 0.2 = 0.5; if they agree on 0.9 of the
    // cases, kappa is 0.4 / 0.5 = 0.8.
    if (k == 2) {
        r.kind = KappaKind::Cohen;
        const double pa = double(positivesOf[0]) / n;
        const double pb = double(positivesOf[1]) / n;
        observed = *r.share;
        chance = pa * pb + (1 - pa) * (1 - pb);
    } else {
        r.kind = KappaKind::Fleiss;
        const double p = double(positives) / (double(n) * k);
        observed = pairShare / n;
        chance = p * p + (1 - p) * (1 - p);
    }
    // When all readings fall in one class chance is 1 and kappa would be 0 / 0. The share and the
    // kind are still returned.
    if (!(1 - chance > 0)) {
        r.missing = tr("所有判读同属一类，kappa 无定义");
        return r;
    }
    r.kappa = (observed - chance) / (1 - chance);
    return r;
}
