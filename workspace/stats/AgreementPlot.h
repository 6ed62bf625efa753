#pragma once

#include "workspace/stats/ReaderAgreement.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;

// The two plots of reader agreement, drawn with a QPainter on whatever it paints (the window, a
// PDF page as vector shapes, a picture): Bland-Altman, the difference of two readers against
// their mean with the bias and the limits of agreement; and each reader's repeat |difference|
// against the mean with that reader's repeatability coefficient. Both in percentage points.
// `unit` is how many device units one screen pixel is (1 on the screen), so lines and markers
// keep their weight on a page of another resolution; the painter's font is the labels' font.
class AgreementPlot
{
public:
    // Where a value lies in the plot: the data ranges shown and the area (device coordinates)
    // they fill.
    struct Axes
    {
        QRectF area;
        double x0 = 0;
        double x1 = 1;
        double y0 = 0;
        double y1 = 1;
        QPointF map(double x, double y) const;
    };

    static constexpr double kMarkerRadius = 3.5; // screen pixels

    static Axes blandAltmanAxes(const ReaderAgreement::Pair &pair, const QRectF &rect, double unit = 1);
    static void drawBlandAltman(QPainter *painter, const QRectF &rect, const ReaderAgreement::Pair &pair,
                                double unit = 1);

    static Axes repeatAxes(const std::vector<ReaderAgreement::Reader> &readers, const QRectF &rect,
                           double unit = 1);
    static void drawRepeats(QPainter *painter, const QRectF &rect,
                            const std::vector<ReaderAgreement::Reader> &readers, double unit = 1);

    // The colour of the reader at that place in the list, the same in the plot and its legend.
    static QColor readerColour(int index);
};
