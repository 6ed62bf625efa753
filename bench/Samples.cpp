/*
 * Computes the statistics afresh from the stored values on each call, caching nothing.
 */
#include "bench/Samples.h"

#include <algorithm>
#include <cmath>

double Samples::median() const
{
    if (m_values.empty())
        return std::nan("");
    // Sorting a copy keeps m_values in insertion order.
    std::vector<double> v = m_values;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Values 1, 2, 4, 10 give 0.5 * (2 + 4) = 3.
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double Samples::min() const
{
    // For an empty vector min_element returns end(), which must not be dereferenced.
    return m_values.empty() ? std::nan("") : *std::min_element(m_values.begin(), m_values.end());
}

double Samples::max() const
{
    return m_values.empty() ? std::nan("") : *std::max_element(m_values.begin(), m_values.end());
}

QString Samples::summary(int decimals) const
{
    // Without this, an empty set would print nan three times.
    if (m_values.empty())
        return QStringLiteral("n/a");
    return QStringLiteral("%1 [%2-%3]")
            .arg(median(), 0, 'f', decimals)
            .arg(min(), 0, 'f', decimals)
            .arg(max(), 0, 'f', decimals);
}
