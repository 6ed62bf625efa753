/*
 * Maps grey values to screen levels through a linear window, singly or as a lookup table filled by
 * the same function.
 */
#include "workspace/basics/DisplaySettings.h"

#include <algorithm>
#include <cmath>

int DisplaySettings::level(double value, bool flip) const
{
    // A width of 1 or less gives w1 = 0; left then equals right, so no number reaches the division
    // by w1.
    const double w1 = std::max(width, 1.0) - 1;
    const double left = centre - 0.5 - w1 / 2;
    const double right = centre - 0.5 + w1 / 2;
    double y;
    if (value <= left)
        y = 0;
    else if (value > right)
        y = 255;
    else
        y = ((value - (centre - 0.5)) / w1 + 0.5) * 255;
    // Turned over before truncation: y = 100.5 becomes 154.5 and shows 154, not 255 - 100 = 155.
    if (flip)
        y = 255 - y;
    const int shown = std::clamp(int(y), 0, 255);
    // The user's inversion is the exact negative of what is shown.
    return invert ? 255 - shown : shown;
}

QVector<unsigned char> DisplaySettings::table(double first, double step, int count, bool flip) const
{
    QVector<unsigned char> lut(std::max(count, 0));
    for (int i = 0; i < lut.size(); ++i)
        lut[i] = static_cast<unsigned char>(level(first + i * step, flip));
    return lut;
}
