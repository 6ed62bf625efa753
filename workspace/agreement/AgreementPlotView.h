#pragma once

#include "workspace/stats/ReaderAgreement.h"

#include <QWidget>

// One of reader agreement's plots on the screen (AgreementPlot draws it): a pair's Bland-Altman
// plot, or the readers' repeat differences.
class AgreementPlotView : public QWidget
{
    Q_OBJECT

public:
    enum Kind { BlandAltman, Repeats };
    AgreementPlotView(Kind kind, QWidget *parent);

    void setPair(const ReaderAgreement::Pair &pair);
    void setReaders(const std::vector<ReaderAgreement::Reader> &readers);
    Kind kind() const { return m_kind; }

    QSize sizeHint() const override { return {640, 400}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    ReaderAgreement::Pair m_pair;
    std::vector<ReaderAgreement::Reader> m_readers;
};
