/*
 * Paints two plots: the differences of one reader pair against their means, and the repeat
 * differences of a list of readers. Each draw method sets the label font, gets its Axes from the
 * matching axes method and hands them to the helpers, which place everything through Axes::map and
 * so share one scale. Drawing order is stacking order: the frame and grid lie at the bottom, level
 * lines and markers above them, and a message about missing data on top.
 */
#include "workspace/stats/AgreementPlot.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AgreementPlot", text);
}

// Starts as 0 to 0, so a range fed only with take() keeps zero inside it. To span the values
// alone, both ends must first be set to the first value.
struct Range
{
    double low = 0;
    double high = 0;
    void take(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// A tick step of 1, 2 or 5 times a power of ten, about five ticks over the span.
double tickStep(double span)
{
    // The span must be above zero for the logarithm to be finite. A span of 116 gives raw 23.2 and
    // power 10; 10 and 20 are too small, so the step is 50.
    const double raw = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw)
            return m * power;
    }
    return 10 * power;
}

// The range widened to whole ticks, with room around the values.
Range rounded(Range r)
{
    // Equal values give a span of zero, which would make Axes::map divide by zero; one unit each
    // way prevents that.
    if (!(r.high > r.low)) {
        r.low -= 1;
        r.high += 1;
    }
    // Padding comes before the rounding, so a value lying exactly on a tick still gets room. 0 to
    // 100 becomes -8 to 108, the step over that is 50, and the result is -50 to 150.
    const double pad = (r.high - r.low) * 0.08;
    r.low -= pad;
    r.high += pad;
    const double step = tickStep(r.high - r.low);
    return {std::floor(r.low / step) * step, std::ceil(r.high / step) * step};
}

QString tickText(double v, double step)
{
    // A step of 0.5 or 0.2 needs one decimal, 0.05 needs two.
    const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step)));
    // Adding up steps can miss zero by a rounding error, so a value that close is set to 0 and its
    // label cannot read as a negative zero.
    return QString::number(std::abs(v) < step / 1e6 ? 0.0 : v, 'f', decimals);
}

// The area inside the margins the labels need (device coordinates).
QRectF plotArea(const QRectF &rect, double unit, const QFontMetricsF &metrics)
{
    const double line = metrics.height();
    // The 2.4 text lines above hold the title and the value axis' name, those below the tick
    // labels and the other axis' name. drawFrame positions its texts with matching offsets, so the
    // two must change together.
    return rect.adjusted(metrics.horizontalAdvance(QStringLiteral("-000.0")) + 10 * unit,
                         2.4 * line + 8 * unit, -12 * unit, -(2.4 * line + 6 * unit));
}

void drawFrame(QPainter *p, const AgreementPlot::Axes &axes, const QString &title, const QString &xLabel,
               const QString &yLabel, double unit)
{
    const QFontMetricsF metrics(p->font());
    const QRectF &area = axes.area;
    p->save();
    p->setPen(QPen(QColor(120, 120, 120), unit));
    p->setBrush(Qt::NoBrush);
    p->drawRect(area);
    const double xStep = tickStep(axes.x1 - axes.x0);
    const double yStep = tickStep(axes.y1 - axes.y0);
    const QColor grid(200, 200, 200);
    // Starts at the first multiple of the step inside the range. The extra millionth of a step
    // lets the last tick through when the repeated adding has drifted slightly past x1.
    for (double x = std::ceil(axes.x0 / xStep) * xStep; x <= axes.x1 + xStep / 1e6; x += xStep) {
        const QPointF at = axes.map(x, axes.y0);
        p->setPen(QPen(grid, unit * 0.5));
        p->drawLine(QPointF(at.x(), area.top()), QPointF(at.x(), area.bottom()));
        p->setPen(QPen(QColor(60, 60, 60), unit));
        const QString text = tickText(x, xStep);
        p->drawText(QPointF(at.x() - metrics.horizontalAdvance(text) / 2,
                            area.bottom() + metrics.ascent() + 3 * unit),
                    text);
    }
    for (double y = std::ceil(axes.y0 / yStep) * yStep; y <= axes.y1 + yStep / 1e6; y += yStep) {
        const QPointF at = axes.map(axes.x0, y);
        p->setPen(QPen(grid, unit * 0.5));
        p->drawLine(QPointF(area.left(), at.y()), QPointF(area.right(), at.y()));
        p->setPen(QPen(QColor(60, 60, 60), unit));
        const QString text = tickText(y, yStep);
        p->drawText(QPointF(area.left() - metrics.horizontalAdvance(text) - 4 * unit,
                            at.y() + metrics.ascent() / 2 - metrics.descent() / 2),
                    text);
    }
    p->setPen(QPen(Qt::black, unit));
    // The title on the first line of the margin above, the value axis' name on the second.
    QFont bold = p->font();
    bold.setBold(true);
    // Keeps the bold font to the title; the axis names below are centred and placed with metrics
    // taken from the normal font.
    p->save();
    p->setFont(bold);
    p->drawText(QPointF(area.left(), area.top() - 2.4 * metrics.height() - 8 * unit + metrics.ascent()),
                title);
    p->restore();
    p->drawText(QPointF(area.center().x() - metrics.horizontalAdvance(xLabel) / 2,
                        area.bottom() + metrics.height() + metrics.ascent() + 5 * unit),
                xLabel);
    p->drawText(QPointF(area.left(), area.top() - metrics.descent() - 3 * unit), yLabel);
    p->restore();
}

// Leaves its pen and brush set on the painter, so text drawn afterwards has to set its own pen.
void drawMarker(QPainter *p, const QPointF &at, const QColor &colour, double unit)
{
    p->setPen(QPen(colour.darker(130), unit));
    p->setBrush(colour);
    const double r = AgreementPlot::kMarkerRadius * unit;
    p->drawEllipse(at, r, r);
}

void drawEmpty(QPainter *p, const AgreementPlot::Axes &axes, const QString &why)
{
    p->save();
    p->setPen(QColor(90, 90, 90));
    p->drawText(axes.area, Qt::AlignCenter | Qt::TextWordWrap, why);
    p->restore();
}

// A horizontal line across the area at y with its label at the right end.
void drawLevel(QPainter *p, const AgreementPlot::Axes &axes, double y, const QPen &pen, const QString &label)
{
    const QFontMetricsF metrics(p->font());
    const QPointF left = axes.map(axes.x0, y);
    const QPointF right = axes.map(axes.x1, y);
    p->save();
    p->setPen(pen);
    p->drawLine(left, right);
    p->setPen(pen.color());
    // Right-aligned just inside the area, with its baseline a descent above the line. An empty
    // label draws nothing, which leaves the zero line unlabelled.
    p->drawText(QPointF(right.x() - metrics.horizontalAdvance(label) - 3 * pen.widthF(),
                        left.y() - metrics.descent() - pen.widthF()),
                label);
    p->restore();
}

} // namespace

// y is turned over because device coordinates grow downwards: y0 lands on the bottom edge, y1 on
// the top. Nothing is clipped, and the two ends of a range must differ, which rounded() ensures
// for the axes made here.
QPointF AgreementPlot::Axes::map(double x, double y) const
{
    return {area.left() + (x - x0) / (x1 - x0) * area.width(),
            area.bottom() - (y - y0) / (y1 - y0) * area.height()};
}

// The six colours repeat, so index 6 looks like index 0. The index must not be negative, as the
// remainder would be negative too.
QColor AgreementPlot::readerColour(int index)
{
    static const QColor colours[] = {QColor(31, 119, 180),  QColor(214, 39, 40),  QColor(44, 160, 44),
                                     QColor(148, 103, 189), QColor(255, 127, 14), QColor(23, 190, 207)};
    return colours[index % int(std::size(colours))];
}

// Besides the points, y takes in zero and the limits of agreement, so those level lines are in
// view; the bias lies midway between the limits.
AgreementPlot::Axes AgreementPlot::blandAltmanAxes(const ReaderAgreement::Pair &pair, const QRectF &rect,
                                                   double unit)
{
    Axes axes;
    QFont font;
    font.setPixelSize(int(std::lround(12 * unit)));
    axes.area = plotArea(rect, unit, QFontMetricsF(font));
    Range x;
    Range y;
    bool first = true;
    for (const ReaderAgreement::PlotPoint &point : pair.points) {
        // The first point replaces the starting 0 to 0. Means from 60 to 80 then give an axis from
        // 55 to 85 instead of one reaching down to zero.
        if (first) {
            x = {point.mean, point.mean};
            y = {point.difference, point.difference};
            first = false;
        }
        x.take(point.mean);
        y.take(point.difference);
    }
    if (first)
        x = {0, 100};
    const AgreementStatistics::BlandAltman &b = pair.blandAltman;
    y.take(0);
    if (b.limits) {
        y.take(b.limits->low);
        y.take(b.limits->high);
    }
    x = rounded(x);
    y = rounded(y);
    axes.x0 = x.low;
    axes.x1 = x.high;
    axes.y0 = y.low;
    axes.y1 = y.high;
    return axes;
}

void AgreementPlot::drawBlandAltman(QPainter *painter, const QRectF &rect, const ReaderAgreement::Pair &pair,
                                    double unit)
{
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(int(std::lround(12 * unit)));
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing);
    const Axes axes = blandAltmanAxes(pair, rect, unit);
    // Passing both names to one arg() fills the places in a single pass, so a name that itself
    // contains %2 is left as it is.
    drawFrame(painter, axes, tr("Bland-Altman：%1 − %2").arg(pair.a, pair.b), tr("两人均值（百分点）"),
              tr("差值 %1 − %2（百分点）").arg(pair.a, pair.b), unit);
    const AgreementStatistics::BlandAltman &b = pair.blandAltman;
    drawLevel(painter, axes, 0, QPen(QColor(150, 150, 150), unit), QString());
    // A single shared case has a bias but no limits, so the two are tested separately.
    if (b.bias)
        drawLevel(painter, axes, *b.bias, QPen(QColor(20, 20, 20), 1.5 * unit),
                  tr("偏倚 %1").arg(*b.bias, 0, 'f', 2));
    if (b.limits) {
        QPen dashed(QColor(200, 60, 20), 1.5 * unit, Qt::DashLine);
        drawLevel(painter, axes, b.limits->high, dashed, tr("+1.96 SD %1").arg(b.limits->high, 0, 'f', 2));
        drawLevel(painter, axes, b.limits->low, dashed, tr("−1.96 SD %1").arg(b.limits->low, 0, 'f', 2));
    }
    for (const ReaderAgreement::PlotPoint &point : pair.points)
        drawMarker(painter, axes.map(point.mean, point.difference), readerColour(0), unit);
    // At most one message is drawn, since both would be centred on the same spot.
    if (pair.points.empty())
        drawEmpty(painter, axes, tr("两人没有共同读过的病例"));
    else if (!b.missing.isEmpty())
        drawEmpty(painter, axes, b.missing);
    painter->restore();
}

// One set of axes serves the whole list, so the readers can be compared. Unlike x, y is not seeded
// with the first point, because it has to start from zero.
AgreementPlot::Axes AgreementPlot::repeatAxes(const std::vector<ReaderAgreement::Reader> &readers,
                                              const QRectF &rect, double unit)
{
    Axes axes;
    QFont font;
    font.setPixelSize(int(std::lround(12 * unit)));
    axes.area = plotArea(rect, unit, QFontMetricsF(font));
    Range x;
    Range y;
    bool first = true;
    for (const ReaderAgreement::Reader &reader : readers) {
        for (const ReaderAgreement::PlotPoint &point : reader.repeats) {
            if (first) {
                x = {point.mean, point.mean};
                first = false;
            }
            x.take(point.mean);
            y.take(point.difference);
        }
        // The coefficient's line can lie above all the points, so it also stretches the axis.
        if (reader.within.repeatabilityCoefficient)
            y.take(*reader.within.repeatabilityCoefficient);
    }
    if (first)
        x = {0, 100};
    x = rounded(x);
    const Range roundedY = rounded(y);
    axes.x0 = x.low;
    axes.x1 = x.high;
    // An absolute difference starts at nothing.
    axes.y0 = 0;
    // Without points or coefficients y is 0 to 0, which rounded() widens to -1.5 to 1.5; the axis
    // then runs from 0 to 1.5.
    axes.y1 = roundedY.high;
    return axes;
}

void AgreementPlot::drawRepeats(QPainter *painter, const QRectF &rect,
                                const std::vector<ReaderAgreement::Reader> &readers, double unit)
{
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(int(std::lround(12 * unit)));
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing);
    const Axes axes = repeatAxes(readers, rect, unit);
    drawFrame(painter, axes, tr("重复读数：前两次之差的绝对值"), tr("前两次均值（百分点）"),
              tr("|差值|（百分点）"), unit);
    const QFontMetricsF metrics(painter->font());
    // Set only by repeat points: the legend draws a marker for a reader without repeats too.
    bool any = false;
    for (int i = 0; i < int(readers.size()); ++i) {
        const ReaderAgreement::Reader &reader = readers.at(size_t(i));
        const QColor colour = readerColour(i);
        if (reader.within.repeatabilityCoefficient)
            drawLevel(painter, axes, *reader.within.repeatabilityCoefficient,
                      QPen(colour, unit, Qt::DashLine),
                      tr("%1 重复性系数 %2")
                              .arg(reader.name)
                              .arg(*reader.within.repeatabilityCoefficient, 0, 'f', 2));
        for (const ReaderAgreement::PlotPoint &point : reader.repeats) {
            drawMarker(painter, axes.map(point.mean, point.difference), colour, unit);
            any = true;
        }
        // The legend, one reader a line at the area's top left.
        const QPointF at(axes.area.left() + 10 * unit,
                         axes.area.top() + (i + 1) * metrics.height() + 2 * unit);
        // The name is drawn on the baseline through this point, so the marker is raised to the
        // middle of the letters.
        drawMarker(painter, at - QPointF(0, metrics.ascent() / 2 - metrics.descent() / 2), colour, unit);
        painter->setPen(Qt::black);
        painter->drawText(at + QPointF(8 * unit, 0), reader.name);
    }
    if (!any)
        drawEmpty(painter, axes, tr("没有读过两次或以上的病例"));
    painter->restore();
}
