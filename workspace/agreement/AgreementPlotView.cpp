/*
 * Keeps its own copy of the data last handed to it and redraws from that; the kind fixed at
 * construction decides which copy is painted, so data set for the other kind is stored but never
 * shown.
 */
#include "workspace/agreement/AgreementPlotView.h"

#include "workspace/stats/AgreementPlot.h"

#include <QPainter>

AgreementPlotView::AgreementPlotView(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setMinimumSize(360, 240);
    setAutoFillBackground(true);
    // The plots are drawn dark on light, as on the report's page, whatever the program's style.
    QPalette light = palette();
    light.setColor(QPalette::Window, Qt::white);
    setPalette(light);
}

void AgreementPlotView::setPair(const ReaderAgreement::Pair &pair)
{
    m_pair = pair;
    update();
}

void AgreementPlotView::setReaders(const std::vector<ReaderAgreement::Reader> &readers)
{
    m_readers = readers;
    update();
}

void AgreementPlotView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The margin of 8 leaves a widget of 360 by 240 a box of 344 by 224.
    const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
    if (m_kind == BlandAltman)
        AgreementPlot::drawBlandAltman(&painter, box, m_pair);
    else
        AgreementPlot::drawRepeats(&painter, box, m_readers);
}
