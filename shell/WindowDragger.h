#pragma once

#include <QPoint>
#include <QWidget>

// The title bar of a FramelessWindow: a press followed by moves drags the window two levels up
// (title bar -> window frame -> window), with any mouse button.
class WindowDragger : public QWidget
{
    Q_OBJECT

public:
    explicit WindowDragger(QWidget *parent = nullptr);

signals:
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *draggedWindow() const;

    bool mousePressed = false;
    // Global (screen) cursor position at the last press.
    QPoint mousePos;
    // Position of the dragged window at the last press, in its parent's (screen) coordinates.
    QPoint wndPos;
};
