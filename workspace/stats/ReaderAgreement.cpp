/*
 * Groups a flat list of readings by reader and then by case, and draws the figures of agreement
 * from that one nested map. compute() goes through it per reader for repeatability, per pair for
 * Bland-Altman, and once more for a table of the cases common to all readers, which feeds both the
 * intraclass correlations and the thresholds. The statistics come from AgreementStatistics; here
 * the readings are selected, paired and averaged for it.
 */
#include "workspace/stats/ReaderAgreement.h"

#include <QCoreApplication>

#include <cmath>
#include <map>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ReaderAgreement", text);
}

// Both vectors grow together, so one index means one reading in both, in input order.
struct CaseReadings
{
    std::vector<double> values;
    std::vector<std::optional<double>> pointing;

    // An empty list would give 0/0, a NaN; compute() creates an entry only to push a value into it
    // at once.
    double mean() const
    {
        double sum = 0;
        for (double v : values)
            sum += v;
        return sum / double(values.size());
    }
};

// reader -> case -> readings; std::map keeps both in code-point order.
using ByReader = std::map<QString, std::map<QString, CaseReadings>>;

} // namespace

const std::vector<double> &ReaderAgreement::thresholds()
{
    static const std::vector<double> t {30, 40, 46};
    return t;
}

ReaderAgreement::Result ReaderAgreement::compute(const std::vector<Reading> &readings)
{
    ByReader byReader;
    for (const Reading &r : readings) {
        // The first reading of a reader or case creates its entry. Appending keeps the input
        // order, on which "the first two readings" below depends.
        CaseReadings &c = byReader[r.reader][r.caseKey];
        c.values.push_back(r.value);
        c.pointing.push_back(r.pointing);
    }

    Result result;
    for (const auto &[name, cases] : byReader) {
        Reader reader;
        reader.name = name;
        reader.cases = int(cases.size());
        std::vector<std::vector<double>> groups;
        double pointingSum = 0;
        for (const auto &entry : cases) {
            const CaseReadings &c = entry.second;
            reader.readings += int(c.values.size());
            groups.push_back(c.values);
            // A case read once still counts in cases, readings and groups, but gives no plot point
            // and no pointing figure.
            if (c.values.size() < 2)
                continue;
            ++reader.repeatedCases;
            reader.repeatedReadings += int(c.values.size());
            // Readings 40, 44 and 45 give the point (42, 4); the third still counts in
            // repeatedReadings and in groups.
            reader.repeats.push_back({(c.values[0] + c.values[1]) / 2, std::abs(c.values[0] - c.values[1])});
            for (const std::optional<double> &p : c.pointing) {
                if (p) {
                    pointingSum += *p;
                    ++reader.pointingRows;
                }
            }
        }
        reader.within = AgreementStatistics::withinReader(groups);
        if (reader.repeatedCases == 0)
            reader.pointingMissing = tr("没有重复读数");
        else if (reader.pointingRows == 0)
            reader.pointingMissing = tr("各行没有记下保存时一个屏幕像素的大小，无法计算");
        else
            reader.pointing = pointingSum / reader.pointingRows;
        result.readers.push_back(reader);
    }

    for (auto a = byReader.begin(); a != byReader.end(); ++a) {
        // Starting after a takes each pair once: readers A, B and C give AB, AC and BC.
        for (auto b = std::next(a); b != byReader.end(); ++b) {
            std::vector<double> va;
            std::vector<double> vb;
            std::vector<PlotPoint> points;
            for (const auto &[key, c] : a->second) {
                const auto other = b->second.find(key);
                if (other == b->second.end())
                    continue;
                va.push_back(c.mean());
                vb.push_back(other->second.mean());
                points.push_back({(va.back() + vb.back()) / 2, va.back() - vb.back()});
            }
            result.pairs.push_back({a->first, b->first, AgreementStatistics::blandAltman(va, vb), points});
        }
    }

    // The cases every reader read, each reader's mean in reader order.
    std::vector<std::vector<double>> table;
    if (!byReader.empty()) {
        // A case common to all readers must be among the first reader's, so these cases are enough
        // to try.
        for (const auto &entry : byReader.begin()->second) {
            std::vector<double> row;
            for (const auto &reader : byReader) {
                const auto c = reader.second.find(entry.first);
                if (c == reader.second.end())
                    break;
                row.push_back(c->second.mean());
            }
            // A short row means some reader lacks the case; icc() needs a complete table, so the
            // row is dropped.
            if (row.size() == byReader.size())
                table.push_back(row);
        }
    }
    result.icc = AgreementStatistics::icc(table);
    // With no common case the table cannot tell how many readers there are.
    result.icc.readers = int(byReader.size());
    for (double percent : thresholds()) {
        std::vector<std::vector<bool>> positive;
        for (const std::vector<double> &row : table) {
            std::vector<bool> p;
            // Means of 29, 30 and 47 at the threshold 30 give no, yes, yes.
            for (double v : row)
                p.push_back(v >= percent);
            positive.push_back(p);
        }
        Threshold threshold {percent, AgreementStatistics::agreement(positive)};
        threshold.agreement.readers = int(byReader.size());
        result.thresholds.push_back(threshold);
    }
    return result;
}
