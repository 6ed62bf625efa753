/*
 * Turns mouse presses, releases and double clicks on the watched widgets into one signal and lets
 * the events travel on.
 */
#include "shell/MouseButtonSignaler.h"

#include <QMouseEvent>
#include <QWidget>

MouseButtonSignaler::MouseButtonSignaler(QObject *parent)
    : QObject(parent)
{
}

bool MouseButtonSignaler::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A filter can sit on any QObject, so this check is what makes the cast valid.
        if (watched->isWidgetType())
            emit mouseButtonEvent(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
        break;
    default:
        break;
    }
    return false;
}
