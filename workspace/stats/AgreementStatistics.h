#pragma once

#include <QString>

#include <optional>
#include <vector>

// The formulas of reader agreement, plain functions of numbers: within-reader repeatability,
// Bland-Altman agreement of two readers, the two-way intraclass correlations of McGraw and Wong
// (1996) and the kappa of a yes/no judgement. The quantiles of t, F and chi-squared are Boost.Math's.
// Every figure that its data cannot give (too few values, no spread) is empty, and the result's
// `missing` says in Chinese what was lacking.
class AgreementStatistics
{
public:
    struct Interval
    {
        double low = 0;
        double high = 0;
    };

    // Quantile p (0 < p < 1); NaN when the degrees of freedom are not positive.
    static double tQuantile(double p, double df);
    static double chiSquaredQuantile(double p, double df);
    static double fQuantile(double p, double df1, double df2);

    struct WithinReader
    {
        int repeatedCases = 0; // cases with two readings or more
        int degreesOfFreedom = 0; // sum over those cases of (readings - 1)
        std::optional<double> sw; // pooled within-case SD
        std::optional<Interval> swCi; // 95 %, chi-squared
        std::optional<double> repeatabilityCoefficient; // 1.96 sqrt(2) sw
        std::optional<double> meanAbsDiff; // of each repeated case's first two readings
        QString missing;
    };
    // Each case's readings in the order they were taken; cases read once add nothing.
    static WithinReader withinReader(const std::vector<std::vector<double>> &cases);

    struct BlandAltman
    {
        int cases = 0;
        std::optional<double> bias; // mean of a - b
        std::optional<Interval> biasCi; // 95 %, t with cases - 1 degrees of freedom
        std::optional<double> sd; // of the differences
        std::optional<Interval> limits; // bias -+ multiplier sd
        // 95 %, limit -+ t sqrt(3 sd^2 / cases) (Bland and Altman's approximation)
        std::optional<Interval> lowLimitCi;
        std::optional<Interval> highLimitCi;
        QString missing;
    };
    // a[i] and b[i] are one case. Bland and Altman's 1986 example uses 2 as the multiplier.
    static BlandAltman blandAltman(const std::vector<double> &a, const std::vector<double> &b,
                                   double multiplier = 1.96);

    struct Icc
    {
        int cases = 0;
        int readers = 0;
        // The mean squares of the two-way analysis of variance: rows (cases), columns (readers), error.
        double msr = 0;
        double msc = 0;
        double mse = 0;
        std::optional<double> a1; // ICC(A,1): two-way random effects, absolute agreement, single rater
        std::optional<Interval> a1Ci;
        std::optional<double> c1; // ICC(C,1): two-way, consistency, single rater
        std::optional<Interval> c1Ci;
        QString missing;
    };
    // table[case][reader], complete (every reader read every case).
    static Icc icc(const std::vector<std::vector<double>> &table);

    enum class KappaKind { None, Cohen, Fleiss };
    struct Agreement
    {
        int cases = 0;
        int readers = 0;
        std::optional<double> share; // of the cases on which every reader says the same
        std::optional<double> kappa;
        KappaKind kind = KappaKind::None; // Cohen's for two readers, Fleiss' for more
        QString missing;
    };
    // positive[case][reader].
    static Agreement agreement(const std::vector<std::vector<bool>> &positive);
};
