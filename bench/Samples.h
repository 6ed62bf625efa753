#pragma once

#include <QString>

#include <vector>

// Repeated measurements of one quantity; reports the median with the minimum and maximum.
class Samples
{
public:
    void add(double value) { m_values.push_back(value); }
    int count() const { return int(m_values.size()); }
    bool isEmpty() const { return m_values.empty(); }
    double median() const;
    double min() const;
    double max() const;

    // "12.3 [11.9-14.0]" with the given decimals; "n/a" when empty.
    QString summary(int decimals = 1) const;

private:
    std::vector<double> m_values;
};
