#include "items/DisplayAdjustDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// A number box that lets a well-formed number beyond its range stand as typed instead of
// dropping the keystroke (which would leave another number, 999999 becoming 99 or 999); once the
// typing ends, the value goes back to the one held before it, and the dialog says why.
class RangeSpinBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    // The value before the typing under way: the digits on the way to a number out of range
    // (9, 99 for 999999) are taken live and must not stay.
    double settled = 0;
    // The text typed beyond the range when the typing ended (Enter, or the focus left); empty
    // otherwise. Noted before the box puts its own text back.
    QString refused;

    // The number the text holds, in or out of range; false for no number at all.
    bool typedNumber(QString text, double *value) const
    {
        text = text.trimmed();
        if (text.startsWith(prefix()))
            text.remove(0, prefix().size());
        if (!suffix().isEmpty() && text.endsWith(suffix()))
            text.chop(suffix().size());
        bool ok = false;
        *value = locale().toDouble(text.trimmed(), &ok);
        return ok && std::isfinite(*value);
    }

    QValidator::State validate(QString &text, int &pos) const override
    {
        const QString typed = text;
        const QValidator::State state = QDoubleSpinBox::validate(text, pos);
        double value = 0;
        if (state == QValidator::Invalid && typedNumber(typed, &value)) {
            text = typed;
            return QValidator::Intermediate;
        }
        return state;
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        settled = value();
        QDoubleSpinBox::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        noteRefusal();
        QDoubleSpinBox::focusOutEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            noteRefusal();
        QDoubleSpinBox::keyPressEvent(event);
    }

private:
    void noteRefusal()
    {
        double typed = 0;
        const bool beyond = typedNumber(text(), &typed) && (typed < minimum() || typed > maximum());
        refused = beyond ? text().trimmed() : QString();
    }
};

} // namespace

class DisplayAdjustDialogPrivate : public QObject
{
public:
    explicit DisplayAdjustDialogPrivate(DisplayAdjustDialog *owner)
        : q(owner)
    {
    }

    // A slider moves its number; the number keeps the exact value and moves the slider.
    void addRow(QGridLayout *grid, int row, const QString &label, const QString &role, double from, double to,
                double value, QSlider **slider, QDoubleSpinBox **number, QLabel **hint)
    {
        *slider = new QSlider(Qt::Horizontal, q);
        (*slider)->setObjectName(QStringLiteral("m_qs%1_DisplayAdjust").arg(role));
        (*slider)->setRange(int(std::floor(from)), int(std::ceil(to)));
        (*slider)->setValue(int(std::lround(value)));
        (*slider)->setMinimumWidth(260);
        auto *box = new RangeSpinBox(q);
        *number = box;
        box->setObjectName(QStringLiteral("m_qd%1_DisplayAdjust").arg(role));
        box->setDecimals(1);
        box->setRange(std::min(from, value), std::max(to, value));
        box->setValue(value);
        box->settled = value;
        const QString range = rangeText(box);
        box->setToolTip(range);
        *hint = new QLabel(range, q);
        (*hint)->setObjectName(QStringLiteral("m_ql%1Range_DisplayAdjust").arg(role));
        grid->addWidget(new QLabel(label, q), row, 0);
        grid->addWidget(*slider, row, 1);
        grid->addWidget(box, row, 2);
        grid->addWidget(*hint, row, 3);
        // A number beyond the range is said, with the value that stays, until one in range is taken.
        connect(box, &QDoubleSpinBox::editingFinished, this, [box, hint = *hint] {
            if (box->refused.isEmpty()) {
                box->settled = box->value();
                hint->setText(rangeText(box));
                return;
            }
            const QString typed = box->refused;
            box->refused.clear();
            box->setValue(box->settled);
            hint->setText(DisplayAdjustDialog::tr("%1 超出%2，未采用，仍为 %3")
                                  .arg(typed, rangeText(box), box->textFromValue(box->settled)));
        });
    }

    static QString rangeText(const QDoubleSpinBox *box)
    {
        return DisplayAdjustDialog::tr("范围 %1 – %2")
                .arg(box->textFromValue(box->minimum()), box->textFromValue(box->maximum()));
    }

    void slot_OnSliderMoved(int)
    {
        {
            const QSignalBlocker a(centreNumber);
            const QSignalBlocker b(widthNumber);
            if (centreSlider->value() != int(std::lround(centreNumber->value())))
                centreNumber->setValue(centreSlider->value());
            if (widthSlider->value() != int(std::lround(widthNumber->value())))
                widthNumber->setValue(widthSlider->value());
        }
        for (QDoubleSpinBox *number : {centreNumber, widthNumber})
            static_cast<RangeSpinBox *>(number)->settled = number->value();
        report();
    }

    void slot_OnNumberChanged(double)
    {
        {
            // Blocked for the same reason: slot_OnSliderMoved would report this change again.
            const QSignalBlocker a(centreSlider);
            const QSignalBlocker b(widthSlider);
            centreSlider->setValue(int(std::lround(centreNumber->value())));
            widthSlider->setValue(int(std::lround(widthNumber->value())));
        }
        report();
    }

    void report()
    {
        // Read from the boxes, not the sliders, to keep the decimal; invert stays as the
        // constructor received it.
        settings.centre = centreNumber->value();
        settings.width = widthNumber->value();
        emit q->signal_OnSettingsChanged(settings);
    }

    DisplayAdjustDialog *q;
    DisplaySettings settings;
    QSlider *centreSlider = nullptr;
    QDoubleSpinBox *centreNumber = nullptr;
    QSlider *widthSlider = nullptr;
    QDoubleSpinBox *widthNumber = nullptr;
    // The range of each number, or why a number typed was not taken; owned by the dialog.
    QLabel *centreHint = nullptr;
    QLabel *widthHint = nullptr;
};

DisplayAdjustDialog::DisplayAdjustDialog(const DisplaySettings &start, double low, double high,
                                         QWidget *parent)
    : QDialog(parent)
    , d(new DisplayAdjustDialogPrivate(this))
{
    setWindowTitle(tr("亮度/对比度"));
    d->settings = start;
    const double span = std::max(1.0, high - low + 1);
    auto *grid = new QGridLayout(this);
    d->addRow(grid, 0, tr("窗位"), QStringLiteral("Centre"), low, high, start.centre, &d->centreSlider,
              &d->centreNumber, &d->centreHint);
    d->addRow(grid, 1, tr("窗宽"), QStringLiteral("Width"), 1, 2 * span, start.width, &d->widthSlider,
              &d->widthNumber, &d->widthHint);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    grid->addWidget(buttons, 2, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QSlider *slider : {d->centreSlider, d->widthSlider})
        connect(slider, &QSlider::valueChanged, d.get(), &DisplayAdjustDialogPrivate::slot_OnSliderMoved);
    for (QDoubleSpinBox *number : {d->centreNumber, d->widthNumber})
        connect(number, QOverload<double>::of(&QDoubleSpinBox::valueChanged), d.get(),
                &DisplayAdjustDialogPrivate::slot_OnNumberChanged);
}

DisplayAdjustDialog::~DisplayAdjustDialog() = default;

DisplaySettings DisplayAdjustDialog::settings() const
{
    return d->settings;
}
