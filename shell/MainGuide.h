#pragma once

#include <QWidget>

#include <memory>

class Ui_MainGuide;
class MainGuidePrivate;

// The program's only main window: a frameless, maximised widget with its own title strip, the
// menu strip, the workspace and the status strip. It makes the wiring between the menu bar, the
// workspace, the status strip and the large-tip window.
class MainGuide : public QWidget
{
    Q_OBJECT

public:
    explicit MainGuide(QWidget *parent = nullptr);
    ~MainGuide() override;

private:
    friend class MainGuidePrivate;
    std::unique_ptr<Ui_MainGuide> ui;
    std::unique_ptr<MainGuidePrivate> d;
};
