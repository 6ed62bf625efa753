/*
 * Moves the window two parents up by the cursor's travel since the last press and reports double
 * clicks as a signal. The press handler records both starting points the move handler needs.
 */
#include "shell/WindowDragger.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

WindowDragger::WindowDragger(QWidget *parent)
    : QWidget(parent)
{
}

QWidget *WindowDragger::draggedWindow() const
{
    QWidget *frame = parentWidget();
    return frame ? frame->parentWidget() : nullptr;
}

void WindowDragger::mousePressEvent(QMouseEvent *event)
{
    mousePressed = true;
    mousePos = event->globalPos();
    if (QWidget *window = draggedWindow())
        wndPos = window->pos();
}

void WindowDragger::mouseReleaseEvent(QMouseEvent *)
{
    mousePressed = false;
}

void WindowDragger::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

void WindowDragger::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *window = draggedWindow();
    // Measured from the press, not from the previous move, so rounding cannot add up: pressed at x
    // 100 with the window at 40, a cursor at 130 gives 70.
    if (mousePressed && window)
        window->move(wndPos + (event->globalPos() - mousePos));
}

void WindowDragger::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass draws no style-sheet background unless it asks for PE_Widget.
    QStyleOption opt;
    opt.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);
}
