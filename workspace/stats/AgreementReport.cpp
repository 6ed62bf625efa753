/*
 * Turns the computed agreement figures into text, CSV or JSON, and runs the command-line mode that
 * reads a table, computes and prints. Text and CSV are two renderings of the same summary() and
 * sections(), so a change to a table there reaches both. JSON is built separately from the raw
 * results, with untranslated keys and unrounded numbers, and has to be extended by hand when a
 * figure is added. A figure that is absent shows as a dash in the tables and as null in JSON.
 */
#include "workspace/stats/AgreementReport.h"

#include "workspace/record/MeasurementCsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace {

// Returns the source text itself when no translation is installed, so the output is Chinese by
// default.
QString tr(const char *text)
{
    return QCoreApplication::translate("AgreementReport", text);
}

using Interval = AgreementStatistics::Interval;

// JSON has no way to write NaN or infinity, so these become null just like an absent figure.
QJsonValue jsonNumber(const std::optional<double> &v)
{
    return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// One bound that is not finite drops the whole interval, so a script gets either two numbers or
// null.
QJsonValue jsonInterval(const std::optional<Interval> &i)
{
    if (!i || !std::isfinite(i->low) || !std::isfinite(i->high))
        return QJsonValue(QJsonValue::Null);
    return QJsonArray {i->low, i->high};
}

// These words are part of the output format and stay untranslated. With no default case, a
// compiler that checks switches can point out a kind added later.
QJsonValue jsonKind(AgreementStatistics::KappaKind kind)
{
    switch (kind) {
    case AgreementStatistics::KappaKind::Cohen:
        return QStringLiteral("cohen");
    case AgreementStatistics::KappaKind::Fleiss:
        return QStringLiteral("fleiss");
    case AgreementStatistics::KappaKind::None:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

const QString dash = QStringLiteral("—");

QString show(const std::optional<double> &v, int decimals)
{
    return v ? QString::number(*v, 'f', decimals) : dash;
}

QString show(const std::optional<Interval> &i, int decimals)
{
    if (!i)
        return dash;
    return QStringLiteral("[%1, %2]")
            .arg(QString::number(i->low, 'f', decimals), QString::number(i->high, 'f', decimals));
}

// For the tables only; json() writes the name as it is, so an unsigned reader is an empty string
// there.
QString shownName(const QString &reader)
{
    return reader.isEmpty() ? QCoreApplication::translate("AgreementReport", "（未署名）") : reader;
}

// Columns as a terminal shows them: Chinese characters take two cells.
int cellsOf(const QString &s)
{
    // 病例 counts as 4 cells and s_w as 3. The dash for an absent figure lies below the limit and
    // counts as 1.
    int cells = 0;
    for (const QChar c : s)
        cells += c.unicode() >= 0x2E80 ? 2 : 1;
    return cells;
}

// Needs two passes, since a column's width is known only after all rows have been measured. In a
// column holding 病例 and 12 the width is 4: the first is followed by 2 spaces, the second by 4, and
// the next column starts at cell 6 in both rows. Rows may differ in length.
QString layOut(const QList<QStringList> &rows)
{
    QVector<int> widths;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths[i], cellsOf(row.at(i)));
        }
    }
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i) {
            line += row.at(i);
            // The last cell gets no padding, so lines do not end in spaces. The count is at least
            // 2, because the width is the largest in the column.
            if (i + 1 < row.size())
                line += QString(widths[i] - cellsOf(row.at(i)) + 2, QLatin1Char(' '));
        }
        out += line + QLatin1Char('\n');
    }
    return out;
}

void writeTo(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

// The lines about rows left out are indented for the text report; csv() trims them again.
QStringList AgreementReport::summary(const QString &path, const ReadingTable::Table &table)
{
    QStringList lines;
    lines << tr("测量记录表：%1").arg(QDir::toNativeSeparators(path));
    lines << tr("单位：百分点（比例 × 100）");
    lines << tr("共 %1 行：用到 %2 行读数；略去 %3 行；被修订取代 %4 行；没有比例 %5 行")
                     .arg(table.rowsRead)
                     .arg(table.rowsUsed)
                     .arg(table.leftOut.size())
                     .arg(table.replaced)
                     .arg(table.withoutRatio);
    for (const ReadingTable::LeftOut &l : table.leftOut)
        lines << tr("  略去第%1行：%2").arg(l.row).arg(l.why);
    return lines;
}

// Returns four sections in a fixed order, whatever is missing: a table without data keeps its
// heads and gets a note saying why. In each table the cells must stay in the order of the heads,
// as nothing else ties them together.
QVector<AgreementReport::Section> AgreementReport::sections(const ReaderAgreement::Result &result)
{
    QVector<Section> out;

    Section readers;
    readers.title = tr("每位阅片者（重复读数：读过两次或以上的病例）");
    readers.rows << QStringList {tr("阅片者"),
                                 tr("病例"),
                                 tr("读数"),
                                 tr("重复病例"),
                                 tr("s_w"),
                                 tr("s_w 95% CI"),
                                 tr("重复性系数"),
                                 tr("前两次平均绝对差"),
                                 tr("指点（每屏幕像素）")};
    for (const ReaderAgreement::Reader &r : result.readers) {
        QString pointing = show(r.pointing, 2);
        // Shows how much of the data the figure rests on when only some of the repeated readings
        // carry pointing data: 3 rows of 5 adds （3/5 行）.
        if (r.pointing && r.pointingRows < r.repeatedReadings)
            pointing += tr("（%1/%2 行）").arg(r.pointingRows).arg(r.repeatedReadings);
        readers.rows << QStringList {shownName(r.name),
                                     QString::number(r.cases),
                                     QString::number(r.readings),
                                     QString::number(r.repeatedCases),
                                     show(r.within.sw, 2),
                                     show(r.within.swCi, 2),
                                     show(r.within.repeatabilityCoefficient, 2),
                                     show(r.within.meanAbsDiff, 2),
                                     pointing};
        // One note per reader at most. Missing repeat figures come first, and the pointing note
        // appears only when those are there.
        if (!r.within.missing.isEmpty())
            readers.notes << tr("  %1：%2").arg(shownName(r.name), r.within.missing);
        else if (!r.pointingMissing.isEmpty())
            readers.notes << tr("  %1 的指点：%2").arg(shownName(r.name), r.pointingMissing);
    }
    if (result.readers.empty())
        readers.notes << tr("  没有可用的读数");
    out << readers;

    Section pairs;
    pairs.title
            = tr("每对阅片者（Bland-Altman：两人都读过的病例，各取本人均值，差为 A − B，界限为偏倚 ± 1.96 "
                 "SD）");
    pairs.rows << QStringList {tr("A"),          tr("B"),           tr("病例"),
                               tr("偏倚"),       tr("偏倚 95% CI"), tr("差值 SD"),
                               tr("一致性界限"), tr("下限 95% CI"), tr("上限 95% CI")};
    for (const ReaderAgreement::Pair &p : result.pairs) {
        const AgreementStatistics::BlandAltman &b = p.blandAltman;
        pairs.rows << QStringList {shownName(p.a),    shownName(p.b),        QString::number(b.cases),
                                   show(b.bias, 2),   show(b.biasCi, 2),     show(b.sd, 2),
                                   show(b.limits, 2), show(b.lowLimitCi, 2), show(b.highLimitCi, 2)};
        // The row stays in the table beside its note, because some figures may exist: one shared
        // case still has a bias.
        if (!b.missing.isEmpty())
            pairs.notes << tr("  %1 与 %2：%3").arg(shownName(p.a), shownName(p.b), b.missing);
    }
    if (result.pairs.empty())
        pairs.notes << tr("  不足 2 位阅片者");
    out << pairs;

    const AgreementStatistics::Icc &icc = result.icc;
    Section iccs;
    iccs.title = tr("组内相关系数（每位阅片者都读过的病例，各取本人均值）：%1 个病例，%2 位阅片者")
                         .arg(icc.cases)
                         .arg(icc.readers);
    // Three decimals here and for kappa, against two for the figures in percentage points, since
    // these coefficients do not go above 1.
    iccs.rows << QStringList {tr("ICC(A,1)"), tr("双向随机效应，绝对一致，单个阅片者"), show(icc.a1, 3),
                              tr("95% CI %1").arg(show(icc.a1Ci, 3))};
    iccs.rows << QStringList {tr("ICC(C,1)"), tr("双向模型，一致性，单个阅片者"), show(icc.c1, 3),
                              tr("95% CI %1").arg(show(icc.c1Ci, 3))};
    // Both rows are data, so the first must not be taken for column heads.
    iccs.headed = false;
    // A note does not mean that the coefficients are absent; they can be known while only the
    // confidence intervals are missing.
    if (!icc.missing.isEmpty())
        iccs.notes << tr("  %1").arg(icc.missing);
    out << iccs;

    Section thresholds;
    thresholds.title = tr("阈值（同上病例；阅片者均值达到阈值即为阳性）");
    thresholds.rows << QStringList {tr("阈值"), tr("病例"), tr("全体一致"), tr("kappa")};
    for (const ReaderAgreement::Threshold &t : result.thresholds) {
        const AgreementStatistics::Agreement &a = t.agreement;
        QString kappa = show(a.kappa, 3);
        // The kind can be set although kappa is undefined, so the name is added only to a real
        // value and never to the dash. A computed kappa is of one of these two kinds.
        if (a.kappa)
            kappa += a.kind == AgreementStatistics::KappaKind::Cohen ? tr("（Cohen）") : tr("（Fleiss）");
        // The share is a fraction, so 0.875 is shown as 87.5 %.
        thresholds.rows << QStringList {
                QStringLiteral("%1 %").arg(t.percent), QString::number(a.cases),
                a.share ? QStringLiteral("%1 %").arg(100 * *a.share, 0, 'f', 1) : dash, kappa};
        if (!a.missing.isEmpty())
            thresholds.notes << tr("  %1 %：%2").arg(t.percent).arg(a.missing);
    }
    out << thresholds;
    return out;
}

QString AgreementReport::text(const QString &path, const ReadingTable::Table &table,
                              const ReaderAgreement::Result &result)
{
    QString out = summary(path, table).join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const Section &section : sections(result)) {
        out += QLatin1Char('\n') + section.title + QLatin1Char('\n') + layOut(section.rows);
        for (const QString &note : section.notes)
            out += note + QLatin1Char('\n');
    }
    return out;
}

QByteArray AgreementReport::csv(const QString &path, const ReadingTable::Table &table,
                                const ReaderAgreement::Result &result)
{
    // These three bytes are the UTF-8 byte-order mark and have to come before everything else.
    QByteArray out = "\xEF\xBB\xBF";
    for (const QString &line : summary(path, table))
        out += MeasurementCsv::encodeRow({line.trimmed()});
    for (const Section &section : sections(result)) {
        // The line break in front makes the blank line between tables. No line end is added after
        // a row here, so encodeRow has to supply it.
        out += "\r\n" + MeasurementCsv::encodeRow({section.title});
        for (const QStringList &row : section.rows)
            out += MeasurementCsv::encodeRow(row);
        for (const QString &note : section.notes)
            out += MeasurementCsv::encodeRow({note.trimmed()});
    }
    return out;
}

// The reasons for missing figures are not written, only null in their place. QJsonObject sorts its
// keys, so the order in the output is alphabetical and not the order written here; the arrays keep
// the order of the results.
QByteArray AgreementReport::json(const ReadingTable::Table &table, const ReaderAgreement::Result &result)
{
    QJsonArray readers;
    for (const ReaderAgreement::Reader &r : result.readers) {
        readers.append(QJsonObject {
                {QStringLiteral("reader"), r.name},
                {QStringLiteral("cases"), r.cases},
                {QStringLiteral("readings"), r.readings},
                {QStringLiteral("repeated_cases"), r.repeatedCases},
                {QStringLiteral("sw"), jsonNumber(r.within.sw)},
                {QStringLiteral("sw_ci"), jsonInterval(r.within.swCi)},
                {QStringLiteral("repeatability_coefficient"), jsonNumber(r.within.repeatabilityCoefficient)},
                {QStringLiteral("mean_abs_diff"), jsonNumber(r.within.meanAbsDiff)},
                {QStringLiteral("pointing_sd"), jsonNumber(r.pointing)},
        });
    }
    QJsonArray pairs;
    for (const ReaderAgreement::Pair &p : result.pairs) {
        const AgreementStatistics::BlandAltman &b = p.blandAltman;
        pairs.append(QJsonObject {
                {QStringLiteral("reader_a"), p.a},
                {QStringLiteral("reader_b"), p.b},
                {QStringLiteral("cases"), b.cases},
                {QStringLiteral("bias"), jsonNumber(b.bias)},
                {QStringLiteral("bias_ci"), jsonInterval(b.biasCi)},
                {QStringLiteral("sd"), jsonNumber(b.sd)},
                {QStringLiteral("loa"), jsonInterval(b.limits)},
                {QStringLiteral("loa_low_ci"), jsonInterval(b.lowLimitCi)},
                {QStringLiteral("loa_high_ci"), jsonInterval(b.highLimitCi)},
        });
    }
    const AgreementStatistics::Icc &icc = result.icc;
    const QJsonObject iccObject {
            {QStringLiteral("cases"), icc.cases},       {QStringLiteral("readers"), icc.readers},
            {QStringLiteral("a1"), jsonNumber(icc.a1)}, {QStringLiteral("a1_ci"), jsonInterval(icc.a1Ci)},
            {QStringLiteral("c1"), jsonNumber(icc.c1)}, {QStringLiteral("c1_ci"), jsonInterval(icc.c1Ci)},
    };
    QJsonArray thresholds;
    for (const ReaderAgreement::Threshold &t : result.thresholds) {
        const AgreementStatistics::Agreement &a = t.agreement;
        thresholds.append(QJsonObject {
                {QStringLiteral("threshold"), t.percent},
                {QStringLiteral("cases"), a.cases},
                {QStringLiteral("agreement"), jsonNumber(a.share)},
                {QStringLiteral("kappa"), jsonNumber(a.kappa)},
                {QStringLiteral("kappa_kind"), jsonKind(a.kind)},
        });
    }
    const QJsonObject object {
            {QStringLiteral("unit"), QStringLiteral("percentage points")},
            {QStringLiteral("rows_used"), table.rowsUsed},
            {QStringLiteral("rows_left_out"), int(table.leftOut.size())},
            {QStringLiteral("readers"), readers},
            {QStringLiteral("pairs"), pairs},
            {QStringLiteral("icc"), iccObject},
            {QStringLiteral("thresholds"), thresholds},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Reads first and computes only when the table has no error. The error goes to stderr, so a script
// reading stdout gets no output instead of a message it cannot parse.
int AgreementReport::runCommandLine(const QString &path, bool json)
{
    const ReadingTable::Table table = ReadingTable::read(path);
    if (!table.error.isEmpty()) {
        writeTo(stderr, (table.error + QLatin1Char('\n')).toUtf8());
        return 2;
    }
    const ReaderAgreement::Result result = ReaderAgreement::compute(table.readings);
    // UTF-8 whatever the locale: names and the tables' words are Chinese.
    writeTo(stdout, json ? AgreementReport::json(table, result) : text(path, table, result).toUtf8());
    return 0;
}
