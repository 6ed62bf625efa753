#include "TipFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVariant>

class TipFramePrivate : public QObject
{
public:
    explicit TipFramePrivate(TipFrame *owner)
        : q(owner)
    {
    }

    TipFrame *q;
    // Both belong to the frame through Qt parenthood; kept here only to reach them, never deleted here.
    QHBoxLayout *layout = nullptr;
    QLabel *label = nullptr;
};

TipFrame::TipFrame(QWidget *parent)
    : QFrame(parent)
{
    setProperty("IsTipFrame", true);
    d.reset(new TipFramePrivate(this));

    d->layout = new QHBoxLayout(this);
    d->layout->setSpacing(0);
    d->layout->setContentsMargins(50, 20, 50, 30);

    d->label = new QLabel(this);
    d->label->setProperty("IsTipFrameLable", true);
    d->layout->addWidget(d->label, 0, Qt::Alignment());
}

TipFrame::~TipFrame() = default;

void TipFrame::setTipText(const QString &text)
{
    d->label->setText(text);
}
