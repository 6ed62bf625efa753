#pragma once

#include "workspace/stats/AgreementStatistics.h"

#include <QString>

#include <optional>
#include <vector>

// The figures of reader agreement from a list of readings, in percentage points: per reader the
// repeatability over the cases read twice or more, per pair of readers Bland-Altman over the
// cases both read, and over the cases every reader read the intraclass correlations and the
// agreement at the thresholds. A reader's value for a case is the mean of that reader's readings
// of it. Readers are sorted by name (code-point order), a pair's first reader before its second.
class ReaderAgreement
{
public:
    struct Reading
    {
        QString reader;
        QString caseKey; // the same pictures give the same key
        double value = 0; // percentage points
        // Percentage points one screen pixel of pointing moves the ratio by; empty when the row
        // does not say how large a screen pixel was.
        std::optional<double> pointing;
    };

    // One case in a plot: the mean it is drawn at and the difference drawn up.
    struct PlotPoint
    {
        double mean = 0;
        double difference = 0;
    };

    struct Reader
    {
        QString name;
        int cases = 0;
        int readings = 0;
        int repeatedCases = 0;
        AgreementStatistics::WithinReader within;
        // Mean of the pointing figure over the readings of the repeated cases, over the
        // pointingRows of them that have one.
        std::optional<double> pointing;
        int pointingRows = 0;
        int repeatedReadings = 0;
        QString pointingMissing;
        // Each repeated case: the mean of its first two readings and their absolute difference.
        std::vector<PlotPoint> repeats;
    };

    struct Pair
    {
        QString a;
        QString b;
        AgreementStatistics::BlandAltman blandAltman; // of a - b
        // Each case both read: the mean of the two readers' means, and a's mean less b's.
        std::vector<PlotPoint> points;
    };

    struct Threshold
    {
        double percent = 0; // positive at or above it
        AgreementStatistics::Agreement agreement;
    };

    struct Result
    {
        std::vector<Reader> readers;
        std::vector<Pair> pairs;
        AgreementStatistics::Icc icc; // over the cases every reader read
        std::vector<Threshold> thresholds; // the same cases
    };

    static const std::vector<double> &thresholds(); // 30, 40 and 46 %

    // readings in the order they were taken: a case's first two readings are its first two here.
    static Result compute(const std::vector<Reading> &readings);
};
