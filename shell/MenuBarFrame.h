#pragma once

#include <QFrame>

#include <memory>

class FramelessWindow;
class MenuBarFramePrivate;
class Ui_MenuBarFrame;

// The strip of controls under the main window's title: open, save, About and help buttons and the
// lock / show-coordinates / linked-operation boxes. It turns clicks into its own signals, shows the
// About window and opens the user manual itself, and mirrors the workspace's lock state.
class MenuBarFrame : public QFrame
{
    Q_OBJECT

public:
    explicit MenuBarFrame(QWidget *parent = nullptr);
    ~MenuBarFrame() override;

    // The About window: created once, hidden on close and shown again by the About button.
    FramelessWindow *aboutWindow() const;

signals:
    void signal_OnOpenButtonClicked(bool);
    void signal_OnSaveButtonClicked(bool);
    void signal_OnShowPosButtonClicked(bool);
    void signal_OnCombineButtonClicked(bool);
    // Carries the lock box's new Qt::CheckState (0 or 2), whether the user or the program changed it.
    void signal_OnLockButtonClicked(int);

public slots:
    void slot_OnLockButtonStatusChanged(bool b);

private:
    friend class MenuBarFramePrivate;
    std::unique_ptr<Ui_MenuBarFrame> ui;
    std::unique_ptr<MenuBarFramePrivate> d;
};
