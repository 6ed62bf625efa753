#include "shell/TipFrame.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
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
    QVBoxLayout *layout = nullptr;
    QLabel *label = nullptr;
    // Made with the first warning, so a frame that never shows one has the one label only.
    QLabel *warning = nullptr;
};

TipFrame::TipFrame(QWidget *parent)
    : QFrame(parent)
    , d(std::make_unique<TipFramePrivate>(this))
{
    setProperty("IsTipFrame", true);

    d->layout = new QVBoxLayout(this);
    d->layout->setSpacing(0);
    d->layout->setContentsMargins(50, 20, 50, 30);

    d->label = new QLabel(this);
    d->label->setProperty("IsTipFrameLable", true);
    d->layout->addWidget(d->label, 0, Qt::Alignment());

    // Esc and Enter close the window it is shown in, as they close every dialog; the window's
    // own close (its title bar's button) is the one way, so its owner hears of it the same.
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { window()->close(); });
    }
}

TipFrame::~TipFrame() = default;

void TipFrame::setTipText(const QString &text)
{
    d->label->setText(text);
}

void TipFrame::setWarningText(const QString &text)
{
    if (!d->warning) {
        if (text.isEmpty())
            return;
        d->warning = new QLabel(this);
        d->warning->setProperty("IsTipFrameWarning", true);
        d->warning->setWordWrap(true);
        d->layout->addWidget(d->warning, 0, Qt::Alignment());
    }
    d->warning->setText(text);
    d->warning->setVisible(!text.isEmpty());
}
