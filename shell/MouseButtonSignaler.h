#pragma once

#include <QObject>

class QMouseEvent;
class QWidget;

// Event filter that reports the mouse button events of the widgets it is installed on, without
// taking them: the watched widget still receives every event.
class MouseButtonSignaler : public QObject
{
    Q_OBJECT

public:
    explicit MouseButtonSignaler(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void mouseButtonEvent(QWidget *widget, QMouseEvent *event);
};
