/*
 * Lets the user set a window centre and width, each through a slider and a number box kept in
 * step, and emits the settings at every change. The boxes hold the values to one decimal and the
 * sliders follow in whole numbers. A change in either enters through its slot, which updates the
 * partner with signals blocked and then calls report(), so that one change is emitted once.
 */
#include "DisplayAdjustDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

class DisplayAdjustDialogPrivate : public QObject
{
public:
    explicit DisplayAdjustDialogPrivate(DisplayAdjustDialog *owner)
        : q(owner)
    {
    }

    // A slider moves its number; the number keeps the exact value and moves the slider.
    void addRow(QGridLayout *grid, int row, const QString &label, const QString &role, double from, double to,
                double value, QSlider **slider, QDoubleSpinBox **number)
    {
        *slider = new QSlider(Qt::Horizontal, q);
        (*slider)->setObjectName(QStringLiteral("m_qs%1_DisplayAdjust").arg(role));
        (*slider)->setRange(int(std::floor(from)), int(std::ceil(to)));
        (*slider)->setValue(int(std::lround(value)));
        (*slider)->setMinimumWidth(260);
        *number = new QDoubleSpinBox(q);
        (*number)->setObjectName(QStringLiteral("m_qd%1_DisplayAdjust").arg(role));
        (*number)->setDecimals(1);
        (*number)->setRange(std::min(from, value), std::max(to, value));
        (*number)->setValue(value);
        grid->addWidget(new QLabel(label, q), row, 0);
        grid->addWidget(*slider, row, 1);
        grid->addWidget(*number, row, 2);
    }

    // Serves both sliders. A number is overwritten only when its slider differs from its rounded
    // value, so moving one slider keeps the other row's fraction: a centre of 40.5, with its
    // slider at 41, stays 40.5 while the width is moved.
    void slot_OnSliderMoved(int)
    {
        {
            // Unblocked, setting a number would run slot_OnNumberChanged and the same change would
            // be reported twice.
            const QSignalBlocker a(centreNumber);
            const QSignalBlocker b(widthNumber);
            if (centreSlider->value() != int(std::lround(centreNumber->value())))
                centreNumber->setValue(centreSlider->value());
            if (widthSlider->value() != int(std::lround(widthNumber->value())))
                widthNumber->setValue(widthSlider->value());
        }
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
};

DisplayAdjustDialog::DisplayAdjustDialog(const DisplaySettings &start, double low, double high,
                                         QWidget *parent)
    : QDialog(parent)
    , d(new DisplayAdjustDialogPrivate(this))
{
    setWindowTitle(tr("亮度/对比度"));
    // Holds the start values unrounded until the first change; from then on it holds what the
    // boxes show.
    d->settings = start;
    // Counts both ends: 0 to 255 gives 256, and so a width range of 1 to 512. The minimum of 1
    // keeps that range in order even when high is below low.
    const double span = std::max(1.0, high - low + 1);
    auto *grid = new QGridLayout(this);
    d->addRow(grid, 0, tr("窗位"), QStringLiteral("Centre"), low, high, start.centre, &d->centreSlider,
              &d->centreNumber);
    d->addRow(grid, 1, tr("窗宽"), QStringLiteral("Width"), 1, 2 * span, start.width, &d->widthSlider,
              &d->widthNumber);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Neither button alters the settings; only the dialog's result tells Ok from Cancel.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after both rows have their ranges and start values, so that building the dialog
    // emits nothing and no slot meets a widget pointer that is still null.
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
