#pragma once

#include <QVector>

// How one picture is shown, for the session only: a linear window over its grey values (in the
// units of its levels: modality values for DICOM, 0-255 for 8-bit pictures) and an inversion on
// top. Display only; nothing measured or saved depends on it.
struct DisplaySettings
{
    double centre = 127.5;
    double width = 256;
    bool invert = false;

    // The whole 0-255 range, which leaves 8-bit values as they are.
    static DisplaySettings fullRange() { return DisplaySettings(); }

    bool operator==(const DisplaySettings &other) const
    {
        return centre == other.centre && width == other.width && invert == other.invert;
    }
    bool operator!=(const DisplaySettings &other) const { return !(*this == other); }

    // Screen grey level of one value, by the DICOM linear window (centre - 0.5, width - 1) that
    // the library renders with, turned over for MONOCHROME1 (flip) and truncated as the library
    // does both; then the negative of that when invert is set.
    int level(double value, bool flip) const;

    // level() of first + i * step for i = 0 .. count - 1: the lookup table a picture applies.
    QVector<unsigned char> table(double first, double step, int count, bool flip) const;
};
