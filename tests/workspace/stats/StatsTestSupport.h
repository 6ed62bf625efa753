#pragma once

// Readings for the reader-agreement tests and benchmark: rows that --verify's check accepts, with
// a chosen reader, case and ratio, written with the program's own CSV writer.

#include "tests/workspace/record/MeasurementTestSupport.h"
#include "workspace/record/MeasurementCsv.h"
#include "workspace/session/Measurement.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace StatsTest {

// The hash of picture n (0 to 2) of a case: 64 lower-case hex digits.
inline QString hashOf(int caseNumber, int n)
{
    return QStringLiteral("%1").arg(quint64(caseNumber) * 3 + quint64(n) + 1, 64, 16, QLatin1Char('0'));
}

// The consistent record with P2 moved along the x axis so that the ratio is about `ratio`
// (between 0.1 and 0.9), everything that follows from the points computed as the workspace does.
inline MeasurementRecord reading(const QString &user, int caseNumber, double ratio, const QDateTime &time)
{
    MeasurementRecord r = MeasurementTest::consistentRecord();
    r.user = user;
    r.time = time;
    for (int n = 0; n < 3; ++n)
        r.pictures[size_t(n)]->sha256 = hashOf(caseNumber, n);
    r.p2 = MeasurementTest::pick(1, QPointF(40 / ratio, 0));
    const std::optional<Measurement::Crossing> c
            = Measurement::evaluate(r.landmark1->scene, r.landmark2->scene, r.p1->scene, r.p2->scene);
    r.p3->scene = c->p3;
    r.p3->grid = MeasurementTest::pick(1, c->p3).grid;
    r.t = c->t;
    r.ratio = c->ratio;
    r.crossingAngle = c->angle;
    return r;
}

// What one screen pixel on the most sensitive of the four points moves the ratio by, in percentage
// points, at the zoom the row keeps: t's gradients taken by central differences.
inline double numericPointing(const MeasurementRecord &r)
{
    const QPointF points[4] = {r.landmark1->scene, r.landmark2->scene, r.p1->scene, r.p2->scene};
    const double h = 1e-4;
    double worst = 0;
    for (int i = 0; i < 4; ++i) {
        double gradient[2] = {0, 0};
        for (int axis = 0; axis < 2; ++axis) {
            double t[2] = {0, 0};
            for (int side = 0; side < 2; ++side) {
                QPointF moved[4] = {points[0], points[1], points[2], points[3]};
                const double step = side == 0 ? h : -h;
                moved[i] += axis == 0 ? QPointF(step, 0) : QPointF(0, step);
                t[side] = Measurement::evaluate(moved[0], moved[1], moved[2], moved[3])->t;
            }
            gradient[axis] = (t[0] - t[1]) / (2 * h);
        }
        worst = std::max(worst, std::hypot(gradient[0], gradient[1]));
    }
    return 100 * worst * *r.sceneUnitsPerPixel;
}

// Percentage points, as the table keeps the ratio (six decimals).
inline double recordedPoints(const MeasurementRecord &r)
{
    return QString::number(*r.ratio, 'f', 6).toDouble() * 100;
}

// The whole table in one write: the header, then the rows in the given order.
inline bool writeTable(const QString &path, const QList<MeasurementRecord> &records)
{
    QByteArray bytes = "\xEF\xBB\xBF" + MeasurementCsv::encodeRow(MeasurementCsv::columns());
    for (const MeasurementRecord &r : records)
        bytes += MeasurementCsv::encodeRow(MeasurementCsv::fields(r));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The two-way analysis of variance of table[case][reader] from raw totals, as a hand calculation
// does it, and the two intraclass correlations from its mean squares.
struct PlainIcc
{
    double msr = 0;
    double msc = 0;
    double mse = 0;
    double a1 = 0;
    double c1 = 0;
};

inline PlainIcc plainIcc(const std::vector<std::vector<double>> &table)
{
    const int n = int(table.size());
    const int k = int(table.front().size());
    double total = 0;
    double squares = 0;
    std::vector<double> rowTotals(static_cast<size_t>(n), 0);
    std::vector<double> columnTotals(static_cast<size_t>(k), 0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) {
            const double x = table[size_t(i)][size_t(j)];
            total += x;
            squares += x * x;
            rowTotals[size_t(i)] += x;
            columnTotals[size_t(j)] += x;
        }
    }
    const double correction = total * total / (n * k);
    double ssr = -correction;
    for (double r : rowTotals)
        ssr += r * r / k;
    double ssc = -correction;
    for (double c : columnTotals)
        ssc += c * c / n;
    const double sse = squares - correction - ssr - ssc;
    PlainIcc p;
    p.msr = ssr / (n - 1);
    p.msc = ssc / (k - 1);
    p.mse = sse / ((n - 1) * (k - 1));
    p.c1 = (p.msr - p.mse) / (p.msr + (k - 1) * p.mse);
    p.a1 = (p.msr - p.mse) / (p.msr + (k - 1) * p.mse + k * (p.msc - p.mse) / n);
    return p;
}

} // namespace StatsTest
