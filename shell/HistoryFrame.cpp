/*
 * Builds an empty frame that carries one dynamic property and owns a private object pointing back
 * at it.
 */
#include "shell/HistoryFrame.h"

#include <QVariant>

class HistoryFramePrivate : public QObject
{
public:
    explicit HistoryFramePrivate(HistoryFrame *owner)
        : q(owner)
    {
    }

    HistoryFrame *q;
};

HistoryFrame::HistoryFrame(QWidget *parent)
    : QFrame(parent)
    , d(new HistoryFramePrivate(this))
{
    setProperty("IsNoBorder", true);
}

// Defaulted here, where HistoryFramePrivate is a complete type, because unique_ptr's deleter needs
// that.
HistoryFrame::~HistoryFrame() = default;
