#pragma once

#include <QHBoxLayout>
#include <QIcon>
#include <QWidget>

class QLabel;
class QMouseEvent;
class QToolButton;
class QVBoxLayout;
class WindowDragger;

// A top-level window without a native frame: its own title bar (icon, title, minimise, restore,
// maximise, close) inside a rounded frame, and one content widget below it. Its look comes from
// the application style sheet, keyed on the object names of its parts.
class FramelessWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FramelessWindow(QWidget *parent = nullptr);
    ~FramelessWindow() override;

    // The window's "windowContent" area takes over w as a child filling it.
    void setContentWidget(QWidget *w);
    void setMaximizeButtonVisible(bool visible);
    void setMinimizeButtonVisible(bool visible);

signals:
    void windowIconLeftClicked();
    void windowIconRightClicked();
    void windowIconDblClick();
    void signal_windowCloseEvent(bool);
    void signal_windowSizeChanged();

public slots:
    // These set the title bar's label and icon only, not the native window title or icon.
    void setWindowTitle(const QString &text, Qt::Alignment arg = Qt::AlignCenter);
    void setWindowIcon(const QIcon &ico);
    void slot_OnCloseWindow();
    void slot_HideWindow();

private slots:
    void on_applicationStateChanged(Qt::ApplicationState state);
    void on_minimizeButton_clicked();
    void on_restoreButton_clicked();
    void on_maximizeButton_clicked();
    void on_closeButton_clicked(bool);
    void on_windowTitlebar_doubleClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onIconMouseEvent(QWidget *widget, QMouseEvent *event);

    // Installed on windowContent by setContentWidget; destroyed with this object, before the
    // QWidget part deletes windowContent, so it is never deleted twice.
    QHBoxLayout contentLayout;

    // The widget tree; all owned by Qt parent-child ownership.
    QVBoxLayout *verticalLayout_2 = nullptr;
    QWidget *windowFrame = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    WindowDragger *windowTitlebar = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *spacer = nullptr;
    QLabel *icon = nullptr;
    QLabel *titleText = nullptr;
    QToolButton *minimizeButton = nullptr;
    QToolButton *restoreButton = nullptr;
    QToolButton *maximizeButton = nullptr;
    QToolButton *closeButton = nullptr;
    QWidget *windowContent = nullptr;

    // The owner's choice from setMaximizeButtonVisible: restoring shows the maximise button only
    // when it is allowed, and the title bar maximises only then.
    bool maximizeAllowed = true;
};
